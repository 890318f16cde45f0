#include "editor/pages/EngineScope.h"

#include "processor/MorvelAudioProcessor.h"
#include "processor/Parameters.h"

#include <cmath>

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

const EngineScopeParams& defaultsFor (int engine)
{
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

const std::array<float, 8>& slotsOf (int engine, const EngineScopeParams* params)
{
    return (params != nullptr ? *params : defaultsFor (engine)).slots;
}

float normalisedValue (juce::AudioProcessorValueTreeState& parameters, const char* id)
{
    if (auto* p = parameters.getParameter (id))
        return p->getValue();
    return 0.0f;
}

void strokeLayer (juce::Graphics& g, const juce::Path& path, juce::Colour colour, float alpha, float width)
{
    g.setColour (colour.withAlpha ((juce::uint8) juce::roundToInt (255.0f * juce::jlimit (0.0f, 1.0f, alpha))));
    g.strokePath (path, juce::PathStrokeType (width, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
}
} // namespace

void readEngineScopeParams (juce::AudioProcessorValueTreeState& parameters, int engine, EngineScopeParams& out)
{
    out = {};
    if (engine < 0 || engine > 5)
        return;

    for (size_t slot = 0; slot < 6; ++slot)
        if (const char* id = scopeIds[engine][slot])
            out.slots[slot] = normalisedValue (parameters, id);

    if (engine == 1)
    {
        const auto* time = parameters.getRawParameterValue (ids::echoTime);
        const int index = time != nullptr ? juce::jlimit (0, 9, (int) time->load()) : 0;
        out.slots[0] = MorvelAudioProcessor::echoTimeBeats (index) * 0.25f;
    }
    else if (engine == 5)
    {
        out.slots[5] = driveScopeDepth;
        out.slots[6] = normalisedValue (parameters, ids::driveMix);
    }
}

EngineScopeParams defaultEngineScopeParams (int engine)
{
    if (engine < 0 || engine > 5)
        return {};
    return defaultsFor (engine);
}

float grainScopeCurve (float x, float tau, const EngineScopeParams* params)
{
    const auto& s = slotsOf (0, params);
    const float P = s[0], S = s[1], T = s[2], W = s[3], M = s[4];

    const float u = x + 0.15f * tau;
    float acc = 0.08f * std::sin (0.7f * tau + 5.0f * u) + 0.05f * std::sin (8.3f * u - 0.4f * tau);
    const float sigma = juce::square (0.12f * (1.0f - T) + 0.06f);

    for (int i = 0; i < 10; ++i)
    {
        const float fi = (float) i;
        float w = 4.0f * (S - 0.1f * fi);
        if (w < 0.0f)
            continue;
        w = juce::jmin (w, 1.0f);
        if (w < 0.001f)
            continue;
        const float c = rem (0.6f * (0.5f * std::sin (127.1f * fi + 3.7f) + 0.5f) + 0.6f * P
                                 + 0.05f * std::sin (2.3f * fi + 0.3f * tau) + 0.08f * tau,
                             1.0f);
        const float d = x - c;
        const float delta = juce::jmin (std::abs (d - 1.0f), std::abs (d + 1.0f), std::abs (d));
        const float wave = std::sin (0.8f * W * std::sin (7.3f * fi + 0.6f * tau) + (2.0f * fi + 15.0f * T + 5.0f) * u
                                     + 0.5f * tau + 4.1f * fi);
        acc += 0.15f * wave * std::exp (-delta * delta / sigma) * w;
    }
    return (1.0f + 0.15f * W * std::sin (0.8f * tau)) * acc * (0.4f + 0.6f * M);
}

int echoScopeTapCount (float echoTimeBars)
{
    return juce::jmin (16, 4 + (int) (1.0f / juce::jmax (echoTimeBars, 0.03f)));
}

float echoScopeCurve (float x, float clockSeconds, float tau, float bpm, const EngineScopeParams* params)
{
    const auto& s = slotsOf (1, params);
    const float L = s[0], F = s[1], T = s[2], R = s[3], M = s[4];

    const float beat = clockSeconds * 0.5f * bpm / 60.0f;
    const float scroll = rem (0.25f * beat, 1.0f);
    const int taps = echoScopeTapCount (L);
    const float decay = 0.9f * F + 0.05f;
    const float width = 0.05f * L + 0.015f;
    const float sharpness = 4.0f * T + 1.0f;

    float acc = 0.0f;
    float amplitude = 1.0f;
    for (int i = 0; i < taps; ++i, amplitude *= decay)
    {
        if (amplitude < 0.02f)
            break;
        const float fi = (float) i;
        const float p = rem (rem (fi * L, 1.0f) - scroll + 1.5f + 0.015f * R * std::sin (2.3f * fi + 0.8f * beat), 1.0f);
        float d = std::abs (x - p);
        d = juce::jmin (1.0f - d, d);
        const float peak = std::exp (-std::pow (d / width, sharpness));
        acc += 0.4f * peak * amplitude * ((i % 2) == 1 ? 1.0f - 0.3f * T : 1.0f);
    }
    return (acc + 0.02f * std::sin (0.3f * tau + 4.0f * x)) * (1.0f + 0.04f * std::sin (0.5f * tau)) * (0.3f + 0.7f * M);
}

float spaceScopeCurve (float x, float tau, const EngineScopeParams* params)
{
    const auto& s = slotsOf (2, params);
    const float Z = s[0], D = s[1], F = s[2], C = s[3], M = s[4];

    const float mu = 0.15f * tau;
    const int partials = 5 + (int) (7.0f * F);
    const float f0 = 3.0f * (1.0f - Z) + 1.5f;
    const float q = 0.55f * D + 0.4f;
    const float k = 1.0f - 0.7f * C;

    float acc = 0.0f;
    for (int i = 0; i < partials; ++i)
    {
        const float fi = (float) i;
        acc += 0.1f * std::pow (q, 0.3f * fi)
               * std::sin (0.5f * std::sin (0.9f * fi + 0.3f * mu) + 1.618033f * fi + mu
                           + pi * (0.4f * fi * k + f0) * (x + 0.8f * mu));
    }
    const float y = x + mu;
    acc += 0.03f * F * std::sin (1.3f * mu + 12.0f * y) + 0.04f * F * std::sin (7.7f * y - 0.7f * mu)
           + 0.025f * C * std::sin (0.9f * mu + 16.0f * y);
    return acc * (1.0f + 0.08f * std::sin (0.4f * tau)) * (0.4f + 0.6f * M);
}

float vinylScopeCurve (float x, float tau, const EngineScopeParams* params)
{
    const auto& s = slotsOf (3, params);
    const float De = s[0], Ch = s[1], Dg = s[2], Tp = s[3], Am = s[4], M = s[5];

    const float T = rem (tau, 240.0f);
    const float r = x + rem (0.12f * T, 4.0f);
    const float wobble = 2.0f * std::sin (0.08f * T);
    const float A = ((12.0f * (De - 0.5f) + 4.0f) * x + 3.0f) * r;

    const float e = 0.12f * (Dg + 0.5f) * std::sin (1.5f * pi * A - 0.7f * wobble + 0.1f * T)
                    + 0.25f * std::sin (pi * A + wobble + 0.15f * T)
                    + 0.18f * std::sin (12.0f * pi * r + 0.2f * T) * std::exp (-8.0f * juce::square (x - (0.3f * Ch + 0.4f)))
                    + 0.06f * Am * std::sin (3.0f * pi * (1.0f - r) + 0.12f * T);
    return e * (1.0f + 0.04f * std::sin ((0.5f * Tp + 0.3f) * T)) * (0.3f + 0.7f * M);
}

float reverseScopeCurve (float x, float tau, const EngineScopeParams* params)
{
    const auto& s = slotsOf (4, params);
    const float Wn = s[0], Sm = s[1], Sh = s[2], Fi = s[3], Fb = s[4], M = s[5];

    const float segment = tau / (2.5f * Wn + 0.5f);
    const float o = rem (segment, 1.0f);
    const bool odd = std::fmod (std::trunc (segment), 2.0f) == 1.0f;

    const float D = juce::jmin (1.0f, juce::jmin (1.0f - o, o) / (0.2f * Sm + 0.08f));
    const float ph = odd ? 1.0f - o : o;
    const float V = (2.0f * Sh + 2.0f) * ph;
    const float Wv = pi * V;
    const float U = 5.0f * (1.0f - Fi) + 3.0f;
    const float B = pi * U * x;

    const float G = D * (0.1f * std::sin (1.5f * pi * U * x + 1.4f * Wv) + 0.3f * std::sin (2.0f * Wv + B))
                    + 0.12f * Fb * D * std::sin (2.0f * pi * (V - 1.5f) + B);
    const float I = odd ? 1.0f - x : x;
    const float K = G + 0.06f * I * std::sin (0.3f * tau + 10.0f * x);
    return K * (1.0f + 0.05f * std::sin (0.5f * tau)) * (0.4f + 0.6f * M);
}

float driveScopeCurve (float x, float tau, const EngineScopeParams* params)
{
    const auto& s = slotsOf (5, params);
    const float Dr = s[0], Ch = s[1], To = s[2], Bo = s[3], Fo = s[4], Dp = s[5], Lv = s[6];

    const float r = (8.0f * Ch + 3.0f) * x;
    const float period = 2.0f * To + 0.5f;
    const float u = pi * rem (0.1f * tau + 4.0f * x, period) / period;
    const float m = std::sin (pi * (0.4f * Dr + 0.1f) * tau);
    const float w = 0.3f * std::sin (pi * r * (0.5f * m + 1.0f) + 0.15f * tau)
                    * (0.5f * Dp * (0.5f * std::cos (2.0f * u) + 0.5f) + 0.5f);
    const float sparkle = 0.08f * Fo * std::sin (20.0f * x + 0.5f * tau) * juce::jmax (std::sin (2.0f * tau), 0.0f);
    const float F = (w + sparkle) * (0.6f * Bo + 0.4f);
    return (F + 0.08f * (1.0f - Ch) * std::sin (2.01f * pi * r + 0.2f * tau)) * (0.7f * Lv + 0.3f);
}

float engineScopeCurve (int engine, float x, float clockSeconds, float tau, float bpm, const EngineScopeParams* params)
{
    switch (engine)
    {
        case 0: return grainScopeCurve (x, tau, params);
        case 1: return echoScopeCurve (x, clockSeconds, tau, bpm, params);
        case 2: return spaceScopeCurve (x, tau, params);
        case 3: return vinylScopeCurve (x, tau, params);
        case 4: return reverseScopeCurve (x, tau, params);
        case 5: return driveScopeCurve (x, tau, params);
        default: return 0.0f;
    }
}

float scopeTempo (float bpm)
{
    return bpm < 20.0f ? 120.0f : bpm;
}

float scopeTau (float clockSeconds, float bpm)
{
    return clockSeconds * 0.125f * bpm / 60.0f;
}

void drawEngineScope (juce::Graphics& g, juce::Rectangle<int> area, int engine, juce::Colour colour,
                      float clockSeconds, float intensity, float bpm, float amplitudeScale, float alphaScale,
                      const EngineScopeParams* params)
{
    if (area.getWidth() < 2 || area.getHeight() < 2)
        return;

    constexpr int last = 150;
    bpm = scopeTempo (bpm);
    const float tau = scopeTau (clockSeconds, bpm);

    std::array<float, last + 1> cached;
    for (int i = 0; i <= last; ++i)
        cached[(size_t) i] = engineScopeCurve (engine, (float) i / (float) last, clockSeconds, tau, bpm, params);

    const float X = (float) area.getX(), Y = (float) area.getY();
    const float W = (float) area.getWidth(), H = (float) area.getHeight();
    const float centre = Y + H / 2.0f, gain = H * 0.42f * amplitudeScale;

    struct Layer
    {
        float alpha, shift, width;
    };
    constexpr Layer layers[] = { { 0.08f, 0.015f, 0.8f }, { 0.2f, 0.006f, 1.0f }, { 0.7f, 0.0f, 1.5f } };

    for (const auto& layer : layers)
    {
        juce::Path path;
        path.preallocateSpace (3 * (last + 1) + 12);
        for (int i = 0; i <= last; ++i)
        {
            const float x = (float) i / (float) last;
            const float v = layer.shift == 0.0f ? cached[(size_t) i]
                                                : engineScopeCurve (engine, x + layer.shift, clockSeconds, tau, bpm, params);
            const juce::Point<float> p (X + W * x, centre + gain * v);
            if (i == 0)
                path.startNewSubPath (p);
            else
                path.lineTo (p);
        }

        strokeLayer (g, path, colour, layer.alpha * intensity * alphaScale, layer.width);

        if (layer.alpha > 0.5f)
        {
            path.lineTo (X + W, Y + H);
            path.lineTo (X, Y + H);
            path.closeSubPath();
            const float fillAlpha = juce::jlimit (0.0f, 1.0f, 0.06f * intensity * alphaScale);
            g.setGradientFill (juce::ColourGradient (colour.withAlpha ((juce::uint8) juce::roundToInt (255.0f * fillAlpha)),
                                                     0.0f, Y + H / 4.0f, colour.withAlpha ((juce::uint8) 0), 0.0f, Y + H,
                                                     false));
            g.fillPath (path);
        }
    }
}

void drawScopeEditMark (juce::Graphics& g, juce::Rectangle<float> rect, juce::Colour colour, float amount, float level)
{
    const auto centre = rect.getCentre();
    const float radius = (0.6f + 0.4f * amount) * 0.34f * rect.getHeight();
    const float rotation = -2.2f * (1.0f - amount);

    juce::Path star;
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
    g.setColour (juce::Colour (0xff010101).withAlpha (alpha));
    g.fillEllipse (centre.x - hole, centre.y - hole, 2.0f * hole, 2.0f * hole);
}
} // namespace morvel
