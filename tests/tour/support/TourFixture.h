#pragma once

#include "tests/editor/support/EditorFixture.h"
#include "tour/MorvelTourDemoRig.h"
#include "tour/MorvelTourOverlay.h"

#include <vector>

namespace morvel::test
{
// An editor on a temporary data root whose tour runs on a rig that is not real-time, so a
// test drives the overlay and the demo tick by tick. Leaves no "tour.txt" behind.
class TourFixture : public EditorFixture
{
protected:
    void TearDown() override;

    // A user preset saved through the user's processor before the tour starts (the demo finds
    // it by key): its name, global mix and the engines it switches on.
    struct PresetSpec
    {
        juce::String name;
        float mix = 1.0f;
        std::vector<const char*> enabledBypassIds;
    };
    void savePresets (const std::vector<PresetSpec>& presets);
    // Opens the editor in a window and its tour, with overlay and rig set.
    void openEditorWithTour();

    // The user's side as text: the processor's state and every file below the preset root
    // and the export folder, with sizes and content hashes.
    juce::String snapshotUserSide();

    MorvelTourOverlay* overlay = nullptr;
    MorvelTourDemoRig* rig = nullptr;
};

// Every file below folder: relative path, size and a hash of its content, one line each, sorted.
juce::String describeFolder (const juce::File& folder);
} // namespace morvel::test
