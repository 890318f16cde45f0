/*
 * Renders the loop to a file on a worker thread and passes the path back under a lock. Starting a
 * job stores its settings, gives it a number and wakes the worker, which copies the job, renders
 * without the lock and publishes only if that number is still current. Raising currentJob abandons
 * a render, and startedJob differing from finishedJob means one is pending. The file belongs to
 * this object until a take call hands over its path.
 */
#include "editor/main/LoopDragRender.h"

#include "processor/MorvelAudioProcessor.h"
#include "processor/Parameters.h"

#include <utility>

namespace ids = morvel::ids;

// Floats are compared exactly, so the smallest move of a control counts as a change. Generation,
// window and length make equal controls on another loop compare unequal.
bool LoopDragRender::Settings::operator== (const Settings& o) const
{
    for (size_t i = 0; i < points.size(); ++i)
        if (points[i].x != o.points[i].x || points[i].y != o.points[i].y)
            return false;
    return reverse == o.reverse && pitch == o.pitch && blend == o.blend && envelopeOn == o.envelopeOn
           && layer == o.layer && halftime == o.halftime && fxPitch == o.fxPitch && masterFilter == o.masterFilter
           && lowCut == o.lowCut && generation == o.generation && window == o.window && length == o.length;
}

LoopDragRender::Settings LoopDragRender::Settings::read (MorvelAudioProcessor& processor)
{
    const auto raw = [&processor] (const char* id)
    {
        const auto* v = processor.parameters.getRawParameterValue (id);
        // An unknown id reads as 0, which the switches below take as off.
        return v != nullptr ? v->load (std::memory_order_relaxed) : 0.0f;
    };

    Settings s;
    for (size_t i = 0; i < s.points.size(); ++i)
        s.points[i] = { processor.envelopePoints[i].x.load (std::memory_order_relaxed),
                        processor.envelopePoints[i].y.load (std::memory_order_relaxed) };
    s.reverse = raw (ids::freezeReverse) > 0.5f;
    s.pitch = raw (ids::freezePitch);
    s.blend = raw (ids::freezeBlend);
    s.envelopeOn = raw (ids::freezeAdsrEnabled) > 0.5f;
    s.layer = raw (ids::freezeLayer);
    // The half-speed stage acts on the loop only when the loop goes through the effects.
    s.halftime = raw (ids::fxHalftime) > 0.5f && raw (ids::freezeFxSend) > 0.5f;
    s.fxPitch = raw (ids::fxPitch);
    s.masterFilter = raw (ids::masterFilter);
    s.lowCut = raw (ids::loopLowcut) > 0.5f;

    const auto& loop = processor.loopEngine;
    s.generation = loop.historyGeneration.load();
    s.window = loop.windowOffset;
    s.length = loop.loopLength;
    return s;
}

juce::String LoopDragRender::Settings::render (FreezeProcessor& engine, const std::function<bool()>& shouldAbort) const
{
    // Wash 0 and drift 0.5 are the values the processor plays the loop with.
    return engine.exportLoopToWav (reverse, pitch, blend, 0.0f, 0.5f, envelopeOn, points, layer, halftime, fxPitch,
                                   masterFilter, lowCut, shouldAbort);
}

LoopDragRender::LoopDragRender (MorvelAudioProcessor& p) : juce::Thread ("MorvelLoopDragRender"), processor (p)
{
    renderFile = [this] (const Settings& settings, const std::function<bool()>& shouldAbort)
    { return settings.render (processor.loopEngine, shouldAbort); };
}

LoopDragRender::~LoopDragRender()
{
    // The new job number and the exit flag both make the running render's abort test true; the
    // signal frees a worker that is waiting without a timeout. The leftover file is deleted after
    // the thread has been given time to stop.
    currentJob.fetch_add (1);
    signalThreadShouldExit();
    wake.signal();
    stopThread (10000);
    const juce::ScopedLock scoped (lock);
    forgetResult();
}

void LoopDragRender::forgetResult()
{
    if (resultPath.isNotEmpty())
        juce::File (resultPath).deleteFile();
    resultPath = {};
}

void LoopDragRender::startJob (const Settings& settings, bool forDrag)
{
    forgetResult();
    resultReady = false;
    jobSettings = settings;
    jobForDrag = forDrag;
    // If currentJob was 3, this job is 4, and a render still working on 3 sees the mismatch and
    // gives up.
    startedJob = currentJob.fetch_add (1) + 1;
}

void LoopDragRender::wakeThread()
{
    if (! isThreadRunning())
        startThread (juce::Thread::Priority::normal);
    // The event stays set until a wait consumes it, so a signal sent before the worker reaches its
    // wait is not lost.
    wake.signal();
}

void LoopDragRender::start (const Settings& settings)
{
    {
        const juce::ScopedLock scoped (lock);
        startJob (settings, false);
    }
    wakeThread();
}

bool LoopDragRender::isRendering() const
{
    const juce::ScopedLock scoped (lock);
    return startedJob != finishedJob;
}

std::optional<juce::String> LoopDragRender::takeResult (const Settings& current)
{
    if (startedJob == 0 || startedJob != finishedJob || ! resultReady)
        return std::nullopt;
    resultReady = false;
    // A result from start must match the current settings, while one from takeForDrag passes
    // whatever they are now.
    if (! resultForDrag && resultSettings != current)
    {
        forgetResult();
        return std::nullopt;
    }
    // Emptying resultPath passes ownership on: a later forgetResult can no longer delete the
    // caller's file.
    return std::exchange (resultPath, {});
}

std::optional<juce::String> LoopDragRender::take (const Settings& current)
{
    const juce::ScopedLock scoped (lock);
    return takeResult (current);
}

std::optional<juce::String> LoopDragRender::takeForDrag (const Settings& current)
{
    {
        const juce::ScopedLock scoped (lock);
        if (startedJob != finishedJob)
            return std::nullopt;
        // This tests for an outcome, not for a usable path: a failed export returns its empty
        // string here and is not started again.
        if (auto path = takeResult (current))
            return path;
        startJob (current, true);
    }
    wakeThread();
    return std::nullopt;
}

void LoopDragRender::discard()
{
    const juce::ScopedLock scoped (lock);
    // With job 4 running, currentJob becomes 5, so the worker abandons it and deletes any file it
    // still produces. Setting finishedJob equal to startedJob ends isRendering at once, without
    // waiting for the worker.
    currentJob.fetch_add (1);
    finishedJob = startedJob;
    resultReady = false;
    forgetResult();
}

void LoopDragRender::run()
{
    while (! threadShouldExit())
    {
        int job = 0;
        Settings settings;
        bool forDrag = false;
        {
            const juce::ScopedLock scoped (lock);
            // Job numbers start at 1, so job stays 0 when there is nothing to do.
            if (startedJob != finishedJob && startedJob == currentJob.load())
            {
                job = startedJob;
                settings = jobSettings;
                forDrag = jobForDrag;
            }
        }
        if (job == 0)
        {
            wake.wait (-1);
            continue;
        }

        const auto abandoned = [this, job] { return threadShouldExit() || currentJob.load() != job; };
        const auto path = renderFile (settings, abandoned);

        const juce::ScopedLock scoped (lock);
        // Tested again under the lock, because a new start or a discard may have come in after the
        // last abort check.
        if (job == currentJob.load() && job == startedJob)
        {
            finishedJob = job;
            resultSettings = settings;
            resultForDrag = forDrag;
            resultPath = path;
            resultReady = true;
        }
        else if (path.isNotEmpty())
            juce::File (path).deleteFile();
    }
}
