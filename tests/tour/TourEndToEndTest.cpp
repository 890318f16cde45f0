/*
 * Plays the guided tour inside an open editor and checks what it does to the demo and what it
 * leaves alone. Time is driven by hand: the tests tick the overlay in steps of 16 ms, which also
 * moves the demo, and press the card's buttons with synthetic mouse events. The order is fixed:
 * run the intro card to its end, press Start, then alternate between running a step and pressing
 * Next until the outro. The cross-fade tests stop in the middle of a fade and compare rendered
 * pictures of the two editors.
 */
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

// Holds the helpers for driving the tour. The overlay, rig and editor they use exist only after
// openEditorWithTour.
class TourEndToEnd : public TourFixture
{
protected:
    // Ticks the overlay (and with it the demo) until the step's animations and its
    // demonstration have finished.
    void runStep()
    {
        // The limit of 5000 ticks is 80 seconds of tour time, so a step that never ends becomes a
        // test failure and not a hang. The assertion below leaves this helper only; the calling
        // test goes on and has to check the state itself.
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
        // The press carries the default options, while the release carries no modifiers because no
        // button is held by then. Both are at the centre of the button, so the pair makes a click.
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
    // The presets are saved before the editor opens because the demo reads them while it is being
    // built. TOXIC becomes the showcase with echo and space switched on, and SNOW GLOBE is what
    // the last step loads.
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
    // These values are read after the tour has started but before the first tick of its first
    // step, so they hold the demo's state before any demonstration has touched it.
    const auto orderBefore = demo.currentFxOrder();
    const float pathBefore = demoValue (ids::pathMode);
    const int shapeBefore = demo.loopShape.load();

    struct StepCheck
    {
        const char* name;
        std::function<void()> check;
    };
    // The entries follow the order of the tour, and the index is the step number. The demo's state
    // carries over from one step to the next: the effect that is opened in step 7, for example,
    // depends on the swap made in step 5.
    const StepCheck checks[] {
        { "loop", [&] {
             EXPECT_TRUE (demo.loopEngine.frozen.load()) << "LOOP captured a loop";
             EXPECT_GT (demoValue (ids::freezeEnabled), 0.5f);
         } },
        { "shape", [&] {
             EXPECT_NE (demo.loopShape.load(), shapeBefore) << "SHAPE stepped";
             // The wave area starts at y 132 and is 143 high, so a drag to y 141 stores 9 / 143 =
             // 0.063 for point 1, and one to y 172 stores 40 / 143 = 0.280 for point 2. The 0.02
             // allowed is just under 3 units.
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
        // Start has already opened the first step, so Next is pressed from the second step on.
        // Pressing it at step 0 would skip the loop demonstration.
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
        // Screenshot names count from 1: step 4 of the loop is saved as tour-step-05-six-effects.
        writeEditorScreenshots (*editor, juce::String::formatted ("tour-step-%02d-", step + 1) + checks[step].name);

        EXPECT_FALSE (editor->mainView.isVisible()) << "the user's pages hide behind the demo";
        EXPECT_TRUE (editor->resizeGrip->isVisible());
    }

    pressButton (MorvelTourOverlay::Next);
    runStep();
    ASSERT_EQ (overlay->state, State::Outro);
    writeEditorScreenshots (*editor, "tour-outro");

    pressButton (MorvelTourOverlay::Done);
    // The state file is there right after the press, before the closing animation has run, so the
    // tour counts as seen even if the editor is closed during the fade.
    EXPECT_TRUE (morvel::tour::tourStateFile().existsAsFile());
    runStep();
    // The overlay is removed from the message loop and not within a tick, so messages have to be
    // handled before the pointer becomes null.
    ASSERT_TRUE (pumpUntil ([this] { return editor->tourOverlay == nullptr; })) << "the tour closes itself";
    EXPECT_TRUE (editor->mainView.isVisible()) << "the user's pages are back";
    EXPECT_FALSE (morvel::tour::shouldOfferTour());

    EXPECT_EQ (snapshotUserSide(), before) << "the user's processor and folders are as they were";
}

// While the demo editor fades in over the user's editor, or out of it, both show: at each
// pixel where they differ, the editor is the blend the demo editor's alpha gives. The user
// is on the effect-chain page and the demo on the main page, so they differ over much of
// the window. Run at scale 1, where the demo editor has no transform, and at 1.5.
class TourCrossFade : public TourEndToEnd, public testing::WithParamInterface<float>
{
protected:
    // The overlay is hidden while the picture is taken, since its card and shading would change
    // the very pixels being compared.
    juce::Image renderBeneathOverlay()
    {
        overlay->setVisible (false);
        auto image = renderComponent (*editor);
        overlay->setVisible (true);
        return image;
    }

    // Checks the editor as it is now against the user's views alone and the demo editor alone.
    void expectBothLayersShow()
    {
        auto& demoEditor = *rig->demoEditorView();
        const float a = demoEditor.getAlpha();
        ASSERT_GT (a, 0.2f);
        ASSERT_LT (a, 0.8f);
        ASSERT_TRUE (editor->fxView.isVisible()) << "the user's page shows during the fade";

        const auto both = renderBeneathOverlay();
        demoEditor.setVisible (false);
        const auto user = renderBeneathOverlay();
        demoEditor.setVisible (true);
        // The blend formula needs the demo at full strength, so it is rendered on its own and its
        // alpha is applied in the sum below. The editor's scale is passed in so that the picture
        // has the same size as the other two.
        const auto demoAlone = renderComponent (demoEditor, editor->currentScale());
        ASSERT_EQ (demoAlone.getBounds(), both.getBounds());

        int differing = 0, blended = 0;
        for (int y = 0; y < both.getHeight(); ++y)
            for (int x = 0; x < both.getWidth(); ++x)
            {
                const auto u = user.getPixelAt (x, y), d = demoAlone.getPixelAt (x, y), m = both.getPixelAt (x, y);
                int apart = 0, error = 0;
                for (const auto channel : { &juce::Colour::getRed, &juce::Colour::getGreen, &juce::Colour::getBlue })
                {
                    const float uc = (u.*channel)(), dc = (d.*channel)(), mc = (m.*channel)();
                    apart = std::max (apart, (int) std::abs (uc - dc));
                    // The expected channel is the usual alpha blend. At alpha 0.3, a demo value of
                    // 100 over a user value of 200 gives 30 + 140 = 170. The worst of the three
                    // channels counts.
                    error = std::max (error, juce::roundToInt (std::abs (mc - (a * dc + (1.0f - a) * uc))));
                }
                // The limits belong together: with alpha between 0.2 and 0.8, a pixel showing just
                // one of the layers would be off by at least 0.2 * 48 = 9.6, more than the 8
                // allowed. A smaller difference between the layers could not tell a blend from a
                // single layer.
                if (apart >= 48)
                {
                    ++differing;
                    blended += error <= 8 ? 1 : 0;
                }
            }
        // At least one pixel in fifty must differ, 12280 of the 614000 at scale 1; otherwise the
        // ratio below would rest on too few pixels.
        ASSERT_GT (differing, both.getWidth() * both.getHeight() / 50) << "the two layers differ enough to tell";
        EXPECT_GT ((float) blended / (float) differing, 0.98f)
            << blended << " of " << differing << " differing pixels are the blend at alpha " << a;
    }

    void tickUntil (const std::function<bool()>& done)
    {
        // Stops after 100 ticks, or 1.6 seconds, without reporting anything. The checks that
        // follow each call notice a condition that was not reached.
        for (int i = 0; i < 100 && ! done(); ++i)
            overlay->advanceAnimation (0.016);
    }

    // The component a click at design point p reaches, as the window routes it.
    juce::Component* clickTarget (juce::Point<float> p)
    {
        // Design points are scaled to the editor's own coordinates: at scale 1.5, (500, 300)
        // becomes (750, 450).
        return editor->getComponentAt ((p * editor->currentScale()).roundToInt());
    }

    bool isUsersView (juce::Component* c)
    {
        for (auto* view : std::initializer_list<juce::Component*> { &editor->mainView, &editor->fxView, &editor->chassis })
            if (c == view || view->isParentOf (c))
                return true;
        return false;
    }
};

TEST_P (TourCrossFade, TheUsersViewsShowThroughTheFadingDemoEditor)
{
    openEditor();
    // Page and scale are set before the tour opens, so the user's editor is on the effects page
    // while the demo starts on its main page. With both on the same page too few pixels would
    // differ.
    editor->setPage (EditorPage::Fx);
    editor->setUiScale (GetParam());
    openEditorWithTour();
    auto& demoEditor = *rig->demoEditorView();
    runStep();

    {
        SCOPED_TRACE ("fading in");
        pressButton (MorvelTourOverlay::StartTour);
        // The thresholds of 0.3 here and 0.7 for the way out lie inside the 0.2 to 0.8 that
        // expectBothLayersShow demands, which leaves room for a tick to overshoot.
        tickUntil ([&] { return demoEditor.isVisible() && demoEditor.getAlpha() >= 0.3f; });
        expectBothLayersShow();
        EXPECT_EQ (clickTarget ({ 500.0f, 300.0f }), overlay) << "the overlay catches every click while the tour runs";
    }

    runStep();
    ASSERT_EQ (overlay->state, State::Steps);
    EXPECT_FLOAT_EQ (demoEditor.getAlpha(), 1.0f);
    EXPECT_TRUE (demoEditor.isOpaque()) << "fully shown, nothing behind it is painted";
    EXPECT_FALSE (editor->fxView.isVisible());

    {
        SCOPED_TRACE ("fading out");
        overlay->close (true);
        tickUntil ([&] { return demoEditor.getAlpha() <= 0.7f; });
        expectBothLayersShow();
        // Clicks reach the user's views while the tour fades out.
        for (const auto p : { juce::Point<float> (500.0f, 300.0f), { 150.0f, 40.0f }, { 800.0f, 560.0f } })
            EXPECT_TRUE (isUsersView (clickTarget (p))) << p.toString();
    }
}

// GoogleTest accepts only letters, digits and underscores in these names, so the scale 1.5 is
// written with an underscore.
INSTANTIATE_TEST_SUITE_P (Scales, TourCrossFade, testing::Values (1.0f, 1.5f),
                          [] (const testing::TestParamInfo<float>& info) { return info.param == 1.0f ? "AtScale1" : "AtScale1_5"; });

TEST_F (TourEndToEnd, DemoStepsWithoutPresetsOrLoopStillFinish)
{
    // No preset of the tour exists: the demo runs on its defaults and PRESETS types nothing.
    openEditorWithTour();
    EXPECT_EQ (rig->showcasePresetName(), juce::String());
    EXPECT_EQ (rig->processor()->selectedPreset.load(), -1);
    runStep(); // START TOUR takes clicks once the intro card shows
    pressButton (MorvelTourOverlay::StartTour);
    for (int step = 0; step < 10; ++step)
    {
        if (step > 0)
            pressButton (MorvelTourOverlay::Next);
        runStep();
        // The step number shows that the press on Next took effect and that the step was not
        // skipped, even though its demonstration may have had nothing to work on.
        ASSERT_EQ (overlay->currentStep, step);
    }
    pressButton (MorvelTourOverlay::Next);
    runStep();
    EXPECT_EQ (overlay->state, State::Outro);
}
} // namespace
