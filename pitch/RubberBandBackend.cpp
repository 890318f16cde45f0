#include "pitch/RubberBandBackend.h"

#include <rubberband/RubberBandStretcher.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace morvel::pitch
{
namespace
{
using Stretcher = RubberBand::RubberBandStretcher;

constexpr int64_t never = std::numeric_limits<int64_t>::min() / 4;
constexpr float sameSemitones = 1.0e-4f;

double ratioFor (float semitones) noexcept { return std::pow (2.0, (double) semitones / 12.0); }

int nextPowerOfTwo (int x) noexcept
{
    int p = 1;
    while (p < x)
        p <<= 1;
    return p;
}

// Stepped profiles keep one instance per step, tuned once: the library's resampler
// switches to a mode for frequently changing ratios after a few changes, and from then
// on its real delay strays from the start delay it reports by up to a few ms.
// The continuous profile retunes two instances and runs every whole semitone of its
// range through them at configure time (see warm-up below).
struct ProfileSettings
{
    bool shortWindow;
    float lowest, highest;
    bool stepped;
    std::vector<float> steps;
};

std::vector<float> wholeSemitones (int from, int to, bool withZero)
{
    std::vector<float> steps;
    for (int s = from; s <= to; ++s)
        if (s != 0 || withZero)
            steps.push_back ((float) s);
    return steps;
}

ProfileSettings settingsFor (Profile profile)
{
    switch (profile)
    {
        case Profile::split:
            return { false, -12.0f, 24.0f, true, { -12.0f, 7.0f, 12.0f, 19.0f, 24.0f } };
        case Profile::lowLatency:
            return { true, -30.0f, 30.0f, false, wholeSemitones (-30, 30, true) };
        case Profile::standard:
            break;
    }
    return { false, -12.0f, 12.0f, true, wholeSemitones (-12, 12, false) };
}
} // namespace

Profile profileFor (bool lowLatency, bool splitComputation) noexcept
{
    if (lowLatency)
        return Profile::lowLatency;
    return splitComputation ? Profile::split : Profile::standard;
}

std::unique_ptr<Backend> makeRubberBandBackend() { return std::make_unique<RubberBandBackend>(); }

// One library instance and the FIFO of its output, indexed by input position.
struct RubberBandBackend::Lane
{
    std::unique_ptr<Stretcher> stretcher;
    juce::AudioBuffer<float> ring;
    int ringMask = 0;
    int64_t feedPos = 0;   // next input position to feed
    int64_t outPos = 0;    // input position the next retrieved sample belongs to
    int64_t validFrom = 0; // first position with output
    int64_t fadeFrom = never;
    int64_t onsetFrom = never;
    int alignedDelay = 0;  // start delay the position bookkeeping assumes
    int64_t rawFed = 0, rawOut = 0; // samples fed and retrieved since the library's last reset
    float semitones = 0.0f;
    bool active = false;
};

RubberBandBackend::RubberBandBackend (bool engineFiner) : finer (engineFiner) {}

RubberBandBackend::~RubberBandBackend() = default;

void RubberBandBackend::configure (Profile newProfile, double newSampleRate, int newMaxBlock)
{
    maxBlock = std::max (1, newMaxBlock);
    const auto settings = settingsFor (newProfile);
    lowest = settings.lowest;
    highest = settings.highest;
    stepped = settings.stepped;
    steps = settings.steps;

    Stretcher::Options options = Stretcher::OptionProcessRealTime | Stretcher::OptionChannelsTogether
                                 | Stretcher::OptionFormantShifted | Stretcher::OptionThreadingNever
                                 // Keeps the resampler after the stretch at every ratio, which makes the
                                 // reported start delay the real one (it is not for upward shifts otherwise).
                                 | Stretcher::OptionPitchHighConsistency;
    options |= finer ? Stretcher::OptionEngineFiner : Stretcher::OptionEngineFaster;
    if (settings.shortWindow)
        options |= Stretcher::OptionWindowShort;

    const auto rate = (size_t) std::lround (newSampleRate);
    const size_t count = stepped ? steps.size() : 2;
    lanes.clear();
    for (size_t i = 0; i < count; ++i)
    {
        auto lane = std::make_unique<Lane>();
        lane->semitones = stepped ? steps[i] : 0.0f;
        lane->stretcher = std::make_unique<Stretcher> (rate, 2, options, 1.0, ratioFor (lane->semitones));
        lane->stretcher->setMaxProcessSize ((size_t) chunkLimit);
        lanes.push_back (std::move (lane));
    }

    // The library's buffering is largest at the lowest pitch: its start delay plus the
    // start pad, plus less than a quarter pad of hop jitter.
    int deepest = 0, pad = 0;
    {
        Stretcher probe (rate, 2, options, 1.0, 1.0);
        pad = (int) probe.getPreferredStartPad();
        for (float s : { lowest, 0.0f, highest })
        {
            probe.setPitchScale (ratioFor (s));
            deepest = std::max (deepest, (int) probe.getStartDelay() + pad);
        }
    }
    latencySamples = deepest + (finer ? pad / 4 : pad);

    rampLength = std::max (1, (int) std::floor (0.025 * newSampleRate));
    onsetLength = rampLength;
    driftLimit = std::max (1, (int) (0.002 * newSampleRate));

    const int span = nextPowerOfTwo (2 * (latencySamples + pad + maxBlock + chunkLimit));
    history.setSize (2, span);
    historyMask = span - 1;

    // The library allocates in its first blocks, and its resampler whenever a ratio needs
    // larger tables than it has: run each instance now, the continuous ones through every
    // whole semitone of the range (twice: the resampler keeps two filter states).
    juce::AudioBuffer<float> noise (2, chunkLimit);
    juce::Random random (7);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < chunkLimit; ++i)
            noise.setSample (ch, i, (random.nextFloat() - 0.5f) * 0.1f);
    const float* in[2] = { noise.getReadPointer (0), noise.getReadPointer (1) };
    const int warmBlocks = (2 * pad + chunkLimit - 1) / chunkLimit + 2;

    for (auto& lane : lanes)
    {
        lane->ring.setSize (2, span);
        lane->ringMask = span - 1;
        lane->active = false;

        auto& rb = *lane->stretcher;
        lane->rawFed = lane->rawOut = 0;
        auto feedWarm = [&] (int count) {
            rb.process (in, (size_t) count, false);
            lane->rawFed += count;
            float* out[2] = { lane->ring.getWritePointer (0), lane->ring.getWritePointer (1) };
            for (int av = rb.available(); av > 0; av = rb.available())
                lane->rawOut += (int64_t) rb.retrieve (out, (size_t) std::min (av, span));
        };
        for (int k = 0; k < warmBlocks; ++k)
            feedWarm (chunkLimit);
        if (! stepped)
        {
            for (int pass = 0; pass < 3; ++pass)
                for (float s : steps)
                {
                    // The last pass restarts at each ratio, as a hand-over does.
                    if (pass == 2)
                        rb.reset();
                    rb.setPitchScale (ratioFor (s));
                    for (int k = 0; k < (pass == 2 ? 2 : 1); ++k)
                        feedWarm (512);
                }
            rb.setPitchScale (1.0);
            rb.reset();
            lane->rawFed = lane->rawOut = 0;
        }
        else
        {
            // The first blocks after a reset allocate once more; stepped instances are not
            // reset again (see startLane), so this is their last one.
            rb.reset();
            lane->rawFed = lane->rawOut = 0;
            for (int k = 0; k < warmBlocks; ++k)
                feedWarm (chunkLimit);
        }
        lane->ring.clear();
    }

    underrunCount = 0;
    laneStartCount = 0;
    writePos = 0;
    target = 0.0f;
    reset();
}

