/*
 * Calls the callbacks that an open editor has set on its views and its context, without mouse
 * events, and checks what they change in the editor, the processor and the host. The fixture opens
 * the editor before a test body runs. Tests put fields of the processor or the views straight into
 * the state they need, call one callback, then read the result back. Most are tables of cases run
 * on one editor, so a case either sets up its own start state or continues from the one before.
 * Host notifications are counted by a listener, and parameter writes and gestures by the fixture's
 * spy.
 */
#include "processor/Parameters.h"
#include "tests/editor/support/EditorFixture.h"

#include <gmock/gmock.h>

#include <numeric>

namespace
{
using morvel::test::EditorFixture;
namespace ids = morvel::ids;

class EditorCallbacks : public EditorFixture
{
protected:
    void SetUp() override
    {
        EditorFixture::SetUp();
        openEditor();
    }

    // Reads the value in the parameter's own units, not normalised to 0..1. The id must exist,
    // since JUCE returns a null pointer for an unknown one.
    float plain (const char* id) { return processor->parameters.getRawParameterValue (id)->load(); }

    // A loop engine that reports a held loop of loopLength samples within captured samples of
    // history, at a beat of 1000 samples (so the span is at most 16000 samples).
    void fakeLoop (bool frozen, int loopLength, int captured)
    {
        // The fields are written directly, so no audio has to be captured to reach a given loop
        // state.
        auto& loop = processor->loopEngine;
        loop.frozen = frozen;
        loop.loopLength = loopLength;
        loop.capturedSamples = captured;
        loop.beatSamplesAtFreeze = 1000.0;
    }

    // Counts the processor's notifications that everything may have changed.
    struct HostNotifications : juce::AudioProcessorListener
    {
        void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& d) override
        {
            // Only a notification with all four flags set counts; one that reports, say, a latency
            // change alone is passed over.
            if (d.latencyChanged && d.parameterInfoChanged && d.programChanged && d.nonParameterStateChanged)
                ++count;
        }
        int count = 0;
    };
};

TEST_F (EditorCallbacks, PresetTitleOpensThePresetPageAndItsCloseReturnsWhereItCameFrom)
{
    auto& e = *editor;
    struct Case { EditorPage from; EditorPage closesTo; };
    for (const Case c : { Case { EditorPage::Main, EditorPage::Main }, Case { EditorPage::Fx, EditorPage::Fx },
                          Case { EditorPage::Deep, EditorPage::Deep }, Case { EditorPage::Lfo, EditorPage::Lfo } })
    {
        SCOPED_TRACE ((int) c.from);
        e.setPage (c.from);
        // Opening through the title has to remember the page it was pressed on before it switches
        // to the preset page.
        e.chassis.onPresetButton();
        EXPECT_EQ (e.page, EditorPage::Presets);
        EXPECT_TRUE (e.presetView.isVisible());
        EXPECT_EQ (e.presetReturnPage, c.from);

        // Pressed again on the preset page: the page stays and keeps where it returns to.
        e.chassis.onPresetButton();
        // If the second press stored the current page, the return page would become Presets and
        // closing would lead nowhere.
        EXPECT_EQ (e.page, EditorPage::Presets);
        EXPECT_EQ (e.presetReturnPage, c.from);

        e.presetView.onClose();
        EXPECT_EQ (e.page, c.closesTo);
    }

    // This state is forced by hand, because the title button does not produce it. Returning to
    // Presets would leave the page impossible to close.
    e.presetReturnPage = EditorPage::Presets;
    e.setPage (EditorPage::Presets);
    e.presetView.onClose();
    EXPECT_EQ (e.page, EditorPage::Main) << "a remembered return page of Presets closes to Main";

    // The editor is on the FX page here, so a return page of Main shows that this callback does
    // not store the current page as the title button does.
    e.setPage (EditorPage::Fx);
    e.mainView.onOpenPresets();
    EXPECT_EQ (e.presetReturnPage, EditorPage::Main) << "the main panel's preset area always returns to Main";
    EXPECT_EQ (e.page, EditorPage::Presets);
}

