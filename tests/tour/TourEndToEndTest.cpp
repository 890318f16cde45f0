#include "editor/MorvelAudioProcessorEditor.h"
#include "processor/MorvelAudioProcessor.h"
#include "storage/PresetFolders.h"
#include "tests/editor/support/EditorFixture.h"
#include "tests/editor/support/Screenshots.h"
#include "tests/tour/support/TourFixture.h"
#include "tour/MorvelTourDemoRig.h"
#include "tour/TourState.h"

#include <gtest/gtest.h>

namespace
{
using namespace morvel::test;
using State = MorvelTourOverlay::TourState;
namespace ids = morvel::ids;

class TourEndToEnd : public TourFixture
{
protected:
    // Ticks the overlay (and with it the demo) until the step's animations and its
    // demonstration have finished.
    void runStep()
    {
        for (int i = 0; i < 5000 && (! overlay->segments.empty() || overlay->demoRunning); ++i)
            overlay->advanceAnimation (0.016);
        ASSERT_TRUE (overlay->segments.empty()) << "step " << overlay->currentStep + 1 << " did not finish";
        // Let the virtual cursor fade and the ripple end, as a player sees the card.
        for (int i = 0; i < 30; ++i)
            overlay->advanceAnimation (0.016);
    }

    void pressButton (int id)
    {
        const auto r = overlay->cardButtonBounds (id);
        ASSERT_FALSE (r.isEmpty()) << "button " << id << " is not shown";
        MouseOptions options;
        overlay->mouseDown (makeMouseEvent (*overlay, r.getCentre(), options));
        options.modifiers = {};
        overlay->mouseUp (makeMouseEvent (*overlay, r.getCentre(), options));
    }