int RubberBandBackend::laneFor (float semitones) const noexcept
{
    int best = 0;
    for (int i = 1; i < (int) steps.size(); ++i)
        if (std::abs (steps[(size_t) i] - semitones) < std::abs (steps[(size_t) best] - semitones))
            best = i;
    return best;
}

void RubberBandBackend::reset() noexcept
{
    for (auto& lane : lanes)
        lane->active = false;
    if (stepped)
        current = laneFor (target);
    else
        current = 0;
    incoming = -1;
    history.clear();
}

void RubberBandBackend::setTransposeSemitones (float semitones) noexcept
{
    target = juce::jlimit (lowest, highest, semitones);
}

void RubberBandBackend::startLane (Lane& lane, int64_t contextEnd, int64_t fadeFrom, bool fromSilence) noexcept
{
    auto& rb = *lane.stretcher;
    // The library's reset makes its resampler allocate again at a fixed ratio, so a stepped
    // instance is never reset: it resumes, and two start pads of context flush what it
    // held before the part that is heard.
    if (! stepped)
    {
        rb.reset();
        lane.rawFed = lane.rawOut = 0;
    }
    rb.setPitchScale (ratioFor (lane.semitones));
    const int pad = (int) rb.getPreferredStartPad();
    const int delay = (int) rb.getStartDelay();

    // Fed without the start pad, the library's output lags its input by (delay - pad).
    lane.feedPos = contextEnd - 2 * pad;
    lane.outPos = lane.feedPos + (lane.rawOut - lane.rawFed) + pad - delay;
    lane.validFrom = contextEnd;
    lane.fadeFrom = fadeFrom;
    lane.onsetFrom = fromSilence ? contextEnd : never;
    lane.alignedDelay = delay;
    lane.active = true;
    ++laneStartCount;
}

