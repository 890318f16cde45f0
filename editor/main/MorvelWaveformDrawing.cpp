/*
 * Paints the state that the last timer tick left behind. The plot shows either the captured loop
 * or the live band cross-faded with the idle wave; with a loop available, the volume curve, its
 * handles and the region map go on top. Overview columns reach the screen by way of beats: the
 * loop view stretches one loop window over the plot, while the region map fits the whole span into
 * a strip below it. The live band's arrays are filled by the tick, not by painting, and the loop
 * view also records its column heights.
 */
#include "editor/main/MorvelWaveform.h"

#include "editor/toolkit/LayerCache.h"
#include "editor/toolkit/ViewToolkit.h"
#include "processor/MorvelAudioProcessor.h"

#include <cmath>

namespace
{
const juce::Colour white { 0xffffffff };

// Swells the waveform by 1.2% either way, one cycle taking about 15.7 s of clock.
float breathAt (float clock)
{
    return 1.0f + 0.012f * std::sin (0.4f * clock);
}

// One live peak entry (i = 0 the oldest) scaled into the band's half height with a soft knee.
float livePeak (const std::array<std::atomic<float>, MorvelAudioProcessor::peakCount>& ring, int64_t writeIndex, int i,
                float breath)
{
    const auto n = (int64_t) ring.size();
    // The entry at writeIndex counts as the oldest. The second modulo keeps the index in range
    // even for a negative sum; with 1024 entries, writeIndex 1000 and i = 100 give 76.
    const float a = ring[(size_t) (((writeIndex + i) % n + n) % n)].load (std::memory_order_relaxed) * breath;
    float b = juce::jmax (a, 0.0f) * 0.45f * 3.0f * 2.0f;
    // Linear up to 0.4, then a quadratic bend into a slope of 0.33. Both branches give 0.533 at
    // 0.6 and meet with the same slope, so changing one constant alone puts a step or a kink in
    // the band. An entry of 0.2 becomes 0.54 and is bent to about 0.507.
    if (b > 0.4f && b < 0.6f)
        b -= (1.0f - 0.33f) * (b - 0.4f) * (b - 0.4f) / 0.4f;
    else if (b >= 0.6f)
        b = (b - 0.5f) * 0.33f + 0.5f;
    return juce::jmin (b, 0.92f);
}

// A band symmetric or not about the centre line, shaded by a gradient that drifts right
// once every 8 s of clock.
void fillBand (juce::Graphics& g, const float* top, const float* bottom, int count, float w, float h, juce::Colour a,
               juce::Colour b, float opacity, float clock)
{
    // The x positions divide by count - 1, and the first entry is read before the loops, so fewer
    // than two entries cannot be drawn.
    if (opacity < 0.001f || count < 2)
        return;
    juce::Path band;
    const auto x = [&] (int j) { return (float) j / (float) (count - 1) * w; };
    // The floor of 0.006 keeps a thin line visible where the audio is silent.
    band.startNewSubPath (x (0), h / 2.0f - juce::jmax (top[0], 0.006f) * h / 2.0f);
    for (int j = 1; j < count; ++j)
        band.lineTo (x (j), h / 2.0f - juce::jmax (top[j], 0.006f) * h / 2.0f);
    for (int j = count - 1; j >= 0; --j)
        band.lineTo (x (j), h / 2.0f + juce::jmax (bottom[j], 0.006f) * h / 2.0f);
    band.closeSubPath();

    // The gradient spans 2w with the colours a, b, a, b, a, so it repeats after w. Moving it by s
    // from 0 to w therefore ends on the picture it began with, and fmod's return to 0 does not
    // show. Its ends, s - w and s + w, enclose the plot throughout.
    const float s = std::fmod (clock * 0.125f, 1.0f) * w;
    juce::ColourGradient shading (a.withMultipliedAlpha (opacity), s - w, h / 2.0f, a.withMultipliedAlpha (opacity), s + w,
                                  h / 2.0f, false);
    shading.addColour (0.25, b.withMultipliedAlpha (opacity));
    shading.addColour (0.5, a.withMultipliedAlpha (opacity));
    shading.addColour (0.75, b.withMultipliedAlpha (opacity));
    g.setGradientFill (shading);
    g.fillPath (band);
}

void drawSingleLine (juce::Graphics& g, const juce::String& text, float x, float baseline)
{
    g.drawSingleLineText (text, (int) x, juce::roundToInt (baseline));
}
} // namespace

