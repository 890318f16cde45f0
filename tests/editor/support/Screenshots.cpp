/*
 * Sets an editor to two scales in turn, renders each into memory and saves it as a PNG below the
 * build folder.
 */
#include "tests/editor/support/Screenshots.h"

#include "tests/editor/support/EditorFixture.h"

namespace morvel::test
{
juce::File screenshotFolder()
{
    return juce::File (QUIRN_BINARY_DIR).getChildFile ("screenshots");
}

bool writePng (const juce::Image& image, const juce::File& file)
{
    if (! file.getParentDirectory().createDirectory())
        return false;
    // FileOutputStream continues at the end of an existing file, so an old image has to go first.
    file.deleteFile();
    juce::FileOutputStream out (file);
    juce::PNGImageFormat png;
    return out.openedOk() && png.writeImageToStream (image, out);
}

juce::Array<juce::File> writeEditorScreenshots (MorvelAudioProcessorEditor& editor, const juce::String& name)
{
    const float previous = editor.currentScale();
    juce::Array<juce::File> files;
    for (const auto& [scale, suffix] : { std::pair<float, const char*> { 1.0f, "@1x" }, { 1.5f, "@1.5x" } })
    {
        editor.setUiScale (scale);
        const auto file = screenshotFolder().getChildFile (name + suffix + ".png");
        // A file that could not be written is left out of the result.
        if (writePng (renderComponent (editor), file))
            files.add (file);
    }
    editor.setUiScale (previous);
    return files;
}
} // namespace morvel::test