int RubberBandBackend::startDelayFor (Lane& lane, float semitones) noexcept
{
    lane.stretcher->setPitchScale (ratioFor (semitones));
    return (int) lane.stretcher->getStartDelay();
}

bool RubberBandBackend::retuneInPlace (Lane& lane, float semitones) noexcept
{
    // A ratio change moves the library's delay by the change of its start delay; small
    // moves are kept (the loop's continuous pitch), larger ones hand over to a fresh instance.
    if (std::abs (startDelayFor (lane, semitones) - lane.alignedDelay) <= driftLimit)
    {
        lane.semitones = semitones;
        return true;
    }
    lane.stretcher->setPitchScale (ratioFor (lane.semitones));
    return false;
}

bool RubberBandBackend::fadeHasBegun (const Lane& lane) const noexcept
{
    return writePos - latencySamples >= lane.fadeFrom;
}

void RubberBandBackend::followTarget() noexcept
{
    if (lanes.empty())
        return;

    if (stepped)
    {
        const int wanted = laneFor (target);
        auto& now = *lanes[(size_t) current];
        if (! now.active)
        {
            current = wanted;
            startLane (*lanes[(size_t) current], writePos, never, true);
            return;
        }
        if (incoming < 0)
        {
            if (wanted != current)
            {
                incoming = wanted;
                startLane (*lanes[(size_t) incoming], writePos, writePos, false);
            }
            return;
        }
        // A hand-over whose crossfade has begun runs to its end; one still waiting is retargeted.
        if (wanted == incoming || fadeHasBegun (*lanes[(size_t) incoming]))
            return;
        lanes[(size_t) incoming]->active = false;
        incoming = -1;
        if (wanted != current)
        {
            incoming = wanted;
            startLane (*lanes[(size_t) incoming], writePos, writePos, false);
        }
        return;
    }

    auto& now = *lanes[(size_t) current];
    if (! now.active)
    {
        now.semitones = target;
        startLane (now, writePos, never, true);
        return;
    }

    if (incoming < 0)
    {
        if (std::abs (target - now.semitones) <= sameSemitones || retuneInPlace (now, target))
            return;
        incoming = 1 - current;
        lanes[(size_t) incoming]->semitones = target;
        startLane (*lanes[(size_t) incoming], writePos, writePos, false);
        return;
    }

    auto& next = *lanes[(size_t) incoming];
    if (fadeHasBegun (next) || std::abs (target - next.semitones) <= sameSemitones)
        return;
    if (std::abs (target - now.semitones) <= sameSemitones)
    {
        next.active = false;
        incoming = -1;
        return;
    }
    if (retuneInPlace (next, target))
        return;
    next.semitones = target;
    startLane (next, writePos, writePos, false);
}

