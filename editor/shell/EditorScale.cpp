/*
 * Converts between editor sizes and the scale, and limits the scale to what the display can hold.
 */
#include "editor/shell/EditorScale.h"

#include "editor/toolkit/ViewToolkit.h"

#include <cmath>

namespace morvel
{
float scaleForSize (int width, int height)
{
    return juce::jmax (juce::jmin ((float) height / (float) kEditorHeight, (float) width / (float) kEditorWidth), 0.1f);
}

juce::Point<int> sizeForScale (float s)
{
    return { juce::roundToInt ((float) kEditorWidth * s), juce::roundToInt ((float) kEditorHeight * s) };
}

float fitScaleInUserArea (juce::Rectangle<int> e, juce::Rectangle<int> u, float cur)
{
    // Written as a negation so that a NaN scale is caught as well as zero and negative ones.
    if (e.getWidth() <= 0 || e.getHeight() <= 0 || u.getWidth() <= 0 || u.getHeight() <= 0 || ! (cur > 0.0f))
        return kMaxUiScale;
    // Dividing by cur gives the height at scale 1: a 921 high editor at 1.5 with 614 pixels below
    // its top edge fits at 614 / 614 = 1.0.
    const float byHeight = (float) (u.getBottom() - e.getY()) / ((float) e.getHeight() / cur);
    const float byWidth = (float) (u.getRight() - e.getX()) / ((float) e.getWidth() / cur);
    return juce::jmin (byHeight, byWidth);
}

bool shouldShrinkToFit (float currentScale, float fit)
{
    // The margin absorbs rounding to whole pixels.
    return fit >= kMinUiScale && currentScale > fit + 0.005f;
}

juce::Point<int> gripMaximumSize (float fit, float currentScale)
{
    const float b = fit >= kMinUiScale ? juce::jmin (fit, kMaxUiScale) : juce::jmax (currentScale, kMinUiScale);
    const auto size = sizeForScale (b);
    return { juce::jmax (750, size.x), juce::jmax (460, size.y) };
}
} // namespace morvel