TEST_F (EditorCallbacks, PageNavigation)
{
    auto& e = *editor;
    struct Case { const char* name; std::function<void()> call; EditorPage expected; };
    // The cases run in this order without resetting the page. From the second one on, the expected
    // page differs from the page the previous case left, so a callback that did nothing would
    // fail. The third is called while Main is shown, which means the FX page need not be visible
    // for it to work.
    const Case cases[] {
        { "main panel OPEN FX ENGINE", [&] { e.mainView.onOpenFx(); }, EditorPage::Fx },
        { "FX page back", [&] { e.fxView.onBack(); }, EditorPage::Main },
        { "FX page LFO button", [&] { e.fxView.onOpenLfo(); }, EditorPage::Lfo },
        { "LFO page back", [&] { e.lfoView.onBack(); }, EditorPage::Fx },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ASSERT_TRUE (c.call != nullptr);
        c.call();
        EXPECT_EQ (e.page, c.expected);
    }
}

TEST_F (EditorCallbacks, TheDeepPageReturnsToThePageThatOpenedIt)
{
    auto& e = *editor;
    // A bypass of 0 switches an engine on. The refresh then brings the editor's copy of the engine
    // states up to date, because the deep page takes its switch from there.
    e.context.setParameterValueWithGesture (ids::reverseBypass, 0.0f);
    e.context.setParameterValueWithGesture (ids::grainBypass, 0.0f);
    e.refreshFromProcessor();

    struct Case { const char* name; std::function<void (int)> open; int engine; int deepPage; float switchOn; EditorPage back; };
    // Engine numbers and deep page numbers are not the same: engine 4 opens page 3 and engine 3
    // opens page 4, while engine 0 opens page 0. Passing the engine number straight through would
    // swap REVERSE and VINYL.
    const Case cases[] {
        { "main screen tile, REVERSE", [&] (int i) { e.mainView.onOpenEngine (i); }, 4, 3, 1.0f, EditorPage::Main },
        { "FX card EDIT, VINYL (bypassed)", [&] (int i) { e.fxView.onEditEngine (i); }, 3, 4, 0.0f, EditorPage::Fx },
        { "FX card EDIT, GRAIN", [&] (int i) { e.fxView.onEditEngine (i); }, 0, 0, 1.0f, EditorPage::Fx },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // The page to return to is also the page the case starts from, so deepReturnPage has to
        // follow the way in.
        e.setPage (c.back);
        c.open (c.engine);
        EXPECT_EQ (e.page, EditorPage::Deep);
        EXPECT_EQ (e.deepReturnPage, c.back);
        EXPECT_EQ (e.deepView.page, c.deepPage);
        EXPECT_EQ (e.deepView.enabledTarget[(size_t) c.deepPage], c.switchOn);
        // The blend is checked along with the target: the page has to open with its switch already
        // at rest, not sliding over from the engine shown before.
        EXPECT_EQ (e.deepView.enabledBlend[(size_t) c.deepPage], c.switchOn);
        e.deepView.onBack();
        EXPECT_EQ (e.page, c.back);
    }
}

TEST_F (EditorCallbacks, ATileHoveredForThreeSecondsShowsItsScope)
{
    auto& e = *editor;
    e.mainView.onEngineHover (2);
    EXPECT_EQ (e.scopes.hoveredEngine, 2);
    // Hovering a new tile starts its dwell at zero. The test then writes the dwell itself, so it
    // does not have to wait.
    EXPECT_EQ (e.scopes.hoverSeconds, 0.0f);

    struct Case { float dwell; int asked; bool shown; };
    // The limit of 3 seconds is inclusive: 2.9 shows nothing and 3.0 shows the scope. However long
    // the dwell, an engine other than the hovered one gets no scope.
    for (const Case c : { Case { 2.9f, 2, false }, Case { 3.0f, 2, true }, Case { 3.5f, 1, false },
                          Case { 5.0f, -1, false } })
    {
        SCOPED_TRACE (juce::String (c.dwell) + " s, engine " + juce::String (c.asked));
        e.scopes.hoverSeconds = c.dwell;
        EXPECT_EQ (e.mainView.isEngineScopeShown (c.asked), c.shown);
    }

    // Repeated hover calls for one tile must not restart its dwell, or the scope would not appear
    // while they keep arriving.
    e.scopes.hoverSeconds = 1.5f;
    e.mainView.onEngineHover (2);
    EXPECT_EQ (e.scopes.hoverSeconds, 1.5f) << "the same tile keeps its dwell";
    e.mainView.onEngineHover (5);
    EXPECT_EQ (e.scopes.hoveredEngine, 5);
    EXPECT_EQ (e.scopes.hoverSeconds, 0.0f) << "another tile starts again";
    // With nothing hovered, -1 equals the number asked for and the dwell is long enough, so
    // comparing these two alone would wrongly give true.
    e.scopes.hoveredEngine = -1;
    e.scopes.hoverSeconds = 10.0f;
    EXPECT_FALSE (e.mainView.isEngineScopeShown (-1));
}

