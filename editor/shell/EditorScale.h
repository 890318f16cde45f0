#pragma once

#include <juce_graphics/juce_graphics.h>

// The editor's one size parameter, its scale s: the window is 1000 s x 614 s pixels.
namespace morvel
{
inline constexpr float kMinUiScale = 0.75f;
inline constexpr float kMaxUiScale = 1.5f;

// The scale an editor of this size stands for: max(min(h / 614, w / 1000), 0.1).
float scaleForSize (int width, int height);
// Editor width and height at scale s.
juce::Point<int> sizeForScale (float s);

// The largest scale at which an editor at editorOnScreen (its area at currentScale, screen
// coordinates) still fits userArea from its top-left corner; 1.5 when either is empty.
float fitScaleInUserArea (juce::Rectangle<int> editorOnScreen, juce::Rectangle<int> userArea, float currentScale);

// Whether an editor at currentScale shrinks to the display fit: the fit is at least 0.75
// and the editor is larger than it.
bool shouldShrinkToFit (float currentScale, float fit);

// The largest size a grip drag may reach: the display fit (at most 1.5) when the display
// fits at least 0.75, else the current size (at least 750 x 460).
juce::Point<int> gripMaximumSize (float fit, float currentScale);
} // namespace morvel
