/*
 * Puts a tour test's surroundings in place and removes them again: user presets first, then the
 * editor with its tour, and a text snapshot of the user's side that a test can compare before and
 * after. savePresets works through the processor alone, while openEditorWithTour fills overlay and
 * rig with pointers into objects the editor owns. The set-up methods use fatal assertions, which
 * leave just the method that fails, so a caller carries on unless it checks.
 */
#include "tests/tour/support/TourFixture.h"

#include "processor/MorvelAudioProcessor.h"
#include "tour/TourState.h"


namespace morvel::test
{
namespace
{
juce::String contentHash (const juce::MemoryBlock& bytes)
{
    return juce::String::toHexString (bytes.toBase64Encoding().hashCode64());
}
} // namespace

juce::String describeFolder (const juce::File& folder)
{
    juce::StringArray lines;
    for (const auto& f : folder.findChildFiles (juce::File::findFilesAndDirectories, true, "*", juce::File::FollowSymlinks::no))
    {
        auto line = f.getRelativePathFrom (folder);
        if (f.existsAsFile())
        {
            juce::MemoryBlock bytes;
            f.loadFileAsData (bytes);
            line << " " << juce::String ((juce::int64) bytes.getSize()) << " " << contentHash (bytes);
        }
        else
            line << "/";
        lines.add (line);
    }
    // The order of a directory scan is not guaranteed, so sorting makes two snapshots of the same
    // files compare equal.
    lines.sort (false);
    return lines.joinIntoString ("\n");
}

void TourFixture::TearDown()
{
    // overlay and rig point into the editor, so neither may be used after this.
    editor.reset();
    tour::tourStateFile().deleteFile();
    tour::tourSkippedThisSession = false;
    EditorFixture::TearDown();
}

void TourFixture::savePresets (const std::vector<PresetSpec>& presets)
{
    const HostSpy::Allowance allowed (*spy);
    const auto set = [this] (const char* id, float plain)
    {
        auto* p = processor->parameters.getParameter (id);
        p->setValueNotifyingHost (p->convertTo0to1 (plain));
    };
    const auto reset = [this] (const char* id)
    {
        auto* p = processor->parameters.getParameter (id);
        p->setValueNotifyingHost (p->getDefaultValue());
    };
    for (const auto& preset : presets)
    {
        set (ids::mix, preset.mix);
        for (const auto* id : preset.enabledBypassIds)
            set (id, 0.0f);
        // Saving captures the current parameter values, so the engines go back to their defaults
        // afterwards and do not leak into the next preset. The mix needs no reset in between, as
        // each preset sets its own.
        ASSERT_GE (processor->saveUserPreset (preset.name, 0, 0, {}, {}), 0) << preset.name;
        for (const auto* id : preset.enabledBypassIds)
            reset (id);
    }
    reset (ids::mix);
}

void TourFixture::openEditorWithTour()
{
    showInWindow();
    editor->tourDemoRealtime = false;
    editor->openTour();
    overlay = editor->tourOverlay.get();
    ASSERT_NE (overlay, nullptr);
    rig = dynamic_cast<MorvelTourDemoRig*> (overlay->demo.get());
    ASSERT_NE (rig, nullptr);
    ASSERT_NE (rig->demoEditorView(), nullptr);
}

juce::String TourFixture::snapshotUserSide()
{
    juce::MemoryBlock state;
    processor->getStateInformation (state);
    const juce::File exports (juce::SystemStats::getEnvironmentVariable ("MORVEL_EXPORT_DIR", {}));
    return "state " + contentHash (state) + "\npresets\n" + describeFolder (presetRoot) + "\nexports\n"
           + (exports.isDirectory() ? describeFolder (exports) : juce::String());
}
} // namespace morvel::test