void MorvelWaveform::paint (juce::Graphics& g)
{
    const float w = plotWidth(), h = plotHeight();
    juce::Graphics::ScopedSaveState state (g);
    g.addTransform (juce::AffineTransform::translation (plotInset, plotInset));

    {
        // This clip covers the waveform alone. The region map lies below the plot and would be cut
        // away if it were drawn inside this scope.
        juce::Graphics::ScopedSaveState clip (g);
        g.reduceClipRegion (juce::Rectangle<float> (4.0f, 3.0f, juce::jmax (w - 8.0f, 0.0f), juce::jmax (h - 6.0f, 0.0f))
                                .getSmallestIntegerContainer());
        drawHistory (g, w, h);
    }

    if (loopAvailable)
    {
        const float dim = 1.0f - regionHighlight * 0.65f;
        drawCurve (g, w, h, dim);
        drawHandles (g, w, h, dim);
        if (juce::jmax (regionFlash, regionHighlight) > 0.01f)
            drawRegionMap (g, w, h);
    }
}

void MorvelWaveform::drawHistory (juce::Graphics& g, float w, float h)
{
    if (loopAvailable && ! dryOverview.empty() && ! wetOverview.empty())
    {
        drawLoopView (g, w, h);
        return;
    }
    // Without a loop view the heights of an earlier one no longer match the screen.
    columnHeights.clear();
    if (liveBandShown)
        fillBand (g, liveTop.data(), liveBottom.data(), livePeakCount, w, h, juce::Colour (0xffddddee), juce::Colour (0xffccccdd),
                  1.0f - idleLevel, clockSeconds);
    if (idleLevel > 0.001f)
        drawIdleWave (g, w, h);
}

// The band reads the rings once per tick, so every paint until the next tick shows what that
// tick saw.
void MorvelWaveform::readLiveBand()
{
    static_assert (livePeakCount == MorvelAudioProcessor::peakCount);
    // The same test as in drawHistory; the two must agree, or the band would be drawn from arrays
    // this tick did not fill.
    const bool loopView = loopAvailable && ! dryOverview.empty() && ! wetOverview.empty();
    liveBandShown = ! loopView && processor != nullptr && processor->displayUpdated.load (std::memory_order_relaxed)
                    && 1.0f - idleLevel > 0.001f;
    if (! liveBandShown)
        return;
    // One reading of the index serves both edges, so top and bottom entries line up even if it
    // moves during the loop.
    const auto writeIndex = processor->peakWriteIndex.load (std::memory_order_relaxed);
    const float breath = breathAt (clockSeconds);
    for (int i = 0; i < livePeakCount; ++i)
    {
        liveTop[(size_t) i] = livePeak (processor->peakMax, writeIndex, i, breath);
        liveBottom[(size_t) i] = livePeak (processor->peakMin, writeIndex, i, breath);
    }
}

