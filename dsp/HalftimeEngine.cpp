/*
 * Halves the playback speed by reading a ring at a delay that grows by half a sample for each
 * sample written. process first works out from the host position how far away the next bar line
 * is, then counts down to it sample by sample; there the delay drops back to 4 samples while the
 * old read position fades out. prepare sizes the ring and fade tables and ends with reset, and
 * until it has run process leaves the buffer untouched.
 */
#include "dsp/HalftimeEngine.h"
#include "dsp/SharedDsp.h"

#include <algorithm>
#include <cmath>

void HalftimeEngine::prepare (double newSampleRate, int maxBlockSize)
{
    sampleRate = newSampleRate > 0.0 ? newSampleRate : 44100.0;
    jassert (sampleRate > 0.0);
    blockSize = std::max (1, maxBlockSize);

    // The delay grows at half the elapsed time, so the longest segment, 8 s, needs 4 s of ring;
    // the rest leaves room for the fading tap.
    ringLength = 64 + (int) (4.6 * sampleRate);
    for (auto& r : ring)
        r.assign ((size_t) ringLength, 0.0f);

    fadeLength = (int) (0.0044 * sampleRate);
    fadeLength = fadeLength < 8 ? 8 : std::min (fadeLength, ringLength / 8);
    fadeInTable.resize ((size_t) fadeLength + 1);
    fadeOutTable.resize ((size_t) fadeLength + 1);
    for (int i = 0; i <= fadeLength; ++i)
    {
        const double angle = (double) i / (double) fadeLength * juce::MathConstants<double>::halfPi;
        fadeInTable[(size_t) i] = (float) std::sin (angle);
        fadeOutTable[(size_t) i] = (float) std::cos (angle);
    }

    // After a restart the old tap moves on by another 0.5 * fadeLength samples, so this limit
    // keeps it about 256 samples short of the ring's end.
    maxReadPos = ringLength - 0.5 * fadeLength - 256.0;
    enableSmoother.reset (sampleRate, 0.02);
    reset();
}

void HalftimeEngine::reset() noexcept
{
    for (auto& r : ring)
        std::fill (r.begin(), r.end(), 0.0f);
    readPos = prevReadPos = 4.0;
    writePos = 0;
    fadeRemaining = 0;
    samplesToBoundary = 0.0;
    samplesSinceRestart = restartSaturation; // the first boundary may restart at once
    wasEnabled = false;
    lastSynced = false;
    lastPpq = 0.0;
    lastNumSamples = 0;
    enableSmoother.setCurrentAndTargetValue (0.0f);
}

// One addition or subtraction covers the usual overshoot and fmod the larger ones. NaN fails the
// last comparison and becomes 0.
double HalftimeEngine::wrap (double position) const noexcept
{
    const auto length = (double) ringLength;
    if (position < 0.0)
        position += length;
    else if (position >= length)
        position -= length;
    if (position < 0.0 || position >= length)
    {
        position = std::fmod (position, length);
        if (position < 0.0)
            position += length;
    }
    // A tiny negative value plus the length can round to the length itself.
    if (! (position < length))
        position = 0.0;
    return position;
}

