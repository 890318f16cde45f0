/*
 * Advances the component's state once per timer tick and leaves it in member fields for painting.
 * A tick moves the clock, copies settings from the processor, brings the peak overview up to date,
 * settles the region glide and the fades, then reads the live band and asks for a repaint. The
 * overview is built before the region state, because a rebuild makes the loop window snap where it
 * would otherwise glide. Animation start times are readings of the tick clock, and a negative
 * start means none is running.
 */
#include "editor/main/MorvelWaveform.h"

#include "processor/MorvelAudioProcessor.h"
#include "processor/Parameters.h"

#include <cmath>

namespace ids = morvel::ids;

namespace
{
constexpr float tick = 1.0f / 60.0f;
// The clock wraps after 140 pi seconds: every sine of the idle wave and of the band's
// breathing completes whole cycles by then, so the wrap shows no jump there.
constexpr float clockPeriod = 140.0f * juce::MathConstants<float>::pi;
constexpr int columnsPerBeat = 600;
constexpr float silence = 0.0025f;

// Closes a fixed share of the gap per call and snaps within 0.002, so a fade ends exactly on its
// target. From 0 to 1 at rate 0.28 the gap goes 0.72, 0.518, 0.373, and the snap comes on the 19th
// call.
void approach (float& value, float target, float rate)
{
    value += (target - value) * rate;
    if (std::abs (target - value) <= 0.002f)
        value = target;
}

// Samples per beat. A positive beatSamplesAtFreeze takes precedence over the bpm; without it, 120
// bpm at 48000 Hz gives 24000.
double beatLength (const FreezeProcessor& loop)
{
    const double fixed = loop.beatSamplesAtFreeze;
    return fixed > 0.0 ? fixed : 60.0 / loop.bpm * loop.sampleRate;
}
} // namespace

// The first row equals the initial points 1..4. As gain is 1 - y, the flat last row holds a gain
// of 0.82.
const std::array<std::array<juce::Point<float>, 4>, 8> MorvelWaveform::shapes { {
    { { { 0.02f, 0.15f }, { 0.12f, 0.35f }, { 0.70f, 0.40f }, { 0.92f, 0.60f } } },
    { { { 0.01f, 0.39f }, { 0.27f, 0.73f }, { 0.90f, 0.39f }, { 0.98f, 0.47f } } },
    { { { 0.03f, 0.92f }, { 0.50f, 0.78f }, { 0.87f, 0.42f }, { 0.99f, 0.62f } } },
    { { { 0.02f, 0.40f }, { 0.32f, 0.56f }, { 0.63f, 0.78f }, { 0.99f, 0.85f } } },
    { { { 0.02f, 0.62f }, { 0.24f, 0.78f }, { 0.50f, 0.42f }, { 0.99f, 0.85f } } },
    { { { 0.02f, 0.40f }, { 0.50f, 0.40f }, { 0.85f, 0.66f }, { 0.99f, 0.55f } } },
    { { { 0.05f, 0.15f }, { 0.16f, 0.50f }, { 0.60f, 0.46f }, { 0.97f, 0.58f } } },
    { { { 0.02f, 0.18f }, { 0.30f, 0.18f }, { 0.68f, 0.18f }, { 0.98f, 0.18f } } },
} };

MorvelWaveform::MorvelWaveform()
{
    setName ("MorvelWaveform");
    setMouseCursor (juce::MouseCursor::NormalCursor);
    startTimer (16);
}

MorvelWaveform::~MorvelWaveform() = default;