void MorvelWaveform::drawLoopView (juce::Graphics& g, float w, float h)
{
    const float bl = loopBlend;
    juce::Colour a, b;
    // Two colour ramps meet at a blend of 0.5 in the live band's colours: cool towards dry, warm
    // towards wet. A blend of 0.25 lies halfway along the cool ramp.
    if (bl <= 0.5f)
    {
        a = juce::Colour (0xff7788aa).interpolatedWith (juce::Colour (0xffddddee), 2.0f * bl);
        b = juce::Colour (0xff556699).interpolatedWith (juce::Colour (0xffccccdd), 2.0f * bl);
    }
    else
    {
        a = juce::Colour (0xffddddee).interpolatedWith (juce::Colour (0xffff9955), 2.0f * bl - 1.0f);
        b = juce::Colour (0xffccccdd).interpolatedWith (juce::Colour (0xffff5566), 2.0f * bl - 1.0f);
    }

    const int n = (int) dryOverview.size();
    const int columns = juce::jmax ((int) w, 0);
    const double cpb = n / overviewBeats;
    // The beat at which the loop window starts, counted from the oldest end. With a 16-beat
    // overview, a 4-beat loop and an offset of 4, z is 8 and the window covers beats 8 to 12; at
    // 600 columns per beat its middle is column 6000.
    const double z = overviewBeats - offsetShown - loopBeats;
    // Half of one pixel's width in overview columns. The peak search reaches this far to both
    // sides, so short peaks are not skipped when several columns share a pixel.
    const double half = cpb * loopBeats / (double) juce::jmax (w - 1.0f, 1.0f) / 2.0;
    const float boost = 1.0f + 0.07f * regionHighlight;
    const float breath = breathAt (clockSeconds);

    columnHeights.assign ((size_t) columns, -1.0f);
    std::vector<float> v ((size_t) columns, 0.0f);
    for (int j = 0; j < columns; ++j)
    {
        const float c = (float) j / juce::jmax (w - 1.0f, 1.0f);
        // Reversal mirrors the audio only. The curve below is still read at c, so its handles keep
        // their place on screen.
        const double q = (((loopReversed ? 1.0f - c : c) * loopBeats) + z) * cpb;
        auto lo = (int64_t) std::floor (q - half), hi = (int64_t) std::floor (q + half);
        // Pixels outside the overview stay silent and keep their height of -1.
        if (hi < 0 || lo > n - 1)
            continue;
        lo = juce::jmax<int64_t> (lo, 0);
        hi = juce::jmin<int64_t> (juce::jmax (hi, lo), n - 1);
        float dm = 0.0f, wm = 0.0f;
        for (auto k = lo; k <= hi; ++k)
        {
            dm = juce::jmax (dm, dryOverview[(size_t) k]);
            wm = juce::jmax (wm, wetOverview[(size_t) k]);
        }
        const float gain = 1.0f - curveValue (c);
        // At full gain, breath and highlight, a peak of 1 reaches 0.85 * 1.012 * 1.07, about 0.92
        // of the half height, so it stays inside the plot.
        v[(size_t) j] = ((1.0f - bl) * dm + bl * wm) * gain * breath * 0.85f * boost;
        columnHeights[(size_t) j] = juce::jmax (v[(size_t) j], 0.006f) * h / 2.0f;
    }

    if (regionHighlight > 0.01f)
        drawBeatGrid (g, w, h);

    fillBand (g, v.data(), v.data(), columns, w, h, a, b, 1.0f, clockSeconds);

    if (playFraction >= 0.0f)
    {
        // The playhead is not mirrored for a reversed loop, because the columns under it already
        // are.
        const float x = juce::jmin (playFraction, 1.0f) * w;
        juce::ColourGradient glow (white.withAlpha ((juce::uint8) 0), x - 20.0f, 0.0f, white.withAlpha ((juce::uint8) 0),
                                   x + 20.0f, 0.0f, false);
        glow.addColour (0.5, white.withAlpha ((juce::uint8) 13));
        g.setGradientFill (glow);
        g.fillRect (juce::Rectangle<float> (x - 20.0f, 0.0f, 40.0f, h));
        g.setColour (white.withAlpha ((juce::uint8) 140));
        g.fillRect (juce::Rectangle<float> (x - 0.5f, 0.0f, 1.0f, h));
    }
}

