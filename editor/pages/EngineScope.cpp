/*
 * Computes and draws the moving curve that represents each of six effect engines. Settings arrive
 * as numbered slots, read from the parameters by EngineScopeParamSource or taken from built-in
 * defaults. One struct per engine turns slots and time into constants in its constructor, and its
 * at gives the height at x. PreparedScopeCurve holds one such struct, so drawEngineScope can
 * sample it for three strokes without repeating the setup. The curves keep no state between
 * frames: the same time and slots give the same picture.
 */
#include "editor/pages/EngineScope.h"

#include "editor/toolkit/ViewToolkit.h"
#include "processor/MorvelAudioProcessor.h"
#include "processor/Parameters.h"

#include <cmath>
#include <variant>

namespace morvel
{
namespace
{
constexpr float pi = 3.1415927f;

// The remainder with the sign of a, as fmodf.
float rem (float a, float b)
{
    return std::fmod (a, b);
}

// Parameter ids per engine and slot; null for a slot the engine does not fill from a parameter.
constexpr const char* scopeIds[6][6] = {
    { ids::grainPosition, ids::grainSize, ids::grainTexture, ids::grainWarmth, ids::grainMix, nullptr },
    { nullptr, ids::echoFeedback, ids::echoTone, ids::echoFlutter, ids::echoMix, nullptr },
    { ids::spaceSize, ids::spaceDecay, ids::spaceDiffusion, ids::spaceColor, ids::spaceMix, nullptr },
    { ids::vinylDetune, ids::vinylChorus, ids::vinylDegrade, ids::vinylTape, ids::vinylAmount, ids::vinylMix },
    { ids::reverseWindow, ids::reverseSmooth, ids::reverseShimmer, ids::reverseFilter, ids::reverseFeedback,
      ids::reverseMix },
    { ids::driveDrive, ids::driveCharacter, ids::driveTone, ids::driveBoost, ids::driveFocus, nullptr },
};

// The drive curve's slow modulation depth (slot 5) has no parameter of its own; its level
// (slot 6) follows drive_mix like the other curves' level follows their mix.
constexpr float driveScopeDepth = 0.5f;

// Clamps the engine number, whereas defaultEngineScopeParams returns an empty set for an unknown
// one.
const EngineScopeParams& defaultsFor (int engine)
{
    // The values are in slot order. Echo's first is a delay in bars, 0.25 being one beat, and
    // drive's seventh is its mix.
    static const std::array<EngineScopeParams, 6> defaults { {
        { { 0.3f, 0.5f, 0.5f, 0.2f, 0.65f, 0.0f, 0.0f, 0.0f } },
        { { 0.25f, 0.4f, 0.5f, 0.25f, 0.5f, 0.0f, 0.0f, 0.0f } },
        { { 0.5f, 0.4f, 0.6f, 0.5f, 0.45f, 0.0f, 0.0f, 0.0f } },
        { { 0.5f, 0.5f, 0.3f, 0.5f, 0.5f, 0.6f, 0.0f, 0.0f } },
        { { 0.5f, 0.3f, 0.25f, 0.5f, 0.2f, 0.5f, 0.0f, 0.0f } },
        { { 0.5f, 0.5f, 0.4f, 0.3f, 0.3f, 0.5f, 0.55f, 0.0f } },
    } };
    return defaults[(size_t) juce::jlimit (0, 5, engine)];
}

// Returns a reference into params or the static defaults, with no temporary in between, so it
// stays valid as long as params does. Null selects the defaults.
const std::array<float, 8>& slotsOf (int engine, const EngineScopeParams* params)
{
    return (params != nullptr ? *params : defaultsFor (engine)).slots;
}

void strokeLayer (juce::Graphics& g, const juce::Path& path, juce::Colour colour, float alpha, float width)
{
    // The clamp must come before the cast: an alpha of 1.2 would give 306, which wraps to 50 in
    // eight bits.
    g.setColour (colour.withAlpha ((juce::uint8) juce::roundToInt (255.0f * juce::jlimit (0.0f, 1.0f, alpha))));
    g.strokePath (path, juce::PathStrokeType (width, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
}
} // namespace

// Looks the parameters up once so that read can run every frame without searching by id. The
// pointers belong to the parameter tree, which must outlive this object. An unknown engine becomes
// -1 and leaves the source empty.
EngineScopeParamSource::EngineScopeParamSource (juce::AudioProcessorValueTreeState& parameters, int e)
    : engine (e >= 0 && e <= 5 ? e : -1)
{
    if (engine < 0)
        return;
    for (size_t slot = 0; slot < 6; ++slot)
        if (const char* id = scopeIds[engine][slot])
            slots[slot] = parameters.getParameter (id);
    // Two values fall outside the table: echo's time, which needs converting in read, and drive's
    // mix, which goes to the seventh slot.
    if (engine == 1)
        echoTime = parameters.getRawParameterValue (ids::echoTime);
    else if (engine == 5)
        slots[6] = parameters.getParameter (ids::driveMix);
}

void EngineScopeParamSource::read (EngineScopeParams& out) const
{
    // Cleared first, so a slot without a parameter does not keep the value of an earlier read.
    out = {};
    if (engine < 0)
        return;

    // getValue gives the normalised 0 to 1 value, which is the range the curve formulas work with.
    for (size_t slot = 0; slot < slots.size(); ++slot)
        if (slots[slot] != nullptr)
            out.slots[slot] = slots[slot]->getValue();

    if (engine == 1)
    {
        // The raw value is a choice index, clamped before it is used as one.
        const int index = echoTime != nullptr ? juce::jlimit (0, 9, (int) echoTime->load()) : 0;
        // Converts beats to bars of four: one beat becomes 0.25.
        out.slots[0] = MorvelAudioProcessor::echoTimeBeats (index) * 0.25f;
    }
    else if (engine == 5)
        out.slots[5] = driveScopeDepth;
}

// Repeats every id lookup on each call; a caller that reads every frame does better to keep an
// EngineScopeParamSource.
void readEngineScopeParams (juce::AudioProcessorValueTreeState& parameters, int engine, EngineScopeParams& out)
{
    EngineScopeParamSource (parameters, engine).read (out);
}

EngineScopeParams defaultEngineScopeParams (int engine)
{
    if (engine < 0 || engine > 5)
        return {};
    return defaultsFor (engine);
}

namespace
{
// Each engine's curve at one moment: the constructor works out every term that does not
// depend on x, and at evaluates the rest. The arithmetic is the same, in the same order, as
// evaluating the whole formula at every x, so the samples are the same to the bit.
struct GrainCurve
{
    static constexpr int grains = 10;

    GrainCurve (float tau, const EngineScopeParams* params)
    {
        // The slots follow the row order of scopeIds: position, size, texture, warmth, mix.
        const auto& s = slotsOf (0, params);
        const float P = s[0], S = s[1], T = s[2], W = s[3], M = s[4];

        drift = 0.15f * tau;
        slow = 0.7f * tau;
        fast = 0.4f * tau;
        // The squared width of a grain's bell. Texture 0.5 gives a width of 0.12, and texture 1
        // narrows it to 0.06.
        sigma = juce::square (0.12f * (1.0f - T) + 0.06f);
        halfTau = 0.5f * tau;
        for (int i = 0; i < grains; ++i)
        {
            const float fi = (float) i;
            // Size brings grains in one after another instead of all at once: at 0.5, grains 0 to
            // 2 have full weight, grain 3 has 0.8, grain 4 has 0.4 and the rest drop out.
            float w = 4.0f * (S - 0.1f * fi);
            if (w < 0.0f)
                continue;
            w = juce::jmin (w, 1.0f);
            if (w < 0.001f)
                continue;
            // Kept grains are packed at the front and at stops at count. The formulas use i, so a
            // grain's place does not depend on how many are kept.
            auto& g = grain[(size_t) count++];
            g.weight = w;
            // Wraps the centre into one scope width. fmod keeps the sign, so a centre may be
            // slightly negative; the three distances in at allow for that.
            g.centre = rem (0.6f * (0.5f * std::sin (127.1f * fi + 3.7f) + 0.5f) + 0.6f * P
                                + 0.05f * std::sin (2.3f * fi + 0.3f * tau) + 0.08f * tau,
                            1.0f);
            g.wobble = 0.8f * W * std::sin (7.3f * fi + 0.6f * tau);
            g.frequency = 2.0f * fi + 15.0f * T + 5.0f;
            g.offset = 4.1f * fi;
        }
        swell = 1.0f + 0.15f * W * std::sin (0.8f * tau);
        // At zero mix 40% of the height remains, so the curve does not go flat.
        level = 0.4f + 0.6f * M;
    }

    float at (float x) const
    {
        const float u = x + drift;
        // Two slow ripples that do not depend on the grains, so the line still moves when none has
        // weight.
        float acc = 0.08f * std::sin (slow + 5.0f * u) + 0.05f * std::sin (8.3f * u - fast);
        for (int k = 0; k < count; ++k)
        {
            const auto& g = grain[(size_t) k];
            const float d = x - g.centre;
            // The distance around the edge: x = 0.95 and a centre at 0.05 are 0.1 apart, not 0.9,
            // so a grain leaving on one side enters on the other.
            const float delta = juce::jmin (std::abs (d - 1.0f), std::abs (d + 1.0f), std::abs (d));
            const float wave = std::sin (g.wobble + g.frequency * u + halfTau + g.offset);
            // Each grain is a wave under a bell: one width from its centre it has fallen to 37%.
            acc += 0.15f * wave * std::exp (-delta * delta / sigma) * g.weight;
        }
        return swell * acc * level;
    }

    // The terms of one grain that do not depend on x.
    struct Grain
    {
        float weight, centre, wobble, frequency, offset;
    };
    std::array<Grain, grains> grain {};
    int count = 0;
    float drift, slow, fast, sigma, halfTau, swell, level;
};

// A train of peaks, one per repeat, that scrolls to the left while each peak is lower than the one
// before.
struct EchoCurve
{
    static constexpr int maxTaps = 16;

    EchoCurve (float clockSeconds, float tau, float bpm, const EngineScopeParams* params)
    {
        const auto& s = slotsOf (1, params);
        const float L = s[0], F = s[1], T = s[2], R = s[3], M = s[4];

        // The scroll runs on the clock and tempo directly, not on tau: at 120 bpm beat grows by 1
        // per second, so one full pass takes 4 s.
        const float beat = clockSeconds * 0.5f * bpm / 60.0f;
        const float scroll = rem (0.25f * beat, 1.0f);
        const int taps = echoScopeTapCount (L);
        // Feedback 0.4 gives 0.41 per repeat, so the amplitudes run 1, 0.41, 0.17, 0.07, 0.028;
        // the sixth falls under 0.02 and ends the loop with five taps.
        const float decay = 0.9f * F + 0.05f;
        width = 0.05f * L + 0.015f;
        // Tone shapes the peak: an exponent of 1 is pointed, 5 has a flat top and steep sides.
        sharpness = 4.0f * T + 1.0f;
        // Beyond this many widths from a tap the peak's exponent is below -104, where
        // exp gives exactly 0: the tap adds nothing there.
        reach = std::pow (120.0f, 1.0f / sharpness);

        float amplitude = 1.0f;
        for (int i = 0; i < taps; ++i, amplitude *= decay)
        {
            if (amplitude < 0.02f)
                break;
            const float fi = (float) i;
            auto& t = tap[(size_t) count++];
            // The 1.5 outweighs the scroll and the flutter term, so the sum is positive and the
            // remainder lands in 0 to 1.
            t.position = rem (rem (fi * L, 1.0f) - scroll + 1.5f + 0.015f * R * std::sin (2.3f * fi + 0.8f * beat), 1.0f);
            t.amplitude = amplitude;
            // Every second tap is lowered as tone rises, to 0.85 at tone 0.5.
            t.shade = (i % 2) == 1 ? 1.0f - 0.3f * T : 1.0f;
        }
        ripple = 0.3f * tau;
        swell = 1.0f + 0.04f * std::sin (0.5f * tau);
        level = 0.3f + 0.7f * M;
    }

    float at (float x) const
    {
        float acc = 0.0f;
        for (int k = 0; k < count; ++k)
        {
            const auto& t = tap[(size_t) k];
            float d = std::abs (x - t.position);
            d = juce::jmin (1.0f - d, d);
            if (d / width >= reach)
                continue;
            // One width from the tap the peak is at 37% whatever the sharpness, so tone alters its
            // form but not its nominal width.
            const float peak = std::exp (-std::pow (d / width, sharpness));
            acc += 0.4f * peak * t.amplitude * t.shade;
        }
        return (acc + 0.02f * std::sin (ripple + 4.0f * x)) * swell * level;
    }

    struct Tap
    {
        float position, amplitude, shade;
    };
    std::array<Tap, maxTaps> tap {};
    int count = 0;
    float width, sharpness, reach, ripple, swell, level;
};

// A sum of sine partials that slide along x together, with three finer ripples on top.
struct SpaceCurve
{
    static constexpr int maxPartials = 12;

    SpaceCurve (float tau, const EngineScopeParams* params)
    {
        const auto& s = slotsOf (2, params);
        const float Z = s[0], D = s[1], F = s[2], C = s[3], M = s[4];

        mu = 0.15f * tau;
        // Diffusion adds partials: 0.6 gives 5 + 4 = 9, and 1 gives 12, the size of the array.
        count = juce::jlimit (0, maxPartials, 5 + (int) (7.0f * F));
        // A larger size lowers the base frequency, from 4.5 at 0 down to 1.5 at 1.
        const float f0 = 3.0f * (1.0f - Z) + 1.5f;
        // Stays between 0.4 and 0.95 for settings in 0 to 1, so higher partials are always weaker.
        // A longer decay makes them fall off more slowly: at 0.4, q is 0.62 and partial 5 keeps
        // about half of the first one's amplitude.
        const float q = 0.55f * D + 0.4f;
        // Colour draws the partials' frequencies closer together: at 0.5 their spacing is 65% of
        // the full one.
        const float k = 1.0f - 0.7f * C;
        for (int i = 0; i < count; ++i)
        {
            const float fi = (float) i;
            auto& p = partial[(size_t) i];
            p.amplitude = 0.1f * std::pow (q, 0.3f * fi);
            // The uneven phase step per partial keeps their crests from all meeting at the same x.
            p.phase = 0.5f * std::sin (0.9f * fi + 0.3f * mu) + 1.618033f * fi + mu;
            p.frequency = pi * (0.4f * fi * k + f0);
        }
        travel = 0.8f * mu;
        diffusionA = 0.03f * F;
        diffusionB = 0.04f * F;
        colour = 0.025f * C;
        phaseA = 1.3f * mu;
        phaseB = 0.7f * mu;
        phaseC = 0.9f * mu;
        swell = 1.0f + 0.08f * std::sin (0.4f * tau);
        level = 0.4f + 0.6f * M;
    }

    float at (float x) const
    {
        float acc = 0.0f;
        for (int i = 0; i < count; ++i)
        {
            const auto& p = partial[(size_t) i];
            // Adding travel to x moves the whole sum left as time passes.
            acc += p.amplitude * std::sin (p.phase + p.frequency * (x + travel));
        }
        const float y = x + mu;
        acc += diffusionA * std::sin (phaseA + 12.0f * y) + diffusionB * std::sin (7.7f * y - phaseB)
               + colour * std::sin (phaseC + 16.0f * y);
        return acc * swell * level;
    }

    struct Partial
    {
        float amplitude, phase, frequency;
    };
    std::array<Partial, maxPartials> partial {};
    int count = 0;
    float mu, travel, diffusionA, diffusionB, colour, phaseA, phaseB, phaseC, swell, level;
};

// A wave whose frequency changes along x, with a local shimmer and a slow swell. Its time is
// folded, so the phases stay small.
struct VinylCurve
{
    VinylCurve (float tau, const EngineScopeParams* params)
    {
        const auto& s = slotsOf (3, params);
        const float De = s[0], Ch = s[1], Dg = s[2], Tp = s[3], Am = s[4], M = s[5];

        // Restarts every 240 units of tau, which at 120 bpm is 960 s, so the arguments of the
        // sines do not grow without bound.
        const float T = rem (tau, 240.0f);
        turn = rem (0.12f * T, 4.0f);
        const float wobble = 2.0f * std::sin (0.08f * T);
        // Detune sets how fast the frequency changes along x: 0.5 gives 4, 1 gives 10, and 0 gives
        // -2, which makes it change the other way.
        spread = 12.0f * (De - 0.5f) + 4.0f;
        degrade = 0.12f * (Dg + 0.5f);
        phaseA = 0.7f * wobble;
        driftA = 0.1f * T;
        phaseB = wobble;
        driftB = 0.15f * T;
        driftC = 0.2f * T;
        chorusCentre = 0.3f * Ch + 0.4f;
        amount = 0.06f * Am;
        driftD = 0.12f * T;
        // The tape value changes only the speed of the swell; its depth stays at 4%.
        swell = 1.0f + 0.04f * std::sin ((0.5f * Tp + 0.3f) * T);
        level = 0.3f + 0.7f * M;
    }

    float at (float x) const
    {
        const float r = x + turn;
        // The product of two terms in x makes the phase quadratic, which is what packs the waves
        // closer on one side than on the other.
        const float A = (spread * x + 3.0f) * r;
        // The third term is confined to a bell around chorusCentre: a quarter of the width away it
        // is down to 61%. The other terms span the whole scope.
        const float e = degrade * std::sin (1.5f * pi * A - phaseA + driftA) + 0.25f * std::sin (pi * A + phaseB + driftB)
                        + 0.18f * std::sin (12.0f * pi * r + driftC) * std::exp (-8.0f * juce::square (x - chorusCentre))
                        + amount * std::sin (3.0f * pi * (1.0f - r) + driftD);
        return e * swell * level;
    }

    float turn, spread, degrade, phaseA, driftA, phaseB, driftB, driftC, chorusCentre, amount, driftD, swell, level;
};

// A wave that runs forwards and backwards in turn, fading out around each change of direction.
struct ReverseCurve
{
    ReverseCurve (float tau, const EngineScopeParams* params)
    {
        const auto& s = slotsOf (4, params);
        const float Wn = s[0], Sm = s[1], Sh = s[2], Fi = s[3], Fb = s[4], M = s[5];

        // Window sets the segment length in tau, from 0.5 to 3. At 0.5 it is 1.75, so tau 4 is
        // 2.29 segments in: segment 2, which is even, at 0.29 of its length.
        const float segment = tau / (2.5f * Wn + 0.5f);
        const float o = rem (segment, 1.0f);
        odd = std::fmod (std::trunc (segment), 2.0f) == 1.0f;

        // Falls to 0 at both ends of a segment. Smooth 0.3 gives ramps of 0.14, so at 0.07 into
        // the segment the fade is one half.
        fade = juce::jmin (1.0f, juce::jmin (1.0f - o, o) / (0.2f * Sm + 0.08f));
        // Goes 0 to 1 in an even segment and back to 0 in the next, so the phases built on it meet
        // without a jump at the boundary.
        const float ph = odd ? 1.0f - o : o;
        const float V = (2.0f * Sh + 2.0f) * ph;
        const float Wv = pi * V;
        // A higher filter value gives fewer waves across the scope: 8 at 0, 5.5 at 0.5 and 3 at 1.
        const float U = 5.0f * (1.0f - Fi) + 3.0f;
        partial = 1.5f * pi * U;
        sweep = 1.4f * Wv;
        doubled = 2.0f * Wv;
        base = pi * U;
        // Also scaled by fade, so the feedback term disappears at the boundaries together with the
        // main waves.
        feedback = 0.12f * Fb * fade;
        feedbackPhase = 2.0f * pi * (V - 1.5f);
        ripple = 0.3f * tau;
        swell = 1.0f + 0.05f * std::sin (0.5f * tau);
        level = 0.4f + 0.6f * M;
    }

    float at (float x) const
    {
        const float B = base * x;
        const float G = fade * (0.1f * std::sin (partial * x + sweep) + 0.3f * std::sin (doubled + B))
                        + feedback * std::sin (feedbackPhase + B);
        // Tilts the small ripple towards the right edge in even segments and towards the left in
        // odd ones. It is not faded, so some motion remains at the boundary.
        const float I = odd ? 1.0f - x : x;
        const float K = G + 0.06f * I * std::sin (ripple + 10.0f * x);
        return K * swell * level;
    }

    bool odd;
    float fade, partial, sweep, doubled, base, feedback, feedbackPhase, ripple, swell, level;
};

// A dense wave with periodic loudness dips, an intermittent sparkle and a fine edge on top.
struct DriveCurve
{
    DriveCurve (float tau, const EngineScopeParams* params)
    {
        const auto& s = slotsOf (5, params);
        const float Dr = s[0], Ch = s[1], To = s[2], Bo = s[3], Fo = s[4], Dp = s[5], Lv = s[6];

        ratio = 8.0f * Ch + 3.0f;
        period = 2.0f * To + 0.5f;
        slide = 0.1f * tau;
        // Drive sets the speed of the bend, not its depth: bend always swings between 0.5 and 1.5,
        // and so does the wave's frequency as a multiple of its base.
        const float m = std::sin (pi * (0.4f * Dr + 0.1f) * tau);
        bend = 0.5f * m + 1.0f;
        drift = 0.15f * tau;
        depth = 0.5f * Dp;
        sparkle = 0.08f * Fo;
        sparklePhase = 0.5f * tau;
        // Only the positive half of the sine counts, so the sparkle is silent for half of each
        // cycle.
        sparkleGate = juce::jmax (std::sin (2.0f * tau), 0.0f);
        boost = 0.6f * Bo + 0.4f;
        // The edge ripple fades as character rises and is gone at 1, while ratio packs the main
        // wave more tightly.
        edge = 0.08f * (1.0f - Ch);
        edgePhase = 0.2f * tau;
        level = 0.7f * Lv + 0.3f;
    }

    float at (float x) const
    {
        const float r = ratio * x;
        // Takes u from 0 to pi within each period, so cos(2u) completes one cycle and the gain has
        // no step where the remainder wraps. Tone 0.4 gives a period of 1.3, about three of them
        // across the scope.
        const float u = pi * rem (slide + 4.0f * x, period) / period;
        // The last factor is the loudness: a depth slot of 0.5 makes it swing between 0.5 and
        // 0.75.
        const float w = 0.3f * std::sin (pi * r * bend + drift) * (depth * (0.5f * std::cos (2.0f * u) + 0.5f) + 0.5f);
        const float c = sparkle * std::sin (20.0f * x + sparklePhase) * sparkleGate;
        const float F = (w + c) * boost;
        return (F + edge * std::sin (2.01f * pi * r + edgePhase)) * level;
    }

    float ratio, period, slide, bend, drift, depth, sparkle, sparklePhase, sparkleGate, boost, edge, edgePhase, level;
};

// The curve of engine 0..5 at one moment, flat for any other index.
class PreparedScopeCurve
{
public:
    PreparedScopeCurve (int engine, float clockSeconds, float tau, float bpm, const EngineScopeParams* params)
    {
        // The numbers match the rows of scopeIds. Any other value leaves the variant on monostate,
        // which reads as 0 everywhere.
        switch (engine)
        {
            case 0: curve.emplace<GrainCurve> (tau, params); break;
            case 1: curve.emplace<EchoCurve> (clockSeconds, tau, bpm, params); break;
            case 2: curve.emplace<SpaceCurve> (tau, params); break;
            case 3: curve.emplace<VinylCurve> (tau, params); break;
            case 4: curve.emplace<ReverseCurve> (tau, params); break;
            case 5: curve.emplace<DriveCurve> (tau, params); break;
            default: break;
        }
    }

    float at (float x) const
    {
        return std::visit ([x] (const auto& c) { return valueOf (c, x); }, curve);
    }

    // n samples across the scope: sample i at i / (n - 1) + shift.
    template <size_t n>
    void sample (std::array<float, n>& out, float shift) const
    {
        // The variant is resolved once around the loop, not once per sample.
        std::visit ([&out, shift] (const auto& c) {
            for (size_t i = 0; i < n; ++i)
                out[i] = valueOf (c, (float) i / (float) (n - 1) + shift);
        }, curve);
    }

private:
    // Chosen over the template for the empty state because a plain function wins when both match
    // equally well.
    static float valueOf (const std::monostate&, float) { return 0.0f; }
    template <typename Curve>
    static float valueOf (const Curve& c, float x)
    {
        return c.at (x);
    }

    std::variant<std::monostate, GrainCurve, EchoCurve, SpaceCurve, VinylCurve, ReverseCurve, DriveCurve> curve;
};
} // namespace

// Does the full setup for a single x, as do the other one-point functions below; a whole curve is
// better drawn through PreparedScopeCurve.
float grainScopeCurve (float x, float tau, const EngineScopeParams* params)
{
    return GrainCurve (tau, params).at (x);
}

int echoScopeTapCount (float echoTimeBars)
{
    // 0.25 bars gives 8 taps. The floor of 0.03 avoids dividing by zero, and the cap of 16 must
    // not exceed EchoCurve::maxTaps, because the taps are written to an array of that size.
    return juce::jmin (16, 4 + (int) (1.0f / juce::jmax (echoTimeBars, 0.03f)));
}

float echoScopeCurve (float x, float clockSeconds, float tau, float bpm, const EngineScopeParams* params)
{
    return EchoCurve (clockSeconds, tau, bpm, params).at (x);
}

float spaceScopeCurve (float x, float tau, const EngineScopeParams* params)
{
    return SpaceCurve (tau, params).at (x);
}

float vinylScopeCurve (float x, float tau, const EngineScopeParams* params)
{
    return VinylCurve (tau, params).at (x);
}

float reverseScopeCurve (float x, float tau, const EngineScopeParams* params)
{
    return ReverseCurve (tau, params).at (x);
}

float driveScopeCurve (float x, float tau, const EngineScopeParams* params)
{
    return DriveCurve (tau, params).at (x);
}

float engineScopeCurve (int engine, float x, float clockSeconds, float tau, float bpm, const EngineScopeParams* params)
{
    return PreparedScopeCurve (engine, clockSeconds, tau, bpm, params).at (x);
}

float scopeTempo (float bpm)
{
    // Too low a tempo, including 0, counts as 120, so the animation never stands still for want of
    // one.
    return bpm < 20.0f ? 120.0f : bpm;
}

float scopeTau (float clockSeconds, float bpm)
{
    // One unit of tau is eight beats: at 120 bpm it grows by 0.25 per second. Pass the tempo
    // through scopeTempo first, as drawEngineScope does.
    return clockSeconds * 0.125f * bpm / 60.0f;
}

void drawEngineScope (juce::Graphics& g, juce::Rectangle<int> area, int engine, juce::Colour colour,
                      float clockSeconds, float intensity, float bpm, float amplitudeScale, float alphaScale,
                      const EngineScopeParams* params)
{
    // Areas under two pixels either way are skipped, as no curve would be visible.
    if (area.getWidth() < 2 || area.getHeight() < 2)
        return;

    constexpr int last = 150;
    bpm = scopeTempo (bpm);
    const float tau = scopeTau (clockSeconds, bpm);

    // Built once and shared by all three layers, since only their shift in x differs.
    const PreparedScopeCurve curve (engine, clockSeconds, tau, bpm, params);

    const float X = (float) area.getX(), Y = (float) area.getY();
    const float W = (float) area.getWidth(), H = (float) area.getHeight();
    // Screen y grows downwards, so positive values lie below the centre: 0.5 in a height of 100 is
    // 21 pixels down at scale 1.
    const float centre = Y + H / 2.0f, gain = H * 0.42f * amplitudeScale;

    struct Layer
    {
        float alpha, shift, width;
    };
    // Drawn from faint to strong. The first two are sampled slightly further along x and so trail
    // beside the main line; only the last one passes the alpha test for the fill.
    constexpr Layer layers[] = { { 0.08f, 0.015f, 0.8f }, { 0.2f, 0.006f, 1.0f }, { 0.7f, 0.0f, 1.5f } };

    // The curve has several samples per pixel.
    const float tolerance = curveTolerance (g);
    std::array<float, last + 1> v;
    std::array<juce::Point<float>, last + 1> points;
    juce::Path path;
    path.preallocateSpace (3 * (last + 1) + 12);
    for (const auto& layer : layers)
    {
        curve.sample (v, layer.shift);
        for (int i = 0; i <= last; ++i)
            points[(size_t) i] = { X + W * ((float) i / (float) last), centre + gain * v[(size_t) i] };
        path.clear();
        addSimplifiedPolyline (path, points.data(), last + 1, tolerance);

        // Stroked while the path is still open; once the corners are added for the fill, the
        // stroke would also run along the sides and the bottom.
        strokeLayer (g, path, colour, layer.alpha * intensity * alphaScale, layer.width);

        if (layer.alpha > 0.5f)
        {
            path.lineTo (X + W, Y + H);
            path.lineTo (X, Y + H);
            path.closeSubPath();
            const float fillAlpha = juce::jlimit (0.0f, 1.0f, 0.06f * intensity * alphaScale);
            // The fill is strongest at a quarter of the height and fades to nothing at the bottom
            // edge.
            g.setGradientFill (juce::ColourGradient (colour.withAlpha ((juce::uint8) juce::roundToInt (255.0f * fillAlpha)),
                                                     0.0f, Y + H / 4.0f, colour.withAlpha ((juce::uint8) 0), 0.0f, Y + H,
                                                     false));
            g.fillPath (path);
        }
    }
}

// The mark grows, turns and fades in together as amount goes from 0 to 1, while level scales only
// its opacity.
void drawScopeEditMark (juce::Graphics& g, juce::Rectangle<float> rect, juce::Colour colour, float amount, float level)
{
    const auto centre = rect.getCentre();
    // At height 50 the radius goes from 10.2 to 17.
    const float radius = (0.6f + 0.4f * amount) * 0.34f * rect.getHeight();
    const float rotation = -2.2f * (1.0f - amount);

    juce::Path star;
    // Sixteen corners 22.5 degrees apart, alternately at full and 74% radius, make a star with
    // eight points.
    for (int k = 0; k < 16; ++k)
    {
        const float angle = (float) k * pi / 8.0f + rotation;
        const float distance = (k % 2) == 0 ? radius : 0.74f * radius;
        const juce::Point<float> p (centre.x + std::cos (angle) * distance, centre.y + std::sin (angle) * distance);
        if (k == 0)
            star.startNewSubPath (p);
        else
            star.lineTo (p);
    }
    star.closeSubPath();

    const auto alpha = (juce::uint8) juce::roundToInt (255.0f * juce::jlimit (0.0f, 1.0f, amount * level));
    g.setColour (colour.withAlpha (alpha));
    g.fillPath (star);
    const float hole = 0.4f * radius;
    // The hole is painted in near-black rather than cut out, with the star's alpha so that both
    // fade together.
    g.setColour (juce::Colour (0xff010101).withAlpha (alpha));
    g.fillEllipse (centre.x - hole, centre.y - hole, 2.0f * hole, 2.0f * hole);
}
} // namespace morvel