void HalftimeEngine::process (juce::AudioBuffer<float>& buffer, bool enabled, double bpm, double ppq,
                              bool hostPlaying, double beatsPerBar) noexcept
{
    morvel::dsp::ScopedFlushToZero flushToZero;
    const int n = std::min (buffer.getNumChannels(), 2);
    const int numSamples = buffer.getNumSamples();
    if (ringLength <= 0 || numSamples <= 0 || n <= 0)
        return;

    const double beats = juce::jlimit (0.25, 64.0, beatsPerBar);
    const double tempo = bpm <= 1.0 ? 120.0 : juce::jlimit (20.0, 999.0, bpm);
    const double beatsPerSample = tempo / 60.0 / sampleRate;

    const bool synced = fixedSegmentSamples <= 0 && hostPlaying && bpm > 1.0;
    bool moved = false, fresh = false, jump = false;
    if (synced)
    {
        if (! lastSynced)
        {
            moved = fresh = true;
        }
        else
        {
            // An unchanged position leaves the countdown running by itself. A jump means 2 or more
            // quarter notes away from where the last block should have ended; a smaller difference
            // only moves the boundary.
            moved = std::abs (ppq - lastPpq) > 1.0e-9;
            if (moved)
                jump = std::abs (ppq - (lastPpq + lastNumSamples * beatsPerSample)) >= 2.0;
        }
    }

    const int prevN = lastNumSamples;
    lastNumSamples = numSamples;
    lastPpq = ppq;
    lastSynced = synced;

    double segment = 0.0;
    double intoBar = 0.0;
    if (moved)
    {
        const double bars = ppq / beats;
        const double barLength = beats / beatsPerSample;
        // At ppq 5 in 4/4, bars is 1.25; with 120 BPM at 48 kHz a bar is 96000 samples, so the
        // boundary is 72000 away and intoBar is 24000. Exactly on a bar line the result is 0,
        // which the loop treats as a boundary on its first sample.
        samplesToBoundary = (std::ceil (bars) - bars) * barLength;
        // Rounding noise in the host position must not move a bar line by a sample.
        const double nearest = std::round (samplesToBoundary);
        if (std::abs (samplesToBoundary - nearest) < 1.0e-6)
            samplesToBoundary = nearest;
        intoBar = (bars - std::floor (bars)) * barLength;
        segment = barLength;
    }
    else
    {
        segment = fixedSegmentSamples > 0 ? (double) fixedSegmentSamples : beats * 60.0 / tempo * sampleRate;
    }
    segment = juce::jlimit (0.05 * sampleRate, 8.0 * sampleRate, segment);
    if (! std::isfinite (samplesToBoundary) || samplesToBoundary < 0.0 || samplesToBoundary > segment)
        samplesToBoundary = segment;

    morvel::dsp::setTarget (enableSmoother, enabled ? 1.0f : 0.0f);
    if (enabled && ! wasEnabled)
    {
        readPos = 4.0;
        fadeRemaining = 0;
        samplesSinceRestart = 0;
    }
    wasEnabled = enabled;

    bool restartFirst = false;
    if ((fresh || jump) && samplesToBoundary >= 1.0)
    {
        // A reading that restarted 100 samples ago has a delay of 0.5 * 100 + 4 = 54, which is the
        // value keep compares against.
        const int m = std::max (blockSize, prevN) + 1;
        // A jump back to just after a bar start, where the reading already is where a
        // restart would put it (a host loop wrapping), keeps the reading going.
        const bool keep = jump && m >= intoBar && std::abs (readPos - (0.5 * intoBar + 4.0)) <= fadeLength;
        restartFirst = ! keep;
    }

    float* channel[2] = { buffer.getWritePointer (0), n > 1 ? buffer.getWritePointer (1) : nullptr };

    for (int i = 0; i < numSamples; ++i)
    {
        float input[2] = { 0.0f, 0.0f };
        for (int c = 0; c < n; ++c)
        {
            input[c] = morvel::dsp::finiteOrZero (channel[c][i]);
            // Recorded before the output overwrites the same buffer, and also while disabled, so
            // the ring already holds recent audio when the effect is switched on.
            ring[c][(size_t) writePos] = input[c];
        }

        const float en = enableSmoother.getNextValue();
        const bool active = en > 1.0e-4f;

        bool restart = false;
        if (samplesToBoundary < 1.0)
        {
            // Waiting two fade lengths after the last restart keeps a boundary from cutting a
            // running crossfade short.
            restart = active && samplesSinceRestart >= 2 * fadeLength;
            // Adding instead of assigning keeps the leftover fraction, so segments of fractional
            // length do not drift.
            samplesToBoundary += segment;
            if (samplesToBoundary < 1.0)
                samplesToBoundary = segment;
        }
        samplesToBoundary -= 1.0;

        if (active && readPos > maxReadPos)
            restart = true;

        if (restart || (i == 0 && restartFirst && active))
        {
            // The old position must be saved before readPos is replaced, because the fade-out goes
            // on reading from it. A delay of 4 keeps the interpolation on samples already written.
            prevReadPos = readPos;
            fadeRemaining = fadeLength;
            readPos = 4.0;
            samplesSinceRestart = 0;
        }

        if (samplesSinceRestart < restartSaturation)
            ++samplesSinceRestart;

        if (active)
        {
            const bool fading = fadeRemaining > 0;
            const float gIn = fading ? fadeInTable[(size_t) (fadeLength - fadeRemaining)] : 1.0f;
            const float gOut = fading ? fadeOutTable[(size_t) (fadeLength - fadeRemaining)] : 0.0f;
            const double pos = wrap (writePos - readPos);
            const double prevPos = fading ? wrap (writePos - prevReadPos) : 0.0;

            for (int c = 0; c < n; ++c)
            {
                const float* r = ring[c].data();
                float y = morvel::dsp::readCatmullRom (r, ringLength, pos) * gIn;
                if (fading)
                    y += morvel::dsp::readCatmullRom (r, ringLength, prevPos) * gOut;
                y = morvel::dsp::finiteOrZero (y);
                channel[c][i] = en * y + (1.0f - en) * input[c];
            }

            readPos += 0.5;
            if (fading)
            {
                --fadeRemaining;
                // The old tap's delay has to keep growing too; with a fixed delay it would play at
                // full speed during the fade.
                prevReadPos += 0.5;
            }
        }

        if (++writePos >= ringLength)
            writePos = 0;
    }
}