void MorvelWaveform::drawIdleWave (juce::Graphics& g, float w, float h)
{
    const float u = clockSeconds;
    for (size_t i = 0; i < idleLayers.size(); ++i)
    {
        const auto& layer = idleLayers[i];
        const float ph = layer.phase;
        std::array<juce::Point<float>, 201> p;
        for (int j = 0; j <= 200; ++j)
        {
            const float v = (float) j / 200.0f;
            // The amplitudes add up to 0.9, so the wave stays within 0.342 h of the centre. The
            // rates on u are multiples of 0.1, each making whole turns in the clock's 140 pi
            // seconds; a rate that does not would make the wave jump at the wrap.
            const float y = 0.35f * std::sin (0.5f * u + 5.3f * v + 1.5f * ph) + 0.25f * std::sin (12.0f * v + 0.8f * u + ph)
                            + 0.1f * std::sin (23.0f * v + 1.2f * u + 0.7f * ph) + 0.15f * std::sin (2.1f * v + 0.3f * u)
                            + 0.05f * std::sin (37.0f * v + 1.8f * u + 2.0f * ph);
            p[(size_t) j] = { v * w, h / 2.0f + 0.38f * h * y };
        }
        juce::Path wave;
        wave.startNewSubPath (p[0]);
        // The samples act as control points and the curve passes through the midpoints between
        // them, so neighbouring pieces join without corners. The last piece ends between points
        // 198 and 199, and a straight line finishes it.
        for (size_t k = 1; k <= 198; ++k)
            wave.quadraticTo (p[k], (p[k] + p[k + 1]) * 0.5f);
        wave.lineTo (p[200]);

        g.setColour (layer.colour.withAlpha (layer.alpha * idleLevel));
        g.strokePath (wave, juce::PathStrokeType (layer.thickness, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));

        if (i + 1 == idleLayers.size())
        {
            auto area = wave;
            area.lineTo (w, h);
            area.lineTo (0.0f, h);
            area.closeSubPath();
            g.setGradientFill (juce::ColourGradient (white.withAlpha (0.1f * idleLevel), 0.0f, 0.3f * h,
                                                     white.withAlpha (0.0f), 0.0f, h, false));
            g.fillPath (area);
        }
    }
}

void MorvelWaveform::drawRegionMap (juce::Graphics& g, float w, float h)
{
    const int m = (int) dryOverview.size();
    const int columns = (int) w;
    // These limits guard the divisions by columns and overviewBeats and the reading of the first
    // column below.
    if (m < 2 || w < 2.0f || overviewBeats <= 0.0 || (int) wetOverview.size() != m)
        return;
    const float y0 = h + 8.0f, cy = y0 + 7.0f;
    const float d = juce::jmax (regionFlash, regionHighlight);

    std::vector<float> amp ((size_t) columns, 0.0f);
    for (int k = 0; k < columns; ++k)
    {
        const int o = loopReversed ? columns - 1 - k : k;
        // Whole-number bounds share the overview out without gaps: 9600 columns over 800 pixels
        // give 12 each. The lo + 1 below covers an overview narrower than the strip.
        const auto lo = (int64_t) m * o / columns;
        const auto hi = juce::jmax (lo + 1, (int64_t) m * (o + 1) / columns);
        float peak = 0.0f;
        for (auto i = lo; i < juce::jmin<int64_t> (hi, m); ++i)
            peak = juce::jmax (peak, (1.0f - loopBlend) * dryOverview[(size_t) i] + loopBlend * wetOverview[(size_t) i]);
        // Peaks of 0.625 and above fill the strip's full height, which keeps quieter audio
        // readable at 6 pixels.
        amp[(size_t) k] = juce::jmin (1.6f * peak, 1.0f);
    }
    juce::Path outline;
    const auto edge = [&] (int k) { return juce::jmax (6.0f * amp[(size_t) k], 0.4f); };
    outline.startNewSubPath (0.0f, cy - edge (0));
    for (int k = 1; k < columns; ++k)
        outline.lineTo ((float) k, cy - edge (k));
    for (int k = columns - 1; k >= 0; --k)
        outline.lineTo ((float) k, cy + edge (k));
    outline.closeSubPath();
    g.setColour (white.withAlpha (0.2f * d));
    g.fillPath (outline);

    const auto mirrored = [this, w] (float x) { return loopReversed ? w - x : x; };
    const auto beatsToX = [this, w] (double beats) { return (float) (beats * w / overviewBeats); };

    const float ticks = 0.35f * juce::jmax (flashShowsBars ? regionFlash : 0.0f, regionHighlight);
    g.setColour (white.withAlpha (ticks));
    // Ticks are counted back from the newest end, 4 beats apart. The small margin keeps the last
    // one when the span is a whole number of bars, despite rounding.
    for (double bar = 0.0; bar <= overviewBeats + 1.0e-6; bar += 4.0)
    {
        const float x = juce::jmin (mirrored (beatsToX (overviewBeats - bar)), w - 1.0f);
        g.fillRect (juce::Rectangle<float> (x - 0.5f, y0 - 2.0f, 1.0f, 3.0f));
    }

    const float length = beatsToX (loopBeats);
    // Gives the window's left edge. Mirroring turns its right edge into the left one, hence the
    // extra length: at 800 pixels for 16 beats, a 4-beat window at offset 4 starts at 400, or at
    // 200 when reversed.
    const auto windowAt = [&] (double offsetBeats)
    {
        const float x = beatsToX (overviewBeats - offsetBeats - loopBeats);
        return loopReversed ? w - x - length : x;
    };

    juce::Path dashed;
    // The dashed box marks the region's nominal place, without fine offset or glide; the solid one
    // drawn later follows offsetShown.
    const float xr = windowAt ((activeRegion - 1) * loopBeats);
    juce::Path box;
    box.addRectangle (xr + 0.5f, y0 - 0.5f, length - 1.0f, 15.0f);
    const float dashes[] = { 2.0f, 2.0f };
    juce::PathStrokeType (1.0f).createDashedStroke (dashed, box, dashes, 2);
    g.setColour (white.withAlpha (0.3f * d));
    g.fillPath (dashed);

    const float xw = windowAt (offsetShown);
    {
        // Fills the same outline again, clipped to the window, so the selected part stands out
        // brighter.
        juce::Graphics::ScopedSaveState clip (g);
        g.reduceClipRegion (juce::Rectangle<float> (xw, y0 - 1.0f, length, 16.0f).getSmallestIntegerContainer());
        g.setColour (juce::Colour (0xffe6e6f0).withAlpha (0.9f * d));
        g.fillPath (outline);
    }
    g.setColour (white.withAlpha (0.6f * d));
    g.drawRoundedRectangle (xw + 0.5f, y0 - 0.5f, length - 1.0f, 15.0f, 2.0f, 1.0f);
}