TEST_F (EditorCallbacks, ShapeStepperWrapsAndMorphsTheCurve)
{
    auto& e = *editor;
    HostNotifications host;
    processor->addListener (&host);
    struct Case { int stored; int direction; int expected; };
    // There are eight shapes, 0 to 7. A stored value is first limited to that range and then
    // stepped with wrap-around: 12 counts as 7 and one step up gives 0, where wrapping 13 directly
    // would give 5. Likewise -4 counts as 0 and one step down gives 7.
    for (const Case c : { Case { 0, -1, 7 }, Case { 7, 1, 0 }, Case { 3, 1, 4 }, Case { 12, 1, 0 }, Case { -4, -1, 7 } })
    {
        SCOPED_TRACE (juce::String (c.stored) + " " + juce::String (c.direction));
        processor->loopShape = c.stored;
        EXPECT_EQ (e.mainView.getShapeIndex(), juce::jlimit (0, 7, c.stored));
        const int before = host.count;
        // A morphStart of -1 means that no morph is running, so resetting it shows whether this
        // step starts one.
        e.waveform.morphStart = -1.0;
        e.mainView.onShapeStep (c.direction);
        EXPECT_EQ (processor->loopShape.load(), c.expected);
        EXPECT_EQ (e.mainView.getShapeIndex(), c.expected);
        EXPECT_GE (e.waveform.morphStart, 0.0);
        EXPECT_EQ (e.waveform.morphTo, MorvelWaveform::shapes[(size_t) c.expected]);
        EXPECT_EQ (host.count, before + 1);
    }
    // The listener is a local object, so it has to be removed before it goes out of scope, or the
    // processor would keep a dangling pointer.
    processor->removeListener (&host);

    // The waveform's timer eases the handles to the shape over 0.26 s and hands them on.
    e.waveform.morphStart = -1.0;
    processor->loopShape = 0;
    e.mainView.onShapeStep (1);
    // The timer callback is called by hand. Twenty ticks have to finish the morph, which for 0.26
    // s comes to at least 13 ms a tick.
    for (int tick = 0; tick < 20; ++tick)
    {
        e.waveform.drivenExternally = true;
        e.waveform.timerCallback();
    }
    EXPECT_EQ (e.waveform.morphStart, -1.0);
    for (size_t i = 0; i < 4; ++i)
    {
        // A shape holds four handles, which go to points 1 to 4; point 0 is not part of it. The
        // comparison is exact, so the morph has to end on the target values themselves and not
        // merely close to them.
        EXPECT_EQ (e.waveform.points[i + 1], MorvelWaveform::shapes[1][i]);
        EXPECT_EQ (processor->envelopePoints[i + 1].x.load(), MorvelWaveform::shapes[1][i].x);
        EXPECT_EQ (processor->envelopePoints[i + 1].y.load(), MorvelWaveform::shapes[1][i].y);
    }
}

