#pragma once

#include "loop/FreezeProcessor.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>
#include <optional>

class MorvelAudioProcessor;

// The loop's WAV file for a drag out of the main panel, written on a background thread
// from the moment the drag handle is pressed, and again when the settings change before the
// drag, so that the message thread never renders (a pitched 4-bar loop takes about a second).
// Message thread, except the render.
class LoopDragRender : private juce::Thread
{
public:
    // What a file is rendered with: the loop settings, and which loop it is.
    struct Settings
    {
        bool reverse = false;
        float pitch = 0.0f, blend = 0.5f;
        bool envelopeOn = false;
        FreezeProcessor::EnvelopePoints points = FreezeProcessor::defaultEnvelope;
        float layer = 0.5f;
        bool halftime = false;
        float fxPitch = 0.0f, masterFilter = 0.0f;
        bool lowCut = false;
        int generation = 0, window = 0, length = 0;

        bool operator== (const Settings&) const;
        bool operator!= (const Settings& other) const { return ! (*this == other); }

        // The processor's current settings: raw parameter values and envelope points.
        static Settings read (MorvelAudioProcessor&);
        // The export of the loop engine's loop with these settings; its path, or empty.
        juce::String render (FreezeProcessor&, const std::function<bool()>& shouldAbort) const;
    };

    explicit LoopDragRender (MorvelAudioProcessor& processor);
    // Abandons a render under way and deletes a file nobody took.
    ~LoopDragRender() override;

    // Starts rendering with these settings; an earlier render is dropped with its file.
    void start (const Settings&);
    // A render was started and has not finished.
    bool isRendering() const;
    // The outcome of a finished render with settings equal to current, or of one started by
    // takeForDrag: its file, handed over to the caller, or empty when the export failed.
    // Nothing while rendering, without a render, or for other settings (whose file is deleted).
    std::optional<juce::String> take (const Settings& current);
    // As take; where that gives nothing and no render is under way, starts rendering current.
    // The file of that render is handed out even when the settings moved on meanwhile, so
    // steady automation cannot hold a drag back for more than one render.
    std::optional<juce::String> takeForDrag (const Settings& current);
    // Drops the render and deletes its file unless it was taken.
    void discard();

    // Writes one file: Settings::render on the processor's loop engine. Called on the render
    // thread; replace it only before the first start.
    std::function<juce::String (const Settings&, const std::function<bool()>& shouldAbort)> renderFile;

private:
    void run() override;
    void wakeThread(); // starts the render thread when it is not running
    // Under lock.
    void forgetResult();
    void startJob (const Settings&, bool forDrag);
    std::optional<juce::String> takeResult (const Settings& current);

    MorvelAudioProcessor& processor;
    juce::WaitableEvent wake;
    mutable juce::CriticalSection lock; // held only to hand jobs and results over
    std::atomic<int> currentJob { 0 };
    int startedJob = 0, finishedJob = 0;
    Settings jobSettings, resultSettings;
    bool jobForDrag = false, resultForDrag = false; // started by takeForDrag
    juce::String resultPath;
    bool resultReady = false; // a finished render's outcome waits to be taken
};
