#pragma once

#include "editor/MorvelAudioProcessorEditor.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace morvel::test
{
// The folder screenshots go to: the build folder's "screenshots".
juce::File screenshotFolder();

// Renders the editor at scale 1 and at 1.5 (the editor itself resized to each scale, so
// the art is drawn at that size, not enlarged) into "<name>@1x.png" and "<name>@1.5x.png".
// The editor's scale is restored afterwards. Returns the two files written.
juce::Array<juce::File> writeEditorScreenshots (MorvelAudioProcessorEditor& editor, const juce::String& name);

// Writes an image as PNG; false when the file could not be written.
bool writePng (const juce::Image& image, const juce::File& file);
} // namespace morvel::test
