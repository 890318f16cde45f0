#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace morvel
{
// Decodes an embedded image off the message thread (through juce::ImageCache, so a later
// getFromMemory of the same resource finds it) and hands the result, null when it did not
// decode, to onDecoded on the message thread. A missing resource gives null at once.
// Decoding still under way when JUCE shuts down is waited for.
void decodeImageResourceAsync (int index, std::function<void (juce::Image)> onDecoded);
} // namespace morvel
