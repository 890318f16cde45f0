#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace morvel::test
{
// Paints a component with its children into an image of its size through a context that no
// layer cache recognises, so every cached layer is drawn directly, as it would be without
// the cache. Against a normal paint this shows a layer served from a stale cache.
juce::Image paintDirect (juce::Component& c);
} // namespace morvel::test