void RubberBandBackend::retrieveAvailable (Lane& lane) noexcept
{
    auto& rb = *lane.stretcher;
    const int size = lane.ringMask + 1;
    for (int av = rb.available(); av > 0; av = rb.available())
    {
        const int start = (int) (lane.outPos & lane.ringMask);
        const int count = std::min (av, size - start);
        float* out[2] = { lane.ring.getWritePointer (0, start), lane.ring.getWritePointer (1, start) };
        const auto got = (int64_t) rb.retrieve (out, (size_t) count);
        if (got <= 0)
            break;
        lane.outPos += got;
        lane.rawOut += got;
    }
}

void RubberBandBackend::feed (Lane& lane, int64_t end, int64_t lastNeeded, int budget) noexcept
{
    // A lane behind the input (a fresh start fed from the history) catches up by at most
    // `budget` samples per call, unless the output due in this block needs more.
    const int size = historyMask + 1;
    int fed = 0;
    while (lane.feedPos < end && (fed < budget || lane.outPos <= lastNeeded))
    {
        const int start = (int) (lane.feedPos & historyMask);
        const int count = (int) std::min<int64_t> ({ end - lane.feedPos, (int64_t) chunkLimit, (int64_t) (size - start) });
        const float* in[2] = { history.getReadPointer (0, start), history.getReadPointer (1, start) };
        lane.stretcher->process (in, (size_t) count, false);
        lane.feedPos += count;
        lane.rawFed += count;
        fed += count;
        retrieveAvailable (lane);
    }
}

float RubberBandBackend::laneSample (const Lane& lane, int channel, int64_t index) noexcept
{
    if (index < lane.validFrom || index >= lane.outPos || index < lane.onsetFrom)
        return 0.0f;
    const float s = lane.ring.getSample (channel, (int) (index & lane.ringMask));
    if (index < lane.onsetFrom + onsetLength)
        return s * (float) (index - lane.onsetFrom) / (float) onsetLength;
    return s;
}

void RubberBandBackend::processChunk (const float* const* input, float* const* output, int n) noexcept
{
    if (lanes.empty())
    {
        for (int ch = 0; ch < 2; ++ch)
            std::fill (output[ch], output[ch] + n, 0.0f);
        return;
    }
    followTarget();

    const int size = historyMask + 1;
    for (int done = 0; done < n;)
    {
        const int start = (int) ((writePos + done) & historyMask);
        const int count = std::min (n - done, size - start);
        for (int ch = 0; ch < 2; ++ch)
            history.copyFrom (ch, start, input[ch] + done, count);
        done += count;
    }

    const int64_t end = writePos + n;
    const int64_t lastNeeded = end - 1 - latencySamples;
    const int budget = n + std::max (n, 256);
    for (auto& lane : lanes)
        if (lane->active)
            feed (*lane, end, lastNeeded, budget);

    for (int j = 0; j < n; ++j)
    {
        const int64_t index = writePos + j - latencySamples;
        const auto& now = *lanes[(size_t) current];
        if (index >= now.outPos && index >= now.validFrom)
            ++underrunCount;

        if (incoming < 0)
        {
            for (int ch = 0; ch < 2; ++ch)
                output[ch][j] = laneSample (now, ch, index);
            continue;
        }

        const auto& next = *lanes[(size_t) incoming];
        const float w = juce::jlimit (0.0f, 1.0f, (float) (index - next.fadeFrom + 1) / (float) rampLength);
        if (w > 0.0f && index >= next.outPos)
            ++underrunCount;
        for (int ch = 0; ch < 2; ++ch)
            output[ch][j] = (1.0f - w) * laneSample (now, ch, index) + w * laneSample (next, ch, index);

        if (w >= 1.0f)
        {
            lanes[(size_t) current]->active = false;
            current = incoming;
            incoming = -1;
        }
    }

    writePos = end;
}

