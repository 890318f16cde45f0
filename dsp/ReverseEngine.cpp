/*
 * Records the input, with filtered and clipped feedback added, into one ring per channel and
 * builds the output from two overlapping voices that read those rings backwards. process first
 * turns its arguments into ramp targets, a pitch ratio and the next window length, then handles
 * each sample in a fixed order: record, read both voices, filter, keep the output for feedback,
 * advance writePos, advance the voices. Both channels share the voices and writePos, so these move
 * only after both channels are done. Until prepare has run, bufferLength is 0 and process outputs
 * silence.
 */
#include "dsp/ReverseEngine.h"

#include <algorithm>
#include <cmath>
#include <limits>

using namespace morvel::dsp;

void ReverseEngine::prepare (double newSampleRate)
{
    // The processor hands over a sanitised rate; a rate that is not positive must never size a buffer.
    jassert (newSampleRate > 0.0 && std::isfinite (newSampleRate));
    sampleRate = (newSampleRate > 0.0 && std::isfinite (newSampleRate)) ? newSampleRate : 44100.0;
    const float fs = (float) sampleRate;

    maxWindow = 1 + (int) (2.5f * fs);
    // Room for the deepest reading: a whole window at four times pitch, behind a window in progress.
    bufferLength = 64 + (int) (5.5f * (float) maxWindow);
    for (auto& b : buffer)
        b.assign ((size_t) bufferLength, 0.0f);

    rightOffset = 0.008 * (double) fs;

    feelSmoother.reset (sampleRate, 0.05);
    toneSmoother.reset (sampleRate, 0.05);
    feedbackSmoother.reset (sampleRate, 0.03);
    shimmerSmoother.reset (sampleRate, 0.05);
    feelSmoother.setCurrentAndTargetValue (0.6f);
    toneSmoother.setCurrentAndTargetValue (0.7f);
    feedbackSmoother.setCurrentAndTargetValue (0.0f);
    shimmerSmoother.setCurrentAndTargetValue (0.35f);

    reset();
}

void ReverseEngine::reset() noexcept
{
    for (auto& b : buffer)
        std::fill (b.begin(), b.end(), 0.0f);
    writePos = 0;

    const float fs = (float) sampleRate;
    const int w = (int) (0.4f * fs);
    // The first window after a reset lasts 0.4 s whatever the tempo, because process changes
    // windowLength only when voice 0 wraps.
    windowLength = nextWindowLength = w < 64 ? 64 : std::min (w, maxWindow);

    voices[0] = Voice {};
    voices[1] = Voice {};
    voices[1].phase = 0.5;

    lastOut.fill (0.0f);
    for (int c = 0; c < 2; ++c)
    {
        feedbackState[(size_t) c].reset();
        toneState[(size_t) c].reset();
        dcBlocker[(size_t) c].reset();
        pitchLowPass[(size_t) c].fill (0.0f);
    }
    dcPole = 1.0f - 113.097336f / fs;
}

double ReverseEngine::readDepth (int voiceIndex, int channel, float ratio) const noexcept
{
    const auto& v = voices[(size_t) voiceIndex];
    // The second modulo turns a negative difference positive once writePos has wrapped: with
    // length 1000, writePos 10 and anchor 990 the result is 20.
    const int sinceAnchor = bufferLength > 0 ? ((writePos - v.anchor) % bufferLength + bufferLength) % bufferLength : 0;
    return (double) sinceAnchor + (double) windowLength * v.phase * (double) ratio + (channel == 1 ? rightOffset : 0.0);
}

float ReverseEngine::readCubic (int channel, double position) const noexcept
{
    const double length = (double) bufferLength;
    // readCatmullRom needs a position in [0, length), and a reading behind an anchor near the
    // start of the ring begins below zero.
    while (position < 0.0)
        position += length;
    while (position >= length)
        position -= length;

    return readCatmullRom (buffer[(size_t) channel].data(), bufferLength, position);
}