void MorvelWaveform::timerCallback()
{
    if (! isShowing() && ! drivenExternally)
    {
        wasShowing = false;
        return;
    }
    if (! wasShowing)
    {
        // The first tick after being shown starts settled: 4.5 s is the 2.5 s wait plus the 2 s
        // fade-in below, so a quiet input has the idle wave at full strength at once.
        const bool quiet = processor == nullptr || processor->inputLevel.load (std::memory_order_relaxed) < silence;
        idleTime = quiet ? 4.5f : 0.0f;
        idleLevel = quiet ? 1.0f : 0.0f;
        wasShowing = true;
    }

    clockSeconds += tick;
    // Wrap only between animations, whose start times are clock readings.
    const bool flashOver = flashTime < 0.0 || clockSeconds - flashTime >= 1.2;
    if (clockSeconds >= clockPeriod && flashOver && morphStart < 0.0 && offsetAnimStart < 0.0)
    {
        clockSeconds -= clockPeriod;
        // A flash start kept across the wrap would lie ahead of the clock; its negative age would
        // pass the 1.2 s test and light the region map again.
        flashTime = -1.0;
    }

    if (processor != nullptr)
    {
        auto& loop = processor->loopEngine;
        if (dragPoint < 0 && morphStart < 0.0)
            pullShapeFromProcessor();
        const bool frozen = loop.frozen;
        setLoopAvailable (frozen);

        const auto poll = [this] (const char* id, auto&& apply)
        {
            if (const auto* v = processor->parameters.getRawParameterValue (id))
                apply (v->load (std::memory_order_relaxed));
        };
        poll (ids::freezeBlend, [this] (float v) { loopBlend = v; });
        poll (ids::freezeReverse, [this] (float v) { loopReversed = v > 0.5f; });
        poll (ids::loopPlaying, [this] (float v) { loopPlaying = v > 0.5f; });

        const int generation = loop.historyGeneration.load();
        // generationSeen starts at -1, so the first poll does not flash. It also follows changes
        // while nothing is frozen, so those do not flash later.
        if (generationSeen >= 0 && generation != generationSeen && frozen)
            startFlash (false);
        generationSeen = generation;

        if (! frozen)
        {
            dryOverview.clear();
            wetOverview.clear();
            playFraction = -1.0f;
            overviewFreezeStart = overviewSpan = overviewGeneration = -1;
            regionDragging = false;
        }
        else
        {
            const int span = juce::jmax (loop.captureSpanSamples(), (int) loop.loopLength);
            bool rebuilt = false;
            if (loop.freezeStart != overviewFreezeStart || span != overviewSpan || generation != overviewGeneration
                || dryOverview.empty())
            {
                buildOverview();
                // The keys are stored only after a successful build, so a failed one is tried
                // again on the next tick.
                rebuilt = ! dryOverview.empty();
                if (rebuilt)
                {
                    overviewFreezeStart = loop.freezeStart;
                    overviewSpan = span;
                    overviewGeneration = generation;
                }
            }
            updateRegionState (rebuilt);

            const int length = loop.loopLength;
            playFraction = loopPlaying ? (length > 0 ? juce::jlimit (0.0f, 1.0f, loop.playPosition / (float) length) : 0.0f)
                                       : -1.0f;
        }
    }

    if (morphStart >= 0.0)
        stepMorph();

    approach (regionHighlight, regionDragging ? 1.0f : 0.0f, 0.28f);
    const bool flashing = holdRegionFlash || (flashTime >= 0.0 && clockSeconds - flashTime < 1.2);
    approach (regionFlash, flashing ? 1.0f : 0.0f, flashing ? 0.28f : 0.1f);

    float target = 0.0f;
    if (processor != nullptr && processor->inputLevel.load (std::memory_order_relaxed) >= silence)
        idleTime = 0.0f;
    else
    {
        idleTime += tick;
        if (idleTime > 2.5f)
            target = juce::jmin ((idleTime - 2.5f) * 0.5f, 1.0f);
    }
    // A rise follows the ramp directly, but a fall is limited per tick, so returning sound fades a
    // full idle wave out in 11 ticks.
    idleLevel = idleLevel > target ? juce::jmax (idleLevel - 0.0925926f, target) : target;

    readLiveBand();
    repaint();
}

void MorvelWaveform::startFlash (bool showBars)
{
    flashShowsBars = showBars;
    flashTime = clockSeconds;
}