TEST_F (EditorCallbacks, RegionStepperWrapsWithinTheRegionsOfTheCapture)
{
    auto& e = *editor;
    HostNotifications host;
    processor->addListener (&host);

    struct Case
    {
        const char* name;
        bool frozen;
        int loopLength, captured; // beat = 1000 samples: at most 16000 samples of span
        int stored, direction;
        int expected;             // loopRegion after the step; 0: unchanged
        int regionCount;
    };
    // The region count is the span divided by the loop length, rounded down, where the span is the
    // smaller of the captured samples and 16 beats. So 9500 / 3000 gives 3, and 24000 captured
    // samples count as 16000, giving 4 and not 6. 16000 / 100 would be 160 but is capped at 64.
    // Without a loop or history the count is 1. Regions are numbered from 1, and a stored number
    // is limited to the count before the step: 9 of 4 becomes 4, then wraps to 1 going up.
    const Case cases[] {
        { "four regions, down from 1", true, 4000, 16000, 1, -1, 4, 4 },
        { "four regions, up from 4", true, 4000, 16000, 4, 1, 1, 4 },
        { "four regions, up from 2", true, 4000, 16000, 2, 1, 3, 4 },
        { "stored 9 of 4 steps from 4, up", true, 4000, 16000, 9, 1, 1, 4 },
        { "stored 9 of 4 steps from 4, down", true, 4000, 16000, 9, -1, 3, 4 },
        { "stored 0 counts as 1", true, 4000, 16000, 0, 1, 2, 4 },
        { "span limited to 16 beats", true, 4000, 24000, 4, 1, 1, 4 },
        { "history shorter than 16 beats", true, 3000, 9500, 3, 1, 1, 3 },
        { "loop fills the whole span", true, 16000, 16000, 1, 1, 0, 1 },
        { "no loop", false, 4000, 16000, 2, 1, 0, 1 },
        { "no history", true, 4000, 0, 2, 1, 0, 1 },
        { "at most 64 regions", true, 100, 16000, 64, 1, 1, 64 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        fakeLoop (c.frozen, c.loopLength, c.captured);
        processor->loopRegion = c.stored;
        // A fine offset is stored together with the region it applies to. It starts at 0.75 beats
        // so that both clearing it and leaving it alone can be seen.
        processor->regionFineOffset = { 0.75f, c.stored };
        const int before = host.count;

        EXPECT_EQ (e.mainView.getRegionCount(), c.regionCount);
        e.mainView.onRegionStep (c.direction);

        // With a single region there is nowhere to step to. The stored region stays as it was,
        // even when it is out of range, the fine offset survives and the host hears nothing.
        if (c.expected == 0)
        {
            EXPECT_EQ (processor->loopRegion.load(), c.stored);
            EXPECT_EQ (processor->regionFineOffset.load().beats, 0.75f);
            EXPECT_EQ (host.count, before);
        }
        else
        {
            EXPECT_EQ (processor->loopRegion.load(), c.expected);
            // Region and offset are stored as one value. After a step it must name the new region
            // with no offset, or the shift made for the old region would carry over.
            const auto fine = processor->regionFineOffset.load();
            EXPECT_EQ (fine.beats, 0.0f);
            EXPECT_EQ (fine.region, c.expected);
            EXPECT_EQ (host.count, before + 1);
        }
    }
    processor->removeListener (&host);

    // The last case left loopRegion at 1, so a 5 can only come from the region the engine reports
    // as active.
    processor->loopEngine.activeRegion = 5;
    EXPECT_EQ (e.mainView.getCurrentRegion(), 5);
    fakeLoop (false, 0, 0);
}

TEST_F (EditorCallbacks, TheStripReadsTheLoopEngineAndTheHostPosition)
{
    auto& e = *editor;
    auto& loop = processor->loopEngine;
    // Both states are tried, so a callback that returns a constant fails. Both views take hasLoop
    // from the engine's frozen flag.
    for (const bool on : { true, false })
    {
        SCOPED_TRACE (on);
        loop.frozen = on;
        loop.capturePending = on;
        loop.loopActive = on;
        EXPECT_EQ (e.chassis.hasLoop(), on);
        EXPECT_EQ (e.mainView.hasLoop(), on);
        EXPECT_EQ (e.chassis.isCapturePending(), on);
        EXPECT_EQ (e.chassis.isLoopActive(), on);
    }
    // The position stays at 12.5 while the host is stopped, so -1 has to come from the playing
    // flag and not from a missing position.
    processor->hostPpq = 12.5;
    processor->hostPlaying = false;
    EXPECT_EQ (e.chassis.getHostPosition(), -1.0);
    processor->hostPlaying = true;
    EXPECT_EQ (e.chassis.getHostPosition(), 12.5);
    processor->hostPlaying = false;
}

TEST_F (EditorCallbacks, ValueReadoutIsHeldUntilTheStripReleasesIt)
{
    auto& e = *editor;
    morvel::test::OffscreenHost host (e);
    // Repaints recorded up to here are dropped, so that the rectangle below comes from the
    // read-out alone.
    host.clear();
    // The timer is stopped first so that the later check proves the callback started it.
    e.mainView.stopTimer();
    e.chassis.onValuePopup ("LOOP VOL", 42);
    EXPECT_EQ (host.repaintedUnion(), juce::Rectangle<int> (0, 99, 1000, 24)) << "the upper strip only";
    EXPECT_EQ (e.mainView.popupLabel, "LOOP VOL");
    EXPECT_EQ (e.mainView.popupValue, "42");
    EXPECT_EQ (e.mainView.popupAlpha, 1.0f);
    EXPECT_EQ (e.mainView.popupAge, 0.0f);
    EXPECT_TRUE (e.mainView.popupHeld);
    EXPECT_TRUE (e.mainView.isTimerRunning());

    // Some age is set so that its reset shows. Releasing starts the age again from zero, which
    // lets the read-out stay for its full time after the release; the label is kept meanwhile.
    e.mainView.popupAge = 0.3f;
    e.chassis.onValuePopupEnd();
    EXPECT_FALSE (e.mainView.popupHeld);
    EXPECT_EQ (e.mainView.popupAge, 0.0f);
    EXPECT_EQ (e.mainView.popupLabel, "LOOP VOL");
}

TEST_F (EditorCallbacks, MixKnobRepaintsOnlyTheShownPagesMixReadout)
{
    auto& e = *editor;
    morvel::test::OffscreenHost host (e);
    // JUCE does not repaint a component that is not showing, so a hidden editor would pass the
    // cases that expect nothing without testing them.
    ASSERT_TRUE (e.isShowing());

    struct Case { EditorPage page; int knob; juce::Rectangle<int> expected; };
    // Both pages place the read-out at the same spot. Growing 746, 334, 137, 15 by 2 on all sides
    // gives 744, 332, 141, 19.
    const Case cases[] {
        { EditorPage::Fx, 2, { 744, 332, 141, 19 } },      // the FX page's read-out, grown by 2
        { EditorPage::Presets, 2, { 746, 334, 137, 15 } }, // the preset page's, not grown
        { EditorPage::Fx, 0, {} },                         // other knobs repaint nothing
        { EditorPage::Presets, 1, {} },
        { EditorPage::Main, 2, {} },                       // both pages hidden
        { EditorPage::Deep, 2, {} },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String ((int) c.page) + " knob " + juce::String (c.knob));
        e.setPage (c.page);
        // Changing the page repaints too, so the record is cleared after setPage.
        host.clear();
        e.chassis.onKnobChanged (c.knob);
        EXPECT_EQ (host.repaintedUnion(), c.expected);
        // The union alone would not reveal the same area being repainted twice.
        EXPECT_LE (host.repaints().size(), 1);
    }
}