bool ReverseEngine::advance (Voice& voice, float fadeInc, int windowLength) noexcept
{
    if (voice.fade < 1.0f)
        voice.fade = std::min (voice.fade + fadeInc, 1.0f);
    voice.phase += 1.0 / (double) windowLength;
    if (voice.phase < 1.0)
        return false;
    voice.phase -= 1.0;
    return true;
}

void ReverseEngine::process (const juce::AudioBuffer<float>& input, juce::AudioBuffer<float>& output,
                             float windowBeats, float smooth, float filter, float feedback, float shimmer,
                             float intervalRatio, int mode, double bpm) noexcept
{
    const ScopedFlushToZero flushToZero;

    const int numSamples = std::min (input.getNumSamples(), output.getNumSamples());
    const int n = std::min ({ output.getNumChannels(), input.getNumChannels(), 2 });
    // input and output must be separate buffers, because output is wiped before input is read.
    if (! output.hasBeenCleared())
        output.clear();
    if (bufferLength < 1 || n < 1 || numSamples < 1)
        return;

    const float fs = (float) sampleRate;
    const bool pitch = mode == 1;
    const float ratio = pitch ? juce::jlimit (0.25f, 4.0f, std::isfinite (intervalRatio) ? intervalRatio : 1.0f) : 1.0f;

    // Non-finite arguments count as 0.
    setTarget (feelSmoother, finiteOrZero (smooth));
    setTarget (toneSmoother, finiteOrZero (filter));
    setTarget (feedbackSmoother, finiteOrZero (feedback));
    // In pitch mode the target stays at 0.1 or above, so shimmer 0.5 gives 0.55; otherwise it is 0
    // and the transposed reading fades out.
    setTarget (shimmerSmoother, pitch ? 0.1f + 0.9f * juce::jlimit (0.0f, 1.0f, finiteOrZero (shimmer)) : 0.0f);

    // Softens the top end of upward transpositions with a corner at Nyquist / ratio: ratio 2 gives
    // about 0.79 and ratio 4 about 0.54. A coefficient of 1 bypasses the filter.
    const float kPitchLp = ratio > 1.05f ? 1.0f - std::exp (-juce::MathConstants<float>::pi / ratio) : 1.0f;

    for (auto& v : voices)
    {
        if (std::abs (v.ratio - ratio) < 1.0e-6f)
            continue;
        // With no earlier ratio, or while the transposed reading is not blended in, the change is
        // made at once; otherwise it starts a 20 ms crossfade.
        if (v.ratio <= 0.0f || shimmerSmoother.getCurrentValue() <= 1.0e-4f)
        {
            v.ratio = ratio;
            v.fade = 1.0f;
        }
        else
        {
            // A change during the first half of a crossfade keeps fading from the older ratio.
            if (v.fade >= 0.5f)
                v.prevRatio = v.ratio;
            v.fade = 0.0f;
            v.ratio = ratio;
        }
    }

    const float fadeInc = 1.0f / (0.02f * fs);
    const double tempo = juce::jlimit (40.0, 300.0, std::isnan (bpm) ? 0.0 : bpm);
    const double beats = (double) juce::jlimit (0.0f, 4.0f, finiteOrZero (windowBeats));
    // One beat at 120 bpm and 48 kHz is 24000 samples; four beats at 40 bpm would last 6 s and are
    // held to maxWindow. The 64-sample floor also keeps the division in advance away from zero.
    nextWindowLength = juce::jlimit (64, maxWindow, (int) (60.0 / tempo * (double) fs * beats));

    const float* in[2] = { input.getReadPointer (0), n > 1 ? input.getReadPointer (1) : nullptr };
    float* out[2] = { output.getWritePointer (0), n > 1 ? output.getWritePointer (1) : nullptr };
    const float twoPi500 = juce::MathConstants<float>::twoPi * 500.0f;
    // The tone coefficient is recomputed only when the TONE ramp moves.
    float toneKey = std::numeric_limits<float>::quiet_NaN();
    float toneCoef = 1.0f;

    for (int i = 0; i < numSamples; ++i)
    {
        const float feel = feelSmoother.getNextValue();
        const float toneValue = toneSmoother.getNextValue();
        const float feedbackValue = feedbackSmoother.getNextValue();
        const float shimmerValue = shimmerSmoother.getNextValue();

        const float fb = std::min (0.6f * feedbackValue, 0.6f);
        const float shim = juce::jlimit (0.0f, 1.0f, shimmerValue);
        // The exponent runs from 0.5, where the squared weights of two voices half a window apart
        // sum to 1, to 1, where the plain Hann weights do.
        const float feelExp = 0.5f + 0.5f * feel;
        // toneKey starts as NaN, which equals nothing, so the first sample of a block computes the
        // coefficient.
        if (toneValue != toneKey)
        {
            toneKey = toneValue;
            // The corner runs from 500 Hz to 16 kHz; where the product exceeds 1, the clamp makes
            // toneState pass its input unchanged instead of overshooting.
            toneCoef = std::min (1.0f, twoPi500 * std::pow (32.0f, juce::jlimit (0.0f, 1.0f, toneValue)) / fs);
        }
        const float fbCoef = (1.0f - 0.62f * shim) * 0.35f;

        // Each voice's window weight and reading depth are the same on both channels.
        float weight[2];
        double back[2];
        for (size_t vi = 0; vi < 2; ++vi)
        {
            // The weight is 0 at phase 0, so a voice's jump to a new anchor is silent.
            weight[vi] = std::pow (std::max (hannWindow ((float) voices[vi].phase), 0.0f), feelExp);
            back[vi] = (double) windowLength * voices[vi].phase;
        }

        for (int c = 0; c < n; ++c)
        {
            const auto ch = (size_t) c;
            float x = in[c][i];
            if (fb > 1.0e-4f)
            {
                feedbackState[ch].process (lastOut[ch], fbCoef);
                // softClip limits the feedback to 0.62 in magnitude, however loud the last output
                // was.
                x += softClip (feedbackState[ch].y * fb * 1.6f) * 0.62f;
            }
            buffer[ch][(size_t) writePos] = finiteOrZero (x);

            const double off = c == 1 ? rightOffset : 0.0;
            float acc = 0.0f;
            for (size_t vi = 0; vi < 2; ++vi)
            {
                auto& v = voices[vi];
                float r = readCubic (c, (double) v.anchor - back[vi] - off);
                if (shim > 1.0e-4f)
                {
                    float p = readCubic (c, (double) v.anchor - back[vi] * (double) v.ratio - off);
                    if (v.fade < 1.0f)
                    {
                        const float q = readCubic (c, (double) v.anchor - back[vi] * (double) v.prevRatio - off);
                        p = q + (0.5f - 0.5f * std::cos (juce::MathConstants<float>::pi * v.fade)) * (p - q);
                    }
                    if (kPitchLp < 1.0f)
                        p = pitchLowPass[ch][vi] + (p - pitchLowPass[ch][vi]) * kPitchLp;
                    // Stored even when the low-pass is bypassed, so filtering resumes from the
                    // latest reading when a higher ratio arrives.
                    pitchLowPass[ch][vi] = p;
                    r += (p - r) * shim;
                }
                acc += r * weight[vi];
            }

            toneState[ch].process (acc, toneCoef);
            float y = dcBlocker[ch].process (toneState[ch].y, dcPole);
            // Zeroing y alone would not be enough: the filter memories would still hold the bad
            // value and return it on the next sample.
            if (! isFinite (y))
            {
                y = 0.0f;
                dcBlocker[ch].reset();
                feedbackState[ch].reset();
                toneState[ch].reset();
                pitchLowPass[ch].fill (0.0f);
            }
            out[c][i] = y;
            lastOut[ch] = y;
        }

        if (++writePos >= bufferLength)
            writePos = 0;

        // A new window length takes effect when voice A starts a window, for both voices.
        if (advance (voices[0], fadeInc, windowLength))
        {
            // Taken after writePos has moved on, so the window just recorded lies directly behind
            // the anchor.
            voices[0].anchor = writePos;
            windowLength = nextWindowLength;
        }
        if (advance (voices[1], fadeInc, windowLength))
            voices[1].anchor = writePos;
    }
}