void MorvelWaveform::drawBeatGrid (juce::Graphics& g, float w, float h)
{
    // Loops under 4 beats still get four divisions: a 2-beat loop is ruled every 0.5 beats.
    const double step = loopBeats >= 4.0 ? 1.0 : loopBeats / 4.0;
    const auto count = (int) std::floor (overviewBeats / step + 1.0e-6);
    g.setFont (morvel::getMonoFont (8.0f));
    for (int i = 0; i <= count; ++i)
    {
        const double f = i * step;
        // Here f counts beats back from the newest end. With a 4-beat loop at offset 4, f = 8
        // falls on the left edge and f = 4 on the right, so the line numbered 2 is where region 2
        // starts.
        float x = (float) ((loopBeats + offsetShown - f) * w / loopBeats);
        if (loopReversed)
            x = w - x;
        if (x < -2.0f || x > w + 2.0f)
            continue;
        const double regions = f / loopBeats;
        const bool boundary = std::abs (regions - std::round (regions)) <= 1.0e-6;
        const auto number = (int) std::round (regions);
        const bool activeStart = boundary && number == activeRegion;
        const float alpha = activeStart ? 0.42f : boundary ? 0.2f : 0.07f;
        g.setColour (white.withAlpha (alpha * regionHighlight));
        g.fillRect (juce::Rectangle<float> (x - 0.5f, 0.0f, 1.0f, h));

        if (boundary && number >= 1 && number <= regionCount)
        {
            const auto label = "R" + juce::String (number);
            g.setColour (white.withAlpha ((activeStart ? 0.75f : 0.42f) * regionHighlight));
            // The label goes on the side its region extends to, which is the left when reversed.
            const float start = loopReversed ? x - 5.0f - morvel::textWidth (g.getCurrentFont(), label) : x + 5.0f;
            drawSingleLine (g, label, start, 13.0f);
        }
    }
}

