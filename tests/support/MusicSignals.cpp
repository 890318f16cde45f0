/*
 * Synthesises five kinds of test music from arithmetic and a seeded generator. makeMusic turns the
 * length into samples, seeds one juce::Random and picks a maker; the phrase, drum and pad makers
 * render single sounds into mono vectors, mix them with addPanned and scale the result last. The
 * one generator passes through their sounds in order, so adding, dropping or moving a random draw
 * changes what comes after it. makeNotes draws no random numbers, so held and plucked music is the
 * same for any seed.
 */
#include "tests/support/MusicSignals.h"

#include <cmath>
#include <vector>

namespace morvel::test
{
namespace
{
constexpr double beatSeconds = 0.5; // 120 BPM
constexpr double twoPi = juce::MathConstants<double>::twoPi;

// Note 69 is 440 Hz and every 12 notes double it: note 45 gives 440 * 2^-2 = 110 Hz.
double midiToHz (int note) { return 440.0 * std::pow (2.0, (note - 69) / 12.0); }

// Adds mono into both channels with an equal-power pan (-1 left .. +1 right).
void addPanned (juce::AudioBuffer<float>& out, const std::vector<float>& mono, int start, float pan)
{
    // Maps pan -1..+1 to an angle of 0..pi/2. The squares of cosine and sine sum to 1, so the
    // power stays constant: pan 0 gives 0.707 in both channels, pan -1 gives 1 and 0.
    const auto angle = (pan + 1.0f) * juce::MathConstants<float>::pi * 0.25f;
    const float gains[2] { std::cos (angle), std::sin (angle) };
    for (int ch = 0; ch < 2; ++ch)
        for (size_t i = 0; i < mono.size(); ++i)
        {
            // Sounds may ring past the end of the buffer; those samples are dropped, so callers
            // need not trim them.
            const auto at = start + (int) i;
            if (at >= 0 && at < out.getNumSamples())
                out.addSample (ch, at, mono[i] * gains[ch]);
        }
}

void normalisePeak (juce::AudioBuffer<float>& buffer, float peakDb)
{
    const auto peak = buffer.getMagnitude (0, buffer.getNumSamples());
    if (peak > 0.0f)
        buffer.applyGain (juce::Decibels::decibelsToGain (peakDb) / peak);
}

// A plucked string (Karplus-Strong with an all-pass for the fractional length): rings for
// ringSeconds, then is damped over 60 ms.
std::vector<float> pluck (double hz, double sampleRate, double ringSeconds, float brightness, float velocity,
                          juce::Random& random)
{
    // The averaging in the loop delays by half a sample and the all-pass by about the fraction, so
    // the line holds only the whole part. At 48 kHz and 440 Hz the period is 109.09: length 108,
    // fraction 0.59, allpass 0.26. Without this the pitch would snap to whole sample periods.
    const double period = sampleRate / hz;
    const int length = juce::jmax (2, (int) std::floor (period - 0.5));
    const double fraction = period - 0.5 - length;
    const double allpass = (1.0 - fraction) / (1.0 + fraction);

    // The pick: noise softened by two one-poles, so the attack is bright but not a click.
    std::vector<float> line ((size_t) length);
    float smooth = 0.0f, softer = 0.0f, mean = 0.0f;
    for (auto& sample : line)
    {
        smooth += (random.nextFloat() * 2.0f - 1.0f - smooth) * brightness;
        softer += (smooth - softer) * brightness;
        sample = softer;
        mean += softer / (float) length;
    }
    for (auto& sample : line)
        sample -= mean; // no DC in the string

    // Loop gain per period so that the note falls by 60 dB in about 3 s whatever its pitch.
    const double decay = std::pow (10.0, -3.0 / (3.0 * hz));
    // The extra 0.06 s holds the damped tail. Its 15 ms time constant takes it down to e^-4, about
    // 0.018, before the vector ends.
    const int total = (int) ((ringSeconds + 0.06) * sampleRate);
    const int dampStart = (int) (ringSeconds * sampleRate);
    std::vector<float> out ((size_t) total);
    double apIn = 0.0, apOut = 0.0;
    int pos = 0;
    for (int i = 0; i < total; ++i)
    {
        const double current = line[(size_t) pos];
        // At the last position this wraps to slot 0, already rewritten in this pass, which is the
        // next sample to be played.
        const double next = line[(size_t) ((pos + 1) % length)];
        const double averaged = decay * 0.5 * (current + next);
        // The right side needs the previous input and output, so apIn is updated only afterwards.
        apOut = allpass * (averaged - apOut) + apIn;
        apIn = averaged;
        line[(size_t) pos] = (float) apOut;
        pos = (pos + 1) % length;

        double gain = velocity;
        if (i >= dampStart)
            gain *= std::exp (-(i - dampStart) / (0.015 * sampleRate));
        out[(size_t) i] = (float) (current * gain);
    }
    return out;
}

juce::AudioBuffer<float> makePhrase (double sampleRate, int numSamples, juce::Random& random)
{
    juce::AudioBuffer<float> out (2, numSamples);
    out.clear();

    // Bar roots (A minor: Am F C G Am Dm E Am, then again) and a melody of (beat, note, beats).
    const int roots[] { 45, 41, 48, 43, 45, 38, 40, 45 };
    struct Note { double beat; int note; double beats; };
    const Note melody[] {
        { 0.0, 69, 0.5 }, { 0.5, 72, 0.5 }, { 1.0, 76, 1.0 }, { 2.0, 74, 0.5 }, { 2.5, 72, 0.5 }, { 3.0, 71, 1.0 },
        { 4.0, 69, 0.5 }, { 4.5, 65, 0.5 }, { 5.0, 69, 0.5 }, { 5.5, 72, 1.5 }, { 7.0, 74, 0.5 }, { 7.5, 72, 0.5 },
        { 8.0, 76, 1.5 }, { 9.5, 79, 0.5 }, { 10.0, 76, 0.5 }, { 10.5, 74, 0.5 }, { 11.0, 72, 1.0 },
        { 12.0, 71, 0.5 }, { 12.5, 67, 0.5 }, { 13.0, 71, 0.5 }, { 13.5, 74, 0.5 }, { 14.0, 79, 2.0 },
        { 16.0, 81, 0.5 }, { 16.5, 79, 0.5 }, { 17.0, 76, 1.0 }, { 18.0, 77, 0.5 }, { 18.5, 76, 0.5 }, { 19.0, 74, 1.0 },
        { 20.0, 74, 0.5 }, { 20.5, 77, 0.5 }, { 21.0, 81, 1.0 }, { 22.0, 77, 0.75 }, { 22.75, 74, 1.25 },
        { 24.0, 76, 0.5 }, { 24.5, 80, 0.5 }, { 25.0, 83, 1.0 }, { 26.0, 80, 0.5 }, { 26.5, 76, 0.5 }, { 27.0, 71, 1.0 },
        { 28.0, 72, 0.5 }, { 28.5, 71, 0.5 }, { 29.0, 69, 3.0 },
    };
    const double bars = numSamples / sampleRate / (4.0 * beatSeconds);

    // A bar lasts 2 s. A partial last bar is rendered too, and addPanned cuts it.
    for (int bar = 0; bar < (int) std::ceil (bars); ++bar)
    {
        const int root = roots[bar % 8];
        const auto start = (int) (bar * 4.0 * beatSeconds * sampleRate);
        addPanned (out, pluck (midiToHz (root), sampleRate, 1.9, 0.35f, 0.55f, random), start, -0.15f);
        addPanned (out, pluck (midiToHz (root + 12), sampleRate, 0.9, 0.5f, 0.25f, random),
                   start + (int) (2.0 * beatSeconds * sampleRate), -0.2f);
    }

    // The melody spans 32 beats, that is 8 bars or 16 s, the same cycle as the roots, and repeats
    // until the length is filled.
    for (int pass = 0; pass * 32.0 < bars * 4.0; ++pass)
        for (const auto& n : melody)
        {
            const double beat = pass * 32.0 + n.beat;
            // Each note comes up to 6 ms late. This draw happens before the skip below, the
            // velocity draw after it.
            const auto start = (int) (beat * beatSeconds * sampleRate + random.nextFloat() * 0.006 * sampleRate);
            if (start >= numSamples)
                continue;
            const float velocity = 0.32f + 0.1f * random.nextFloat() + (std::fmod (n.beat, 1.0) == 0.0 ? 0.06f : 0.0f);
            // Higher notes sit further right, with note 72 in the centre: note 81 gives about
            // +0.19 and note 65 about -0.15.
            const float pan = 0.25f * (float) ((n.note - 72) / 12.0);
            addPanned (out, pluck (midiToHz (n.note), sampleRate, n.beats * beatSeconds * 1.1, 0.55f, velocity, random),
                       start, pan);
        }

    // Two one-pole low-passes at 9 kHz in series soften the whole mix. They run before
    // normalisePeak because filtering changes the peak.
    const auto lowCoef = (float) (1.0 - std::exp (-twoPi * 9000.0 / sampleRate));
    for (int ch = 0; ch < 2; ++ch)
    {
        float low1 = 0.0f, low2 = 0.0f;
        auto* data = out.getWritePointer (ch);
        for (int i = 0; i < numSamples; ++i)
        {
            low1 += (data[i] - low1) * lowCoef;
            low2 += (low1 - low2) * lowCoef;
            data[i] = low2;
        }
    }
    normalisePeak (out, -6.0f);
    return out;
}

// A one-pole high-pass state.
struct HighPass
{
    // The caller sets coef to 1 - exp (-2 pi * cutoff / rate); low follows the slow part of the
    // input, which process subtracts.
    float coef, low = 0.0f;
    float process (float x)
    {
        low += (x - low) * coef;
        return x - low;
    }
};

std::vector<float> kick (double sr, float velocity, juce::Random& random)
{
    std::vector<float> out ((size_t) (0.6 * sr));
    double phase = 0.0;
    float click = 0.0f;
    for (size_t i = 0; i < out.size(); ++i)
    {
        const double t = (double) i / sr;
        // The phase is summed sample by sample because the frequency falls, from 158 Hz towards 48
        // Hz; after 35 ms it is 48 + 110 / e, about 88 Hz.
        phase += twoPi * (48.0 + 110.0 * std::exp (-t / 0.035)) / sr;
        const double body = std::sin (phase) * std::exp (-t / 0.2) * std::min (1.0, t / 0.002);
        // Drawn for every sample though attack is zero after 4 ms, so the number of draws depends
        // only on the length.
        click += ((random.nextFloat() * 2.0f - 1.0f) - click) * 0.3f;
        const double attack = t < 0.004 ? click * (1.0 - t / 0.004) * 0.3 : 0.0;
        out[i] = (float) ((body + attack) * velocity);
    }
    return out;
}

std::vector<float> snare (double sr, float velocity, juce::Random& random)
{
    std::vector<float> out ((size_t) (0.5 * sr));
    HighPass hp { (float) (1.0 - std::exp (-twoPi * 900.0 / sr)) };
    float low = 0.0f;
    const auto lowCoef = (float) (1.0 - std::exp (-twoPi * 7000.0 / sr));
    for (size_t i = 0; i < out.size(); ++i)
    {
        const double t = (double) i / sr;
        low += (hp.process (random.nextFloat() * 2.0f - 1.0f) - low) * lowCoef;
        // A fast 45 ms decay gives the hit, and a quarter-level 120 ms one the longer tail.
        const double noise = low * (std::exp (-t / 0.045) + 0.25 * std::exp (-t / 0.12));
        const double tone = std::sin (twoPi * 185.0 * t) * std::exp (-t / 0.05) * 0.7;
        out[i] = (float) ((noise * 1.1 + tone) * velocity * std::min (1.0, t / 0.001));
    }
    return out;
}

std::vector<float> hat (double sr, float velocity, double decaySeconds, juce::Random& random)
{
    // Six decay times long, so the tail ends at e^-6, about -52 dB: 0.18 s for a decay of 0.03.
    std::vector<float> out ((size_t) (decaySeconds * 6.0 * sr));
    const auto coef = (float) (1.0 - std::exp (-twoPi * 7000.0 / sr));
    HighPass a { coef }, b { coef };
    for (size_t i = 0; i < out.size(); ++i)
    {
        const double t = (double) i / sr;
        out[i] = (float) (b.process (a.process (random.nextFloat() * 2.0f - 1.0f)) * std::exp (-t / decaySeconds) * velocity);
    }
    return out;
}

juce::AudioBuffer<float> makeDrums (double sampleRate, int numSamples, juce::Random& random)
{
    juce::AudioBuffer<float> out (2, numSamples);
    out.clear();
    // A sixteenth note lasts 0.125 s, so 16 steps make a 2 s bar.
    const double step = beatSeconds / 4.0;
    const int steps = (int) std::ceil (numSamples / sampleRate / step);

    for (int s = 0; s < steps; ++s)
    {
        const int bar = s / 16, inBar = s % 16;
        const auto start = (int) (s * step * sampleRate);
        const float humanise = 0.9f + 0.2f * random.nextFloat();
        const bool fillBar = bar % 4 == 3;

        // Kicks fall on beats 1 and 3, plus step 10 in odd bars (counted from 0) and step 7 in the
        // second bar of each four.
        if (inBar == 0 || inBar == 8 || (bar % 2 == 1 && inBar == 10) || (! fillBar && inBar == 7 && bar % 4 == 1))
            addPanned (out, kick (sampleRate, 0.9f * humanise, random), start, 0.0f);
        if (inBar == 4 || inBar == 12 || (fillBar && inBar >= 13))
            addPanned (out, snare (sampleRate, (inBar > 12 ? 0.45f : 0.6f) * humanise, random), start, 0.05f);
        // Step 14 of odd bars is left out here for the longer hat below.
        if (inBar % 2 == 0 && ! (bar % 2 == 1 && inBar == 14))
            addPanned (out, hat (sampleRate, (inBar % 4 == 0 ? 0.4f : 0.26f) * humanise, 0.03, random), start, 0.35f);
        if (bar % 2 == 1 && inBar == 14)
            addPanned (out, hat (sampleRate, 0.3f * humanise, 0.18, random), start, 0.35f);
        // The chance is drawn on odd steps only, because && skips it on even ones.
        if (inBar % 2 == 1 && random.nextFloat() < 0.3f)
            addPanned (out, hat (sampleRate, 0.12f * humanise, 0.02, random), start, 0.4f);
    }

    normalisePeak (out, -6.0f);
    return out;
}

juce::AudioBuffer<float> makePad (double sampleRate, int numSamples, juce::Random& random)
{
    juce::AudioBuffer<float> out (2, numSamples);
    out.clear();

    // Two bars per chord: Am, Fmaj7, C, G, Am/E.
    const int chords[][4] { { 57, 60, 64, 69 }, { 53, 57, 60, 64 }, { 48, 55, 60, 64 }, { 55, 59, 62, 67 }, { 52, 57, 60, 64 } };
    const double chordSeconds = 8.0 * beatSeconds;
    // The 0.9 s release runs into the 0.7 s attack of the next chord, which starts after 4 s, so
    // neighbouring chords overlap.
    const double attack = 0.7, release = 0.9;
    const auto lowCoef = (float) (1.0 - std::exp (-twoPi * 3500.0 / sampleRate));

    for (int c = 0; c * chordSeconds * sampleRate < numSamples; ++c)
    {
        const auto start = (int) (c * chordSeconds * sampleRate);
        const auto length = (int) ((chordSeconds + release) * sampleRate);
        for (const int note : chords[c % 5])
            for (int voice = 0; voice < 3; ++voice)
            {
                // Three voices at -7, 0 and +7 cents, each from a random phase, beat slowly
                // against each other; they are panned left, centre and right.
                const double hz = midiToHz (note) * std::pow (2.0, (voice - 1) * 7.0 / 1200.0);
                const double inc = hz / sampleRate;
                double phase = random.nextDouble();
                float low1 = 0.0f, low2 = 0.0f;
                std::vector<float> mono ((size_t) length);
                for (int i = 0; i < length; ++i)
                {
                    // A saw with a polynomial band-limited step.
                    double saw = 2.0 * phase - 1.0;
                    // Within one sample after the wrap. At phase 0, t is 0 and saw becomes -1 + 1
                    // = 0; just before the wrap the other branch gives 1 - 1 = 0. The jump from +1
                    // to -1 is thus smoothed over two samples and aliases less.
                    if (phase < inc)
                    {
                        const double t = phase / inc;
                        saw -= t + t - t * t - 1.0;
                    }
                    else if (phase > 1.0 - inc)
                    {
                        const double t = (phase - 1.0) / inc;
                        saw -= t * t + t + t + 1.0;
                    }
                    phase += inc;
                    if (phase >= 1.0)
                        phase -= 1.0;

                    const double t = (double) i / sampleRate;
                    double env = std::min (1.0, t / attack);
                    if (t > chordSeconds)
                        env *= std::max (0.0, 1.0 - (t - chordSeconds) / release);
                    low1 += ((float) saw - low1) * lowCoef;
                    low2 += (low1 - low2) * lowCoef;
                    // Squaring makes the fades gentler near silence: halfway through the attack
                    // env is 0.5 and the gain 0.25.
                    mono[(size_t) i] = low2 * (float) (env * env);
                }
                addPanned (out, mono, start, (float) (voice - 1) * 0.6f);
            }
    }

    normalisePeak (out, -7.0f);
    return out;
}

// Nearly pure notes (a faint second harmonic) with a 5 Hz vibrato of +-25 cents, one every two
// bars: held for a bar then released, or struck at the start of each bar and left to decay.
// On such tones echo repeats and reverb modes add up in phase with the dry note.
juce::AudioBuffer<float> makeNotes (double sampleRate, int numSamples, bool plucked)
{
    // Needs no clear(): the notes lie end to end and setSample writes every sample.
    juce::AudioBuffer<float> out (2, numSamples);
    const int notes[] { 45, 48, 52, 57 };
    const double barSeconds = 4.0 * beatSeconds;
    const double fadeSeconds = 0.08, attackSeconds = 0.002, decaySeconds = 0.4;
    const int noteLength = (int) (2.0 * barSeconds * sampleRate);

    for (int start = 0, note = 0; start < numSamples; start += noteLength, ++note)
    {
        const double hz = midiToHz (notes[note % 4]);
        double phase = 0.0;
        for (int i = 0; i < noteLength && start + i < numSamples; ++i)
        {
            const double t = i / sampleRate;
            // The exponent swings by 25/1200 of an octave, so 110 Hz moves between about 108.4 and
            // 111.6 Hz. Summing the phase keeps the wave continuous.
            phase += twoPi * hz * std::pow (2.0, 25.0 / 1200.0 * std::sin (twoPi * 5.0 * t)) / sampleRate;
            double env;
            if (plucked)
            {
                // Restarts the envelope at 0 and 2 s of the 4 s note, while the phase runs on.
                const double u = std::fmod (t, barSeconds);
                env = std::min (1.0, u / attackSeconds) * std::exp (-u / decaySeconds);
            }
            else
            {
                // Rises over 80 ms and falls over the last 80 ms of the bar: at t = 1.96 s it is
                // 0.04 / 0.08 = 0.5. In the second bar the value is negative, and the limit turns
                // it into silence.
                env = juce::jlimit (0.0, 1.0, std::min (t, barSeconds - t) / fadeSeconds);
            }
            const auto x = (float) ((std::sin (phase) + 0.03 * std::sin (2.0 * phase + 0.3)) * env);
            out.setSample (0, start + i, x);
            out.setSample (1, start + i, x);
        }
    }
    // Plucked notes peak like the other plucked and percussive music. Held ones peak like the
    // pad: a pure tone's loudness lies within 3 dB of its peak, so they are still far louder
    // than the music.
    normalisePeak (out, plucked ? -6.0f : -7.0f);
    return out;
}
} // namespace

const char* musicName (MusicKind kind)
{
    switch (kind)
    {
        case MusicKind::phrase: return "phrase";
        case MusicKind::drums: return "drums";
        case MusicKind::pad: return "pad";
        case MusicKind::held: return "held";
        case MusicKind::plucked: return "plucked";
    }
    return "";
}

juce::AudioBuffer<float> makeMusic (MusicKind kind, double sampleRate, double seconds, juce::uint32 seed)
{
    // Widening before the multiplication avoids 32-bit wrap-around. Adding the kind gives each
    // kind its own seed: seed 1 with drums becomes 7920.
    juce::Random random ((juce::int64) seed * 7919 + (int) kind);
    const auto numSamples = (int) std::lround (seconds * sampleRate);
    switch (kind)
    {
        case MusicKind::phrase: return makePhrase (sampleRate, numSamples, random);
        case MusicKind::drums: return makeDrums (sampleRate, numSamples, random);
        case MusicKind::pad: return makePad (sampleRate, numSamples, random);
        case MusicKind::held: return makeNotes (sampleRate, numSamples, false);
        case MusicKind::plucked: return makeNotes (sampleRate, numSamples, true);
    }
    return {};
}
} // namespace morvel::test