// Turns the newest part of the frozen history into peak columns. Both overviews are emptied first
// and filled only at the end, so empty vectors tell the caller that the build failed.
void MorvelWaveform::buildOverview()
{
    dryOverview.clear();
    wetOverview.clear();
    const auto& loop = processor->loopEngine;
    const double beat = beatLength (loop);
    const int captured = loop.capturedSamples;
    const int length = loop.loopLength;
    if (! (beat > 0.0))
        return;

    std::vector<float> dry, wet;
    double beats = 1.0;
    // The callback clears its local vectors on entry, so it can run again without keeping older
    // columns. A false result discards them.
    const bool steady = loop.readFrozenHistory ([&] (const FreezeProcessor::FrozenHistory& history) {
        dry.clear();
        wet.clear();
        const int64_t a = history.size;
        // Takes up to 16 beats of what was captured, but at least the loop, all within the
        // history's size. With 24000 samples per beat, 240000 captured and a loop of 96000, d is
        // 240000: 10 beats and 6000 columns.
        const int64_t f = captured > 0 ? juce::jmin ((int64_t) std::floor (beat * 16.0), (int64_t) captured) : 0;
        const int64_t d = juce::jmin (juce::jmax ((int64_t) length, f), a);
        if (d <= 0)
            return;

        beats = (double) d / beat;
        const int64_t n = juce::jmax ((int64_t) std::ceil (beats * columnsPerBeat), (int64_t) 2);
        dry.resize ((size_t) n);
        wet.resize ((size_t) n);
        const int64_t first = history.wrap ((int64_t) history.freezeStart - d);
        const float* channels[2][2] = { { history.data (false, 0), history.data (false, 1) },
                                        { history.data (true, 0), history.data (true, 1) } };
        // Column bounds in 64 bits: columns x span exceeds 32 bits at high rates.
        for (int64_t k = 0; k < n; ++k)
        {
            const int64_t lo = k * d / n;
            // The lo + 1 gives a column at least one sample when columns outnumber samples; the
            // cap at d keeps it inside the span.
            const int64_t hi = juce::jmin (juce::jmax ((k + 1) * d / n, lo + 1), d);
            float peaks[2] = { 0.0f, 0.0f };
            int64_t p = history.wrap (first + lo);
            for (int64_t s = lo; s < hi; ++s)
            {
                for (int b = 0; b < 2; ++b)
                {
                    const float v = (std::abs (morvel::loadSharedSample (channels[b][0] + p))
                                     + std::abs (morvel::loadSharedSample (channels[b][1] + p)))
                                    * 0.5f;
                    peaks[b] = juce::jmax (peaks[b], v);
                }
                if (++p == a)
                    p = 0;
            }
            dry[(size_t) k] = peaks[0];
            wet[(size_t) k] = peaks[1];
        }
    });
    if (! steady || dry.empty())
        return;

    float largest = 0.0f;
    // Dry and wet share one divisor, so their relative level survives. Near silence stays
    // unscaled, which also avoids dividing by zero.
    for (size_t k = 0; k < dry.size(); ++k)
        largest = juce::jmax (largest, dry[k], wet[k]);
    if (largest > 0.001f)
        for (size_t k = 0; k < dry.size(); ++k)
        {
            dry[k] /= largest;
            wet[k] /= largest;
        }
    dryOverview = std::move (dry);
    wetOverview = std::move (wet);
    overviewBeats = beats;
}

void MorvelWaveform::updateRegionState (bool rebuilt)
{
    const auto& loop = processor->loopEngine;
    const double beat = beatLength (loop);
    if (! (beat > 0.0))
        return;

    const double lengthBeats = (double) loop.loopLength / beat;
    if (! rebuilt && std::abs (lengthBeats - loopBeats) > 1.0e-6)
    {
        rebuilt = true;
        if (lastRegion > 0)
            startFlash (true);
    }
    loopBeats = juce::jmax (lengthBeats, 0.001);
    maxOffsetBeats = (double) loop.spanBeyondLoop() / beat;
    activeRegion = loop.activeRegion;
    regionCount = loop.regionCount();

    if (! rebuilt && lastRegion > 0 && activeRegion != lastRegion)
        startFlash (true);
    lastRegion = activeRegion;

    const double fine = processor->regionFineBeats (processor->loopRegion.load (std::memory_order_relaxed));
    // Region 3 of a 4-beat loop with 0.5 beats of fine offset lies 8.5 beats back, or 8 if
    // maxOffsetBeats is 8.
    const double o = juce::jlimit (0.0, juce::jmax (maxOffsetBeats, 0.0), (activeRegion - 1) * loopBeats + fine);

    if (regionDragging)
        return;
    // New audio or a new loop length changes what an offset in beats refers to, so the window
    // jumps there without a glide.
    if (rebuilt)
    {
        offsetTarget = offsetShown = o;
        offsetAnimStart = -1.0;
        return;
    }
    if (std::abs (o - offsetTarget) > 1.0e-4)
    {
        // Starting from the shown value lets a target change in mid-glide carry on without a jump.
        offsetFrom = offsetShown;
        offsetTarget = o;
        offsetAnimStart = clockSeconds;
    }
    if (offsetAnimStart >= 0.0)
    {
        // An ease-out cubic over 0.26 s: at t = 0.5 it has covered 1 - 0.125 = 87.5% of the way.
        const double t = (clockSeconds - offsetAnimStart) / 0.26;
        if (t >= 1.0)
        {
            offsetShown = offsetTarget;
            offsetAnimStart = -1.0;
        }
        else
            offsetShown = offsetFrom + (1.0 - std::pow (1.0 - t, 3.0)) * (offsetTarget - offsetFrom);
    }
}