TEST_F (EditorCallbacks, StateChangesRefreshTheContextAndNotifyTheHost)
{
    auto& e = *editor;
    auto* bypass = processor->parameters.getParameter (ids::spaceBypass);
    bypass->beginChangeGesture();
    bypass->setValueNotifyingHost (0.0f);
    bypass->endChangeGesture();
    // The parameter change has queued an update of the editor. Cancelling it leaves the context
    // out of date, as the next check confirms, so the refresh that follows can only come from
    // onStateChanged.
    e.cancelPendingUpdate();
    EXPECT_FALSE (e.context.engineEnabled[2]);
    e.context.onStateChanged();
    EXPECT_TRUE (e.context.engineEnabled[2]);
    // The scopes hold their own copy of the engine states, which has to be renewed in the same
    // refresh.
    EXPECT_TRUE (e.scopes.engineEnabledCopy[2]);

    HostNotifications host;
    processor->addListener (&host);
    e.context.notifyHost();
    processor->removeListener (&host);
    EXPECT_EQ (host.count, 1);
}

TEST_F (EditorCallbacks, LfoButtonIsLitOnlyForALinkedLfoWithDepth)
{
    auto& e = *editor;
    struct Case { const char* name; int lfo; int engine; const char* label; float depth; bool active; };
    // The button needs an engine number, a label and a depth above 0, all on one LFO. The unlit
    // cases leave out at least one of these; the last one shows that the third LFO can light it
    // too.
    const Case cases[] {
        { "none linked", 0, -1, "", 0.0f, false },
        { "linked, depth 0", 1, 0, "SIZE", 0.0f, false },
        { "linked, depth above 0", 1, 0, "SIZE", 0.4f, true },
        { "depth without a target", 2, -1, "", 0.7f, false },
        { "engine without a label", 2, 3, "", 0.7f, false },
        { "third LFO linked", 2, 5, "DRIVE", 0.7f, true },
    };
    const char* depthIds[] { ids::lfo1Depth, ids::lfo2Depth, ids::lfo3Depth };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // All three LFOs are cleared first, because one left over from an earlier case could keep
        // the button lit.
        for (size_t n = 0; n < 3; ++n)
        {
            processor->clearLfoTarget ((int) n);
            e.context.setParameterValueWithGesture (depthIds[n], 0.0f);
        }
        processor->setLfoTarget (c.lfo, c.engine, c.label);
        e.context.setParameterValueWithGesture (depthIds[c.lfo], c.depth);
        EXPECT_EQ (e.fxView.isLfoActive(), c.active);
    }
}