void RubberBandBackend::process (const float* const* input, float* const* output, int numSamples) noexcept
{
    for (int done = 0; done < numSamples;)
    {
        const int count = std::min (maxBlock, numSamples - done);
        const float* in[2] = { input[0] + done, input[1] + done };
        float* out[2] = { output[0] + done, output[1] + done };
        processChunk (in, out, count);
        done += count;
    }
}

void RubberBandBackend::prime (const float* const* preRoll, int numSamples) noexcept
{
    reset();
    const int count = juce::jlimit (0, latencySamples, numSamples);
    const int skip = numSamples - count;
    for (int k = 0; k < count; ++k)
    {
        const int pos = (int) ((writePos - count + k) & historyMask);
        for (int ch = 0; ch < 2; ++ch)
            history.setSample (ch, pos, preRoll[ch][skip + k]);
    }
    if (lanes.empty())
        return;
    if (stepped)
        current = laneFor (target);
    auto& now = *lanes[(size_t) current];
    if (! stepped)
        now.semitones = target;
    startLane (now, writePos - count, never, false);
}
} // namespace morvel::pitch

namespace morvel::pitch
{
bool renderOffline (const float* const* input, float* const* output, int numChannels, int numSamples,
                    float semitones, double sampleRate, const std::function<bool()>& shouldAbort)
{
    if (numSamples <= 0)
        return true;

    const int channels = juce::jlimit (1, 2, numChannels);
    const Stretcher::Options options = Stretcher::OptionProcessOffline | Stretcher::OptionEngineFiner
                                       | Stretcher::OptionChannelsTogether | Stretcher::OptionFormantShifted
                                       | Stretcher::OptionThreadingNever | Stretcher::OptionPitchHighConsistency;
    Stretcher rb ((size_t) std::lround (sampleRate), (size_t) channels, options, 1.0, ratioFor (semitones));

    constexpr int chunk = 16384;
    rb.setExpectedInputDuration ((size_t) numSamples);
    rb.setMaxProcessSize ((size_t) chunk);
    auto aborted = [&] { return shouldAbort && shouldAbort(); };

    for (int offset = 0; offset < numSamples; offset += chunk)
    {
        if (aborted())
            return false;
        const int count = std::min (chunk, numSamples - offset);
        const float* in[2] = { input[0] + offset, input[channels - 1] + offset };
        rb.study (in, (size_t) count, offset + count == numSamples);
    }

    std::vector<float> spill ((size_t) chunk * 2);
    int written = 0;
    auto drain = [&] {
        for (int av = rb.available(); av > 0; av = rb.available())
        {
            const int room = numSamples - written;
            if (room > 0)
            {
                float* out[2] = { output[0] + written, output[channels - 1] + written };
                written += (int) rb.retrieve (out, (size_t) std::min (av, room));
            }
            else
            {
                float* out[2] = { spill.data(), spill.data() + chunk };
                rb.retrieve (out, (size_t) std::min (av, chunk));
            }
        }
    };

    for (int offset = 0; offset < numSamples; offset += chunk)
    {
        if (aborted())
            return false;
        const int count = std::min (chunk, numSamples - offset);
        const float* in[2] = { input[0] + offset, input[channels - 1] + offset };
        rb.process (in, (size_t) count, offset + count == numSamples);
        drain();
    }
    drain();

    for (int ch = 0; ch < channels; ++ch)
        std::fill (output[ch] + written, output[ch] + numSamples, 0.0f);
    return ! aborted();
}
} // namespace morvel::pitch
