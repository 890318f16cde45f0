/*
 * Turns mouse input on the loop display into two edits: moving one of the four inner envelope
 * handles, or sliding the loop region by an offset in beats. A press chooses one of them, handles
 * first; each drag step writes to the processor's atomics, and the release tells the host once.
 * The array points is the working copy of the shape, pulled from and pushed to the processor.
 * Stepping to another shape glides points from morphFrom to morphTo, and grabbing a handle ends
 * that glide because both write the same array.
 */
#include "editor/main/MorvelWaveform.h"

#include "processor/MorvelAudioProcessor.h"

#include <cmath>

namespace
{
constexpr float handleRadius = 12.0f;
constexpr float morphSeconds = 0.26f;

// Handle i's x limits: 0.005 .. x2 - 0.02 for handle 1, 0.02 from each neighbour, .. 0.995 for handle 4.
juce::Range<float> handleLimits (const std::array<juce::Point<float>, 6>& points, int i)
{
    // With neighbours at 0.30 and 0.60, handle 2 may move between 0.32 and 0.58.
    const float lower = i == 1 ? 0.005f : points[(size_t) i - 1].x + 0.02f;
    const float upper = i == 4 ? 0.995f : points[(size_t) i + 1].x - 0.02f;
    // juce::Range lifts an end below its start up to the start, so neighbours closer than 0.04 pin
    // the handle at lower.
    return { lower, upper };
}
} // namespace

void MorvelWaveform::pullShapeFromProcessor()
{
    if (processor == nullptr)
        return;
    for (size_t i = 0; i < points.size(); ++i)
        points[i] = { processor->envelopePoints[i].x.load (std::memory_order_relaxed),
                      processor->envelopePoints[i].y.load (std::memory_order_relaxed) };
}

void MorvelWaveform::pushShapeToProcessor()
{
    if (processor == nullptr)
        return;
    for (size_t i = 0; i < points.size(); ++i)
    {
        processor->envelopePoints[i].x.store (points[i].x, std::memory_order_relaxed);
        processor->envelopePoints[i].y.store (points[i].y, std::memory_order_relaxed);
    }
}

float MorvelWaveform::curveValue (float c) const
{
    // The first segment that contains c wins, which relies on the points staying in x order;
    // handleLimits keeps them so during a drag.
    for (size_t k = 0; k + 1 < points.size(); ++k)
    {
        const auto a = points[k], b = points[k + 1];
        if (a.x <= c && c <= b.x)
        {
            // Two points at almost the same x form a step, and the division below would blow up.
            if (b.x - a.x < 0.0001f)
                return a.y;
            const float t = (c - a.x) / (b.x - a.x);
            // Smoothstep, flat at both points: t = 0.25 gives 0.156, so between heights 0.2 and
            // 1.0 the result is 0.325.
            return a.y + (3.0f - 2.0f * t) * t * t * (b.y - a.y);
        }
    }
    // Reached for a c outside the points on either side, so a c left of the first point also gets
    // the last height.
    return points.back().y;
}

void MorvelWaveform::stepShape (int direction)
{
    int shape = processor != nullptr ? juce::jlimit (0, 7, processor->loopShape.load (std::memory_order_relaxed)) : 0;
    // The second modulo handles C++'s negative remainders: from shape 0, a step of -1 gives -1,
    // then 7.
    shape = juce::jlimit (0, 7, ((shape + direction) % 8 + 8) % 8);
    if (processor != nullptr)
        processor->loopShape.store (shape, std::memory_order_relaxed);

    // Starts from the points as they stand, so a step taken during a glide continues without a
    // jump. The index is one ahead because the left end point does not take part.
    for (size_t i = 0; i < morphFrom.size(); ++i)
        morphFrom[i] = points[i + 1];
    morphTo = shapes[(size_t) shape];
    morphStart = clockSeconds;

    if (processor != nullptr)
        processor->notifyHostAllChanged();
}