TEST_F (EditorCallbacks, ParameterWritesSnapToTheRangeAndGestureOnlyWhenAsked)
{
    auto& ctx = editor->context;
    struct Case { const char* id; float written; float stored; bool gesture; };
    // Values are rounded to the parameter's step and held in its range: 3.4 becomes 3, -30 stops
    // at -12, and 12.6 ends at 12 where rounding alone would give 13.
    const Case cases[] {
        { ids::freezePitch, 3.4f, 3.0f, true },
        { ids::freezePitch, -30.0f, -12.0f, false },
        { ids::mix, 0.25f, 0.25f, true },
        { ids::freezeLength, 6.0f, 6.0f, true },
        { ids::fxPitch, 12.6f, 12.0f, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.id) + " " + juce::String (c.written));
        // The spy's counts run on through the cases, so the checks compare them with the values
        // from before the write.
        const int begins = spy->gestureBegins (c.id);
        const int writes = spy->writes (c.id);
        if (c.gesture)
        {
            ctx.setParameterValueWithGesture (c.id, c.written);
        }
        else
        {
            // This write comes without a gesture, so it is made under an allowance from the spy
            // that ends with this branch.
            morvel::test::HostSpy::Allowance allowed (*spy);
            ctx.setParameterValue (c.id, c.written);
        }
        EXPECT_FLOAT_EQ (plain (c.id), c.stored);
        EXPECT_EQ (spy->gestureBegins (c.id), begins + (c.gesture ? 1 : 0));
        // Equal counts mean that no gesture is left open.
        EXPECT_EQ (spy->gestureEnds (c.id), spy->gestureBegins (c.id));
        EXPECT_EQ (spy->writes (c.id), writes + 1);
    }

    // Unknown ids and a context without parameters write nothing.
    ctx.setParameterValueWithGesture ("no_such_id", 1.0f);
    ctx.setParameterValue ("no_such_id", 1.0f);
    EditorContext empty;
    empty.setParameterValueWithGesture (ids::mix, 0.5f);
    empty.setParameterValue (ids::mix, 0.5f);
    // 0.25 is left from the third case. A context that reached the parameters after all would have
    // put 0.5 here.
    EXPECT_FLOAT_EQ (plain (ids::mix), 0.25f);
}