void MorvelWaveform::drawCurve (juce::Graphics& g, float w, float h, float dim)
{
    // The dashes depend only on the points, the plot and whether a point is dragged: they
    // are made again only when one of those changes.
    const bool dragging = dragPoint >= 0;
    const auto& p = points;
    // The drag flag belongs in the key because it changes the stroke's thickness. Opacity is left
    // out, as it is applied when the path is filled.
    const auto key = morvel::layerKey ({ p[0].x, p[0].y, p[1].x, p[1].y, p[2].x, p[2].y, p[3].x, p[3].y, p[4].x, p[4].y,
                                         p[5].x, p[5].y, dragging ? 1.0 : 0.0, w, h });
    if (! dashedCurveMade || key != dashedCurveKey)
    {
        juce::Path curve;
        curve.startNewSubPath (w * p[0].x, h * p[0].y);
        for (size_t k = 0; k + 1 < p.size(); ++k)
            for (int i = 1; i <= 24; ++i)
            {
                // Each segment is drawn in 24 straight steps, with x linear and y following a
                // smoothstep that is level at both points: a quarter of the way along, y has
                // covered 15.6%.
                const float o = (float) i / 24.0f;
                const auto a = p[k], b = p[k + 1];
                curve.lineTo ((a.x + o * (b.x - a.x)) * w, (a.y + (3.0f - 2.0f * o) * o * o * (b.y - a.y)) * h);
            }
        const float dashes[] = { 3.0f, 4.0f };
        juce::PathStrokeType (dragging ? 1.5f : 1.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded)
            .createDashedStroke (dashedCurve, curve, dashes, 2);
        dashedCurveKey = key;
        dashedCurveMade = true;
    }
    g.setColour (white.withAlpha ((dragging ? 0.5f : 0.32f) * dim));
    g.fillPath (dashedCurve);
}

void MorvelWaveform::drawHandles (juce::Graphics& g, float w, float h, float dim)
{
    for (int i = 1; i <= 4; ++i)
    {
        const auto pt = points[(size_t) i];
        const juce::Point<float> c (w * pt.x, h * pt.y);
        const bool active = i == hoverPoint || i == dragPoint;
        const float glow = active ? 16.0f : 8.0f;
        g.setGradientFill (juce::ColourGradient (white.withAlpha ((active ? 0.5f : 0.3f) * dim), c,
                                                 white.withAlpha (0.0f), c + juce::Point<float> (glow, 0.0f), true));
        // The square reaches exactly as far as the radial glow, which is fully transparent at that
        // distance.
        g.fillRect (juce::Rectangle<float> (c.x - glow, c.y - glow, 2.0f * glow, 2.0f * glow));
        const float r = active ? 5.0f : 3.0f;
        g.setColour (white.withAlpha ((active ? 1.0f : 0.8f) * dim));
        g.fillEllipse (c.x - r, c.y - r, 2.0f * r, 2.0f * r);

        if (! active)
            continue;
        juce::String label;
        // Times are plot fractions times 1000 and the level is the gain in percent. The initial
        // points read A 20ms, D 100ms, S 60% and R 80ms.
        switch (i)
        {
            case 1: label = "A " + juce::String (juce::roundToInt (1000.0f * points[1].x)) + "ms"; break;
            case 2: label = "D " + juce::String (juce::roundToInt (1000.0f * (points[2].x - points[1].x))) + "ms"; break;
            case 3: label = "S " + juce::String (juce::roundToInt (100.0f * (1.0f - points[3].y))) + "%"; break;
            default: label = "R " + juce::String (juce::roundToInt (1000.0f * (points[5].x - points[4].x))) + "ms"; break;
        }
        const auto font = morvel::getMonoFont (8.0f);
        g.setFont (font);
        g.setColour (white.withAlpha ((juce::uint8) 204));
        // A handle in the top 30% has its label below it, so the text does not run off the plot.
        const float baseline = pt.y < 0.3f ? c.y + 16.0f : c.y - 10.0f;
        drawSingleLine (g, label, c.x - morvel::textWidth (font, label) / 2.0f, baseline);
    }
}