void MorvelWaveform::stepMorph()
{
    // Call it only while a glide runs: with morphStart at -1, t would be 1 at once and the points
    // would snap to morphTo.
    const double t = juce::jlimit (0.0, 1.0, ((double) clockSeconds - morphStart) / morphSeconds);
    // Cubic ease-out, fast first: at half the time 87.5% of the way is done.
    const float k = (float) (1.0 - std::pow (1.0 - t, 3.0));
    // The last step copies morphTo itself, so no rounding from the interpolation remains.
    for (size_t i = 0; i < morphFrom.size(); ++i)
        points[i + 1] = t >= 1.0 ? morphTo[i] : morphFrom[i] + (morphTo[i] - morphFrom[i]) * k;
    pushShapeToProcessor();
    if (t >= 1.0)
        morphStart = -1.0;
}

void MorvelWaveform::setLoopAvailable (bool available)
{
    if (available == loopAvailable)
        return;
    loopAvailable = available;
    // mouseDrag does not test loopAvailable, so clearing the drag state here is what ends a drag
    // in progress.
    if (! available)
    {
        hoverPoint = dragPoint = -1;
        regionHover = regionDragging = false;
    }
    setMouseCursor (available ? juce::MouseCursor::CrosshairCursor : juce::MouseCursor::NormalCursor);
    repaint();
}

bool MorvelWaveform::hitTest (int x, int y)
{
    // Only the plot takes the mouse: at 628 x 191 that is x 18 to 609 and y 18 to 160.
    return x > 17 && x < getWidth() - 18 && y > 17 && y < getHeight() - 30;
}

int MorvelWaveform::handleAt (juce::Point<float> plot) const
{
    const float w = plotWidth(), h = plotHeight();
    // The end points cannot be grabbed. Where two handles' circles overlap, the lower index wins.
    for (int i = 1; i <= 4; ++i)
        if (std::hypot (plot.x - w * points[(size_t) i].x, plot.y - h * points[(size_t) i].y) < handleRadius)
            return i;
    return -1;
}

bool MorvelWaveform::regionGrabAt (juce::Point<float> plot) const
{
    const float w = plotWidth(), h = plotHeight();
    const int n = (int) columnHeights.size();
    if (! loopAvailable || processor == nullptr || maxOffsetBeats <= 0.0001 || dryOverview.empty() || n <= 1
        || plot.x < 4.0f || plot.x > w - 4.0f || plot.y < 3.0f || plot.y > h - 3.0f)
        return false;

    // Maps the pointer to a column: with 149 columns over a width of 592, x = 148 gives column 37.
    const int i = juce::jlimit (0, n - 1, juce::roundToInt (plot.x / w * (float) (n - 1)));
    // A negative height marks a column that offers nothing to grab.
    if (columnHeights[(size_t) i] < 0.0f)
        return false;
    // The number of columns in 16 units, 4 in the same example, so the tallest of columns 33 to 41
    // sets the grab height and narrow dips do not break it.
    const int g = juce::roundToInt ((float) (n - 1) * 16.0f / w);
    float top = 0.0f;
    for (int j = i - g < 1 ? 0 : i - g; j <= juce::jmin (i + g, n - 1); ++j)
        top = juce::jmax (top, columnHeights[(size_t) j]);
    // Heights count from the middle line. A height of 20 can be grabbed up to 34 units above or
    // below it, but never beyond half the plot.
    return juce::jmin (top + 14.0f, h / 2.0f) >= std::abs (plot.y - h / 2.0f);
}

void MorvelWaveform::applyCursor()
{
    if (! loopAvailable)
        setMouseCursor (juce::MouseCursor::NormalCursor);
    else if (dragPoint >= 0 || regionDragging || regionHover)
        setMouseCursor (juce::MouseCursor::DraggingHandCursor);
    else if (hoverPoint >= 0)
        setMouseCursor (juce::MouseCursor::PointingHandCursor);
    else
        setMouseCursor (juce::MouseCursor::CrosshairCursor);
}

void MorvelWaveform::mouseMove (const juce::MouseEvent& e)
{
    if (! loopAvailable)
        return;
    const auto plot = e.position - juce::Point<float> (plotInset, plotInset);
    const int p = handleAt (plot);
    const bool region = p < 0 && regionGrabAt (plot);
    if (p == hoverPoint && region == regionHover)
        return;
    hoverPoint = p;
    regionHover = region;
    applyCursor();
    repaint();
}

void MorvelWaveform::mouseExit (const juce::MouseEvent&)
{
    // During a drag the pointer may leave; mouseUp works out the hover state afterwards.
    if (dragPoint >= 0 || regionDragging)
        return;
    hoverPoint = -1;
    regionHover = false;
    applyCursor();
    repaint();
}