TEST_F (EditorCallbacks, PresetCallbacksReadTheProcessorsList)
{
    const auto user = presetRoot.getChildFile ("User");
    for (const auto* name : { "ALPHA", "BETA" })
        ASSERT_TRUE (user.getChildFile (juce::String (name) + ".quirnpreset")
                         .replaceWithText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<MORVEL_PRESET name=\"" + juce::String (name)
                                           + "\" boostV=\"1\" mixV=\"1\" echoV=\"1\">\n  <PARAMS mix=\"0.5\"/>\n</MORVEL_PRESET>\n"));
    // The generation is noted before the rescan, so the later comparison shows that the new files
    // moved it on.
    const int generation = processor->presetListVersion.load();
    ASSERT_TRUE (processor->rescanPresetsIfChanged());
    auto& ctx = editor->context;

    const int count = ctx.presetCount();
    ASSERT_EQ (count, (int) processor->presets.size());
    const int alpha = processor->findPresetByKey ("ALPHA");
    ASSERT_GE (alpha, 0);
    EXPECT_EQ (ctx.presetName (alpha), "ALPHA");
    // The index -1 stands for the initial state, and the first index past the end gives an empty
    // name instead of reading outside the list.
    EXPECT_EQ (ctx.presetName (-1), "INIT");
    EXPECT_EQ (ctx.presetName (count), "");
    EXPECT_GT (ctx.presetListGeneration(), generation);

    ctx.setFavourite (alpha, true);
    {
        // The list is shared, so it is read under its lock. A SpinLock is not re-entrant; the
        // braces release it before the next setFavourite.
        const juce::SpinLock::ScopedLockType lock (*ctx.favouritesLock);
        EXPECT_TRUE (ctx.favourites->operator[] (alpha));
    }
    ctx.setFavourite (alpha, false);
    {
        const juce::SpinLock::ScopedLockType lock (*ctx.favouritesLock);
        EXPECT_FALSE (ctx.favourites->operator[] (alpha));
    }

    // A load hands the preset's tree to the processor, which applies it in the silence of
    // its fade; out-of-range loads are ignored.
    {
        morvel::test::HostSpy::Allowance applying (*spy);
        // In JUCE prepareToPlay does not store the rate and block size by itself, so they are set
        // first, as a host wrapper would do.
        processor->setRateAndBufferSizeDetails (48000.0, 512);
        processor->prepareToPlay (48000.0, 512);
        // If the mix were 0.5 already, the check after the load would pass without any preset
        // being applied.
        ASSERT_NE (plain (ids::mix), 0.5f);
        ctx.loadPreset (count);
        ctx.loadPreset (-1);
        ctx.loadPreset (alpha);
        juce::AudioBuffer<float> block (2, 512);
        juce::MidiBuffer midi;
        // Processing runs the fade, and the two calls after it let pending message-thread work
        // happen. The loop ends as soon as the mix arrives and gives up after 40 blocks, about
        // 0.43 s.
        for (int b = 0; b < 40 && plain (ids::mix) != 0.5f; ++b)
        {
            block.clear();
            processor->processBlock (block, midi);
            processor->handleUpdateNowIfNeeded();
            morvel::test::pumpMessages (2);
        }
        EXPECT_EQ (plain (ids::mix), 0.5f) << "the preset's mix";
        processor->releaseResources();
    }
    ctx.loadPreset (count);
    ctx.loadPreset (-1);
    EXPECT_EQ (plain (ids::mix), 0.5f);

    // The shuffled order is valid only for this list.
    struct Case { const char* name; std::vector<int> order; int generationOffset; bool valid; };
    std::vector<int> all ((size_t) count);
    std::iota (all.begin(), all.end(), 0);
    // A cached order counts only if it has one entry for each preset and was built for the current
    // generation. The older order has the right length and the short one the right generation, so
    // both conditions are tested separately.
    const Case cases[] {
        { "empty", {}, 0, false },
        { "a permutation of this list", all, 0, true },
        { "built for an older list", all, -1, false },
        { "one entry short", std::vector<int> (all.begin(), all.end() - 1), 0, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ctx.presetOrderCache = c.order;
        ctx.presetOrderGeneration = ctx.presetListGeneration() + c.generationOffset;
        EXPECT_EQ (ctx.isPresetOrderCacheValid(), c.valid);
    }
    // A context without callbacks cannot tell the size or generation of a list, so even a filled
    // order must be refused.
    EditorContext unset;
    unset.presetOrderCache = all;
    EXPECT_FALSE (unset.isPresetOrderCacheValid()) << "no list callbacks";
}
} // namespace