    float demoValue (const char* id) const
    {
        return rig->processor()->parameters.getRawParameterValue (id)->load();
    }
};

TEST_F (TourEndToEnd, TheWholeTourPlaysOnTheDemoAndLeavesTheUserAlone)
{
    savePresets ({ { "TOXIC", 0.37f, { ids::echoBypass, ids::spaceBypass } }, { "SNOW GLOBE", 0.81f, {} } });
    openEditorWithTour();
    const auto before = snapshotUserSide();

    auto& demo = *rig->processor();
    auto& demoEditor = *rig->demoEditorView();
    ASSERT_TRUE (demo.isDemoInstance);
    EXPECT_EQ (demo.selectedPreset.load(), demo.findPresetByKey ("TOXIC"));
    EXPECT_FLOAT_EQ (demoValue (ids::mix), 0.37f) << "the showcase preset is in effect from the first block";
    EXPECT_TRUE (rig->preRolled.load());
    EXPECT_DOUBLE_EQ (rig->barPhase(), std::fmod (844.0 * 512.0 / 24000.0, 4.0)) << "18.005 beats: just past the second beat";

    runStep();
    ASSERT_EQ (overlay->state, State::Intro);
    writeEditorScreenshots (*editor, "tour-intro");

    pressButton (MorvelTourOverlay::StartTour);
    const auto orderBefore = demo.currentFxOrder();
    const float pathBefore = demoValue (ids::pathMode);
    const int shapeBefore = demo.loopShape.load();

    struct StepCheck
    {
        const char* name;
        std::function<void()> check;
    };
    const StepCheck checks[] {
        { "loop", [&] {
             EXPECT_TRUE (demo.loopEngine.frozen.load()) << "LOOP captured a loop";
             EXPECT_GT (demoValue (ids::freezeEnabled), 0.5f);
         } },
        { "shape", [&] {
             EXPECT_NE (demo.loopShape.load(), shapeBefore) << "SHAPE stepped";
             EXPECT_NEAR (demo.envelopePoints[1].y.load(), (141.0f - 132.0f) / 143.0f, 0.02f) << "point 1 dragged";
             EXPECT_NEAR (demo.envelopePoints[2].y.load(), (172.0f - 132.0f) / 143.0f, 0.02f) << "point 2 dragged";
         } },
        { "region", [&] {
             EXPECT_EQ (demo.loopRegion.load(), 3) << "REGION stepped twice";
             EXPECT_NE (demo.regionFineOffset.load().beats, 0.0f) << "the wave was slid";
             EXPECT_TRUE (demoEditor.waveform.holdRegionFlash);
         } },
        { "change-the-loop", [&] {
             EXPECT_GT (demoValue (ids::freezeReverse), 0.5f) << "REV on";
             EXPECT_FALSE (demoEditor.waveform.holdRegionFlash);
         } },
        { "six-effects", [&] {
             EXPECT_EQ (rig->currentPage(), (int) EditorPage::Fx);
             const auto order = demo.currentFxOrder();
             EXPECT_EQ (order[0], orderBefore[1]) << "the first two cards swapped";
             EXPECT_EQ (order[1], orderBefore[0]);
         } },
        { "signal-flow", [&] { EXPECT_EQ (demoValue (ids::pathMode), pathBefore) << "three clicks come back to the mode"; } },
        { "inside-an-effect", [&] {
             EXPECT_EQ (rig->currentPage(), (int) EditorPage::Deep);
             EXPECT_EQ (rig->focusEngine(), 1) << "ECHO leads the chain now, and TOXIC switches it on";
             EXPECT_EQ (MorvelDeepView::pageToEngine[(size_t) demoEditor.deepView.page], rig->focusEngine());
         } },
        { "three-lfos", [&] { EXPECT_EQ (rig->currentPage(), (int) EditorPage::Lfo); } },
        { "the-hardware", [&] { EXPECT_EQ (rig->currentPage(), (int) EditorPage::Lfo); } },
        { "presets", [&] {
             EXPECT_EQ (rig->currentPage(), (int) EditorPage::Presets);
             EXPECT_EQ (demo.selectedPreset.load(), demo.findPresetByKey ("SNOW GLOBE")) << "the alternative preset was loaded";
             EXPECT_FLOAT_EQ (demoValue (ids::mix), 0.81f);
             EXPECT_TRUE (demoEditor.presetView.searchText.isEmpty()) << "CLEAR emptied the search";
         } },
    };

    for (int step = 0; step < 10; ++step)
    {
        SCOPED_TRACE (checks[step].name);
        if (step > 0)
            pressButton (MorvelTourOverlay::Next);
        else
        {
            // The virtual cursor on its way to LOOP.
            for (int i = 0; i < 500 && overlay->cursorAlpha < 1.0f; ++i)
                overlay->advanceAnimation (0.016);
            for (int i = 0; i < 15; ++i)
                overlay->advanceAnimation (0.016);
            writeEditorScreenshots (*editor, "tour-step-01-loop-cursor");
        }
        runStep();
        ASSERT_EQ (overlay->state, State::Steps);
        ASSERT_EQ (overlay->currentStep, step);
        checks[step].check();
        writeEditorScreenshots (*editor, juce::String::formatted ("tour-step-%02d-", step + 1) + checks[step].name);

        EXPECT_FALSE (editor->mainView.isVisible()) << "the user's pages hide behind the demo";
        EXPECT_TRUE (editor->resizeGrip->isVisible());
    }

    pressButton (MorvelTourOverlay::Next);
    runStep();
    ASSERT_EQ (overlay->state, State::Outro);
    writeEditorScreenshots (*editor, "tour-outro");

    pressButton (MorvelTourOverlay::Done);
    EXPECT_TRUE (morvel::tour::tourStateFile().existsAsFile());
    runStep();
    ASSERT_TRUE (pumpUntil ([this] { return editor->tourOverlay == nullptr; })) << "the tour closes itself";
    EXPECT_TRUE (editor->mainView.isVisible()) << "the user's pages are back";
    EXPECT_FALSE (morvel::tour::shouldOfferTour());

    EXPECT_EQ (snapshotUserSide(), before) << "the user's processor and folders are as they were";
}

TEST_F (TourEndToEnd, DemoStepsWithoutPresetsOrLoopStillFinish)
{
    // No preset of the tour exists: the demo runs on its defaults and PRESETS types nothing.
    openEditorWithTour();
    EXPECT_EQ (rig->showcasePresetName(), juce::String());
    EXPECT_EQ (rig->processor()->selectedPreset.load(), -1);
    pressButton (MorvelTourOverlay::StartTour);
    for (int step = 0; step < 10; ++step)
    {
        if (step > 0)
            pressButton (MorvelTourOverlay::Next);
        runStep();
        ASSERT_EQ (overlay->currentStep, step);
    }
    pressButton (MorvelTourOverlay::Next);
    runStep();
    EXPECT_EQ (overlay->state, State::Outro);
}
} // namespace