void MorvelWaveform::mouseDown (const juce::MouseEvent& e)
{
    // Remembered until mouseUp, so the drag and release of a right-button press are ignored too.
    ignoreGesture = e.mods.isRightButtonDown();
    if (ignoreGesture || ! loopAvailable)
        return;

    const auto plot = e.position - juce::Point<float> (plotInset, plotInset);
    if (const int p = handleAt (plot); p >= 0)
    {
        dragPoint = p;
        morphStart = -1.0;
    }
    else if (regionGrabAt (plot))
    {
        // Ends a running offset animation; the drag then continues from the offset on screen,
        // wherever the animation had got to.
        offsetAnimStart = -1.0;
        dragStartX = plot.x;
        regionDragging = true;
        regionMoved = false;
        dragStartOffset = offsetShown;
        hoverPoint = -1;
    }
    else
        return;
    applyCursor();
    repaint();
}

void MorvelWaveform::mouseDrag (const juce::MouseEvent& e)
{
    if (ignoreGesture)
        return;
    const auto plot = e.position - juce::Point<float> (plotInset, plotInset);
    const float w = plotWidth(), h = plotHeight();

    if (regionDragging)
    {
        const double direction = loopReversed ? -1.0 : 1.0;
        // A full plot width is one loop length: with 16 beats over 592 units, moving 148 right
        // from offset 3 gives 7, or 0 on a reversed loop, where -1 is clamped.
        const double d = juce::jlimit (0.0, juce::jmax (maxOffsetBeats, 0.0),
                                       dragStartOffset + (double) (plot.x - dragStartX) / w * loopBeats * direction);
        if (std::abs (d - offsetShown) > 1.0e-9)
        {
            regionMoved = true;
            offsetTarget = offsetShown = d;
            if (processor != nullptr)
            {
                const int region = processor->loopRegion.load (std::memory_order_relaxed);
                // Stored relative to the active region's start, counting regions from 1: offset 18
                // in region 2 of a 16-beat loop is stored as 2. Offset and region number travel in
                // one store.
                processor->regionFineOffset.store ({ (float) (d - (activeRegion - 1) * loopBeats), region },
                                                   std::memory_order_relaxed);
            }
            repaint();
        }
    }
    else if (dragPoint >= 0)
    {
        const auto limits = handleLimits (points, dragPoint);
        const float x = plot.x / w;
        points[(size_t) dragPoint] = { x < limits.getStart() ? limits.getStart() : juce::jmin (x, limits.getEnd()),
                                       juce::jlimit (0.02f, 0.98f, plot.y / h) };
        pointsEdited = true;
        pushShapeToProcessor();
        repaint();
    }
}

void MorvelWaveform::mouseUp (const juce::MouseEvent& e)
{
    if (ignoreGesture)
    {
        ignoreGesture = false;
        return;
    }
    if (processor != nullptr)
    {
        // Both flags are needed, so a click that moves nothing does not notify the host.
        if (dragPoint >= 0 && pointsEdited)
            processor->notifyHostAllChanged();
        if (regionDragging && regionMoved)
            processor->notifyHostAllChanged();
    }
    dragPoint = -1;
    pointsEdited = regionDragging = regionMoved = false;

    const auto plot = e.position - juce::Point<float> (plotInset, plotInset);
    if (loopAvailable)
    {
        hoverPoint = handleAt (plot);
        regionHover = hoverPoint < 0 && regionGrabAt (plot);
    }
    else
    {
        hoverPoint = -1;
        regionHover = false;
    }
    applyCursor();
    repaint();
}

void MorvelWaveform::mouseDoubleClick (const juce::MouseEvent& e)
{
    if (! e.mods.isLeftButtonDown() || ! loopAvailable || processor == nullptr)
        return;
    const auto plot = e.position - juce::Point<float> (plotInset, plotInset);
    // Handles lie over the region, so a double click on one must not reset the offset.
    if (handleAt (plot) >= 0 || ! regionGrabAt (plot))
        return;
    processor->regionFineOffset.store ({ 0.0f, processor->loopRegion.load (std::memory_order_relaxed) },
                                       std::memory_order_relaxed);
    processor->notifyHostAllChanged();
}
