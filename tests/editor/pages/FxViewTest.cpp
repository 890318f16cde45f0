/*
 * Tests the effect chain page on two levels: its static functions for slots, orders and text
 * without an editor, and the live page under simulated mouse events and hand-run ticks. A drag
 * turns the pointer position into the nearest slot and that into a new order in the processor,
 * while a listener and a gesture spy record what the host is told. Painting fills the rectangles
 * that clicks are tested against, so the page is painted before the first press and again after a
 * re-order. Slots 0 to 2 form the upper row and 3 to 5 the lower one.
 */
#include "editor/pages/FxViewGeometry.h"
#include "processor/Parameters.h"
#include "tests/editor/support/EditorFixture.h"
#include "tests/editor/support/Screenshots.h"

#include <cmath>

namespace
{
using morvel::test::EditorFixture;
using morvel::test::makeMouseEvent;
using Order = MorvelFxView::Order;
namespace ids = morvel::ids;

// Indexed by slot with the engine as the value: { 1, 2, 0, 3, 4, 5 } puts engine 0 into slot 2.
constexpr Order chainStart { 0, 1, 2, 3, 4, 5 };

juce::Point<float> slotCentre (int slot)
{
    return MorvelFxView::slotBounds (slot).getCentre();
}

// The expected orders come from taking the engine out and putting it back at the slot: DRIVE (5)
// at slot 1 turns { 0, 1, 2, 3, 4 } into { 0, 5, 1, 2, 3, 4 }.
TEST (FxChainOrder, ACardGoesToTheNearestSlotAndTheOthersKeepTheirOrder)
{
    struct Case
    {
        const char* what;
        Order order;
        int engine;
        juce::Point<float> centre;
        Order expected;
    };
    // Midpoint of two slot centres, where both are equally near and the lower slot is expected.
    // The 0.01 added in one case is enough to tip the choice from slot 3 to slot 4.
    const auto between = [] (int a, int b) { return (slotCentre (a) + slotCentre (b)) * 0.5f; };
    // Comparisons with a NaN distance are false, so no slot can win by being nearer and slot 0 is
    // expected. Engine 2 already stands there in that case, which is why its order comes back
    // unchanged.
    const float nan = std::nanf ("");
    const Case cases[] = {
        { "GRAIN dragged onto slot 2", chainStart, 0, slotCentre (2), { 1, 2, 0, 3, 4, 5 } },
        { "DRIVE dragged onto slot 0", chainStart, 5, slotCentre (0), { 5, 0, 1, 2, 3, 4 } },
        // Slots one above the other share their x, so their midpoint is an exact tie.
        { "a tie between slots 1 and 4 goes to 1", chainStart, 5, between (1, 4), { 0, 5, 1, 2, 3, 4 } },
        { "a tie between slots 2 and 5 goes to 2", chainStart, 0, between (2, 5), { 1, 2, 0, 3, 4, 5 } },
        { "just past the middle goes on", chainStart, 0, between (3, 4) + juce::Point<float> (0.01f, 0.0f),
          { 1, 2, 3, 4, 0, 5 } },
        { "its own slot changes nothing", { 4, 2, 0, 1, 5, 3 }, 0, slotCentre (2), { 4, 2, 0, 1, 5, 3 } },
        { "a little off its own slot changes nothing", { 4, 2, 0, 1, 5, 3 }, 0, slotCentre (2) + juce::Point<float> (80.0f, 20.0f),
          { 4, 2, 0, 1, 5, 3 } },
        { "far outside goes to slot 0", chainStart, 3, { 1.0e6f, -1.0e6f }, { 3, 0, 1, 2, 4, 5 } },
        { "a centre that is not a number goes to slot 0", { 2, 1, 0, 3, 4, 5 }, 2, { nan, nan }, { 2, 1, 0, 3, 4, 5 } },
        { "an order with a repeated engine comes out whole", { 0, 0, 1, 2, 3, 4 }, 5, slotCentre (1), { 0, 5, 1, 2, 3, 4 } },
    };
    // The repeated-engine case starts with 0 twice and without 5. The second 0 has to go when 5
    // comes in, so that six different engines are left.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        EXPECT_EQ (MorvelFxView::withEngineAtSlot (c.order, c.engine, MorvelFxView::nearestSlot (c.centre)), c.expected);
    }

    for (int slot = 0; slot < 6; ++slot)
        EXPECT_EQ (MorvelFxView::nearestSlot (slotCentre (slot)), slot);
}

TEST (FxChainOrder, SlotBoundsAreTheCardsAtRest)
{
    // The literals are artwork units, scaled to design units. Columns start at 983, 1620 and 2257,
    // 637 apart, and the rows at 391 and 685.
    EXPECT_EQ (MorvelFxView::slotBounds (0), juce::Rectangle<float> (983.0f, 391.0f, 543.0f, 151.0f) * morvel::kDesignScale);
    EXPECT_EQ (MorvelFxView::slotBounds (4), juce::Rectangle<float> (1620.0f, 685.0f, 543.0f, 151.0f) * morvel::kDesignScale);
    // Slots outside 0 to 5 are clamped to the nearest end, so -3 gives slot 0 and 9 gives slot 5.
    EXPECT_EQ (MorvelFxView::slotBounds (-3), MorvelFxView::slotBounds (0));
    EXPECT_EQ (MorvelFxView::slotBounds (9), MorvelFxView::slotBounds (5));
    // The tour's spot for the first card.
    EXPECT_NEAR (MorvelFxView::slotBounds (0).getCentreX(), 416.08624f, 1.0e-3f);
    EXPECT_NEAR (MorvelFxView::slotBounds (1).getCentreY(), 154.72636f, 1.0e-3f);
}

TEST (FxChainOrder, PitchValueText)
{
    struct Case
    {
        float knob;
        const char* text;
    };
    // The knob's 0 to 1 covers 24 semitones around 0: 19/24 is 19 - 12 = +7. Half a semitone
    // rounds away from zero on both sides, 2.0 is held at the upper end, and zero carries no sign.
    for (const Case c : { Case { 0.5f, "0" }, { 1.0f, "+12" }, { 0.0f, "-12" }, { 19.0f / 24.0f, "+7" },
                          { 0.5f + 0.5f / 24.0f, "+1" }, { 0.5f - 0.5f / 24.0f, "-1" }, { 2.0f, "+12" } })
    {
        SCOPED_TRACE (c.knob);
        EXPECT_EQ (MorvelFxView::pitchValueText (c.knob), c.text);
    }
}

// The editor on its effect-chain page, painted once so the page holds its hit rectangles.
class FxPage : public EditorFixture
{
protected:
    void SetUp() override
    {
        EditorFixture::SetUp();
        // Registered before the editor opens, so a notification caused by opening would show in
        // the counts, which the drag tests expect to start at 0.
        processor->addListener (&notifications);
        openEditor().setPage (EditorPage::Fx);
        mouse.emplace (editor->fxView);
        paintPage();
    }

    void TearDown() override
    {
        // The processor keeps just a pointer to the listener, so it is taken off before the base
        // fixture takes down what it set up.
        processor->removeListener (&notifications);
        EditorFixture::TearDown();
    }

    MorvelFxView& fx() { return editor->fxView; }
    void paintPage() { morvel::test::renderComponent (*editor); }
    void tick (int n = 1)
    {
        for (int i = 0; i < n; ++i)
            fx().timerCallback();
    }

    Order processorOrder() const
    {
        Order order {};
        // The six entries are loaded one by one, so this is no snapshot while another thread
        // writes. Here it is exact, because the tests read between their own steps.
        for (size_t i = 0; i < 6; ++i)
            order[i] = processor->fxOrder[i].load();
        return order;
    }

    float plain (const char* id) const { return processor->parameters.getRawParameterValue (id)->load(); }

    // Takes the value in the parameter's own units, such as semitones, and converts it, since
    // setValueNotifyingHost expects 0 to 1. The allowance covers the write because no gesture
    // surrounds it.
    void setPlain (const char* id, float value)
    {
        const morvel::test::HostSpy::Allowance setUp (*spy);
        auto* p = processor->parameters.getParameter (id);
        p->setValueNotifyingHost (p->convertTo0to1 (value));
    }

    // The grip of engine's card, wherever the card is.
    juce::Point<float> handleOf (int engine) const { return editor->fxView.handleBounds[(size_t) engine].getCentre(); }

    morvel::test::HostNotifications notifications;
    // Optional because the driver is bound to the page, which can be reached only after the editor
    // has been opened.
    std::optional<morvel::test::MouseDriver> mouse;
};

TEST_F (FxPage, ACardDragReordersTheChainWhileHeldAndTellsTheHostOnceAtRelease)
{
    // Read once before the press. The later positions are offsets from this point, so they do not
    // depend on where the grip goes while its card is dragged.
    const auto grip = handleOf (0);
    mouse->press (grip);
    EXPECT_EQ (fx().dragEngine, 0);

    // Halfway to slot 1 nothing changes yet; over slot 2 the three cards move at once.
    mouse->drag (grip + (slotCentre (1) - slotCentre (0)) * 0.4f);
    // At 0.4 of the way the card is still nearer to slot 0 than to slot 1.
    EXPECT_EQ (processorOrder(), chainStart);
    mouse->drag (grip + (slotCentre (2) - slotCentre (0)));
    EXPECT_EQ (processorOrder(), (Order { 1, 2, 0, 3, 4, 5 })) << "the processor runs the new order during the drag";
    EXPECT_EQ (notifications.count, 0) << "the host is not told during the drag";

    // The other cards glide to their new slots while the dragged one follows the pointer.
    tick (40);
    // Shifts are indexed by engine and measured from the slot with the engine's own number: card 1
    // rests at 983 instead of 1620, so -637 before scaling. The exact comparison requires the
    // glide to land on its target, not just come close.
    EXPECT_EQ (fx().cardShiftX[1], (983.0f - 1620.0f) * morvel::kDesignScale);
    EXPECT_EQ (fx().cardShiftX[2], (1620.0f - 2257.0f) * morvel::kDesignScale);

    // The small offset keeps slot 2 the nearest, so the order stays, but it leaves the card beside
    // its slot. Without it the glide after the release would have no distance to cover.
    mouse->drag (grip + (slotCentre (2) - slotCentre (0)) + juce::Point<float> (5.0f, 4.0f));
    mouse->release (grip + (slotCentre (2) - slotCentre (0)) + juce::Point<float> (5.0f, 4.0f));
    EXPECT_EQ (fx().dragEngine, -1);
    EXPECT_EQ (notifications.count, 1);

    // The dropped card glides from where it was let go into its slot.
    const float target = (2257.0f - 983.0f) * morvel::kDesignScale;
    EXPECT_NE (fx().cardShiftX[0], target);
    tick (40);
    EXPECT_EQ (fx().cardShiftX[0], target);
    EXPECT_EQ (fx().cardShiftY[0], 0.0f);
    EXPECT_EQ (notifications.count, 1);
    EXPECT_EQ (spy->writesOutsideGesture(), juce::StringArray());
}

// What counts for the host is the order at the release against the order at the press. The chain
// changes twice during this drag, yet the net change is none, so no notification may follow.
TEST_F (FxPage, ADragOutAndBackLeavesTheOrderAndTellsTheHostNothing)
{
    const auto grip = handleOf (4);
    mouse->press (grip);
    mouse->drag (grip + (slotCentre (0) - slotCentre (4)));
    EXPECT_EQ (processorOrder(), (Order { 4, 0, 1, 2, 3, 5 }));
    // A few units off the starting point is still nearest to slot 4, which puts the engine back
    // where it began.
    mouse->drag (grip + juce::Point<float> (4.0f, -3.0f));
    EXPECT_EQ (processorOrder(), chainStart);
    mouse->release (grip + juce::Point<float> (4.0f, -3.0f));
    EXPECT_EQ (notifications.count, 0);
    EXPECT_EQ (processorOrder(), chainStart);

    // A press on a grip without moving is no click either: the engine's page does not open.
    mouse->click (grip);
    EXPECT_EQ (editor->page, EditorPage::Fx);
    EXPECT_EQ (notifications.count, 0);
}

TEST_F (FxPage, HidingThePageMidDragEndsTheDragAndTellsTheHost)
{
    const auto grip = handleOf (2);
    mouse->press (grip);
    mouse->drag (grip + (slotCentre (3) - slotCentre (2)));
    ASSERT_EQ (processorOrder(), (Order { 0, 1, 3, 2, 4, 5 }));

    // No release has come yet: hiding the page has to finish the drag itself, including the
    // notification that a release would have sent.
    editor->setPage (EditorPage::Main);
    EXPECT_EQ (fx().dragEngine, -1);
    EXPECT_EQ (notifications.count, 1) << "the order changed, so the host hears of it";

    // The release that follows, over a card, is neither a second notification nor a click.
    mouse->release (grip + (slotCentre (3) - slotCentre (2)));
    EXPECT_EQ (notifications.count, 1);
    EXPECT_EQ (editor->page, EditorPage::Main);

    // Back on the page the cards stand in their slots at once.
    editor->setPage (EditorPage::Fx);
    // No tick has run since the page came back, so these are set directly and not reached by a
    // glide. Engine 2 now sits in slot 3: 1274 to the left of its home and 294 below it, before
    // scaling.
    EXPECT_EQ (fx().cardShiftX[2], (983.0f - 2257.0f) * morvel::kDesignScale);
    EXPECT_EQ (fx().cardShiftY[2], (685.0f - 391.0f) * morvel::kDesignScale);
}

// Renders the same input three times: through the processor the page re-ordered, through a fresh
// one with that order stored directly, and through a fresh one in the starting order. The first
// must match the second and differ from the third.
TEST_F (FxPage, ACardDragChangesTheOrderTheProcessorAppliesToAudio)
{
    // ECHO and DRIVE are on; DRIVE's shaper does not commute with the echo, so their order shows.
    const std::vector<std::pair<const char*, float>> settings {
        { ids::echoBypass, 0.0f }, { ids::driveBypass, 0.0f }, { ids::echoMix, 0.6f },   { ids::echoFeedback, 0.5f },
        { ids::driveMix, 1.0f },   { ids::driveDrive, 1.0f },  { ids::mix, 1.0f },       { ids::driveBoost, 0.8f },
    };
    const auto render = [&settings] (MorvelAudioProcessor& p, const Order& order, const morvel::test::HostSpy* spied)
    {
        for (const auto& [id, value] : settings)
        {
            auto* param = p.parameters.getParameter (id);
            param->setValueNotifyingHost (param->convertTo0to1 (value));
        }
        // With a spy passed in, the order argument is not applied: that processor has to run
        // whatever order the drag left in it.
        if (spied == nullptr)
            for (size_t i = 0; i < 6; ++i)
                p.fxOrder[i].store (order[i]);
        // prepareToPlay receives the rate and block size but does not store them in the base
        // class. This call does, so getSampleRate() and getBlockSize() agree with it.
        p.setRateAndBufferSizeDetails (48000.0, 512);
        p.prepareToPlay (48000.0, 512);
        // Not cleared, because the 48 copies of 512 samples below overwrite it completely.
        juce::AudioBuffer<float> out (2, 48 * 512);
        juce::AudioBuffer<float> block (2, 512);
        juce::MidiBuffer midi;
        // The first 8 blocks hold a sine of about 382 Hz whose phase runs on across block borders.
        // The 40 silent blocks after them leave room for the echo's tail. The block is refilled
        // each time because processBlock works in place.
        for (int b = 0; b < 48; ++b)
        {
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < 512; ++i)
                    block.setSample (ch, i, 0.5f * std::sin (0.05f * (float) (b * 512 + i)) * (b < 8 ? 1.0f : 0.0f));
            p.processBlock (block, midi);
            for (int ch = 0; ch < 2; ++ch)
                out.copyFrom (ch, b * 512, block, ch, 0, 512);
        }
        p.releaseResources();
        return out;
    };

    // DRIVE's card dragged to the front of the chain.
    const auto grip = handleOf (5);
    mouse->press (grip);
    mouse->drag (grip + (slotCentre (0) - slotCentre (5)));
    mouse->release (grip + (slotCentre (0) - slotCentre (5)));
    const Order dragged { 5, 0, 1, 2, 3, 4 };
    // Stops here if the drag failed, since the audio comparison would then say nothing about the
    // page.
    ASSERT_EQ (processorOrder(), dragged);

    juce::AudioBuffer<float> viaPage;
    {
        const morvel::test::HostSpy::Allowance setUp (*spy);
        viaPage = render (*processor, dragged, spy.get());
    }
    // Two separate processors, so no echo tail or filter state passes from one render into the
    // other.
    MorvelAudioProcessor driveFirst, echoFirst;
    const auto expected = render (driveFirst, dragged, nullptr);
    const auto original = render (echoFirst, chainStart, nullptr);

    float toExpected = 0.0f, toOriginal = 0.0f, level = 0.0f;
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < viaPage.getNumSamples(); ++i)
        {
            toExpected = std::max (toExpected, std::abs (viaPage.getSample (ch, i) - expected.getSample (ch, i)));
            toOriginal = std::max (toOriginal, std::abs (viaPage.getSample (ch, i) - original.getSample (ch, i)));
            level = std::max (level, std::abs (viaPage.getSample (ch, i)));
        }
    // Guards the comparison below: two silent renders would also agree to within 1.0e-6.
    EXPECT_GT (level, 0.05f);
    EXPECT_LT (toExpected, 1.0e-6f) << "the page's order is the order the audio ran in";
    EXPECT_GT (toOriginal, 0.01f) << "and it sounds different from the order before the drag";
}

TEST_F (FxPage, PitchKnobDragsMoveInWholeSemitonesWithinAnOctave)
{
    const auto knob = juce::Rectangle<float> (1776.0f, 965.0f, 130.0f, 130.0f) * morvel::kDesignScale;
    struct Case
    {
        float up; // design units
        float semitones;
    };
    // Each drag starts from 0 semitones. 100 units up reach +12 and 300 give no more, while 1 unit
    // is too little for the next semitone and leaves 0.
    for (const Case c : { Case { 9.0f, 1.0f }, { 100.0f, 12.0f }, { -100.0f, -12.0f }, { 300.0f, 12.0f }, { 1.0f, 0.0f } })
    {
        SCOPED_TRACE (c.up);
        setPlain (ids::fxPitch, 0.0f);
        tick();
        // The tick before lets the page take up the value just set. The reset then drops that
        // write from the spy, so the counts below belong to the drag alone.
        spy->reset();

        const auto start = knob.getCentre();
        mouse->press (start);
        EXPECT_TRUE (spy->isGestureOpen (ids::fxPitch));
        // Two moves in one press, to show that a gesture spans the whole drag and is not opened
        // again for each move.
        mouse->drag (start - juce::Point<float> (0.0f, c.up * 0.5f));
        mouse->drag (start - juce::Point<float> (0.0f, c.up));
        mouse->release (start - juce::Point<float> (0.0f, c.up));

        EXPECT_EQ (plain (ids::fxPitch), c.semitones);
        EXPECT_EQ (spy->gestureBegins (ids::fxPitch), 1);
        EXPECT_EQ (spy->gestureEnds (ids::fxPitch), 1);
        EXPECT_FALSE (fx().pitchDragging);
    }

    // A press without movement writes nothing.
    spy->reset();
    mouse->click (knob.getCentre());
    EXPECT_EQ (spy->writes (ids::fxPitch), 0);
    // The gesture belongs to the press and the release, so it opens and closes even when nothing
    // is written between them.
    EXPECT_EQ (spy->gestureBegins (ids::fxPitch), 1);
    EXPECT_EQ (spy->gestureEnds (ids::fxPitch), 1);
}

TEST_F (FxPage, TheMixBarFollowsThePointerAcrossItsLength)
{
    const auto bar = juce::Rectangle<float> (2265.0f, 1006.0f, 377.0f, 48.0f) * morvel::kDesignScale;
    setPlain (ids::mix, 0.4f);
    tick();
    spy->reset();

    // The centre would stand for 0.5, so an unchanged 0.4 shows that the press does not make the
    // bar jump to the pointer.
    mouse->click (bar.getCentre());
    EXPECT_EQ (spy->writes (ids::mix), 0) << "a press without movement changes nothing";
    EXPECT_FLOAT_EQ (plain (ids::mix), 0.4f);

    struct Case
    {
        float x;
        float mix;
    };
    // The value is the pointer's distance from the left edge divided by the width: a quarter of
    // the way gives 0.25. Positions 30 units beyond either edge are held at 0 and 1.
    for (const Case c : { Case { bar.getX() - 30.0f, 0.0f }, { bar.getRight() + 30.0f, 1.0f },
                          { bar.getX() + bar.getWidth() * 0.25f, 0.25f } })
    {
        mouse->press (bar.getCentre());
        // 20 units below the centre is outside the bar, which is about 16 units high. A drag that
        // began on it goes on and takes its value from x alone.
        mouse->drag ({ c.x, bar.getCentreY() + 20.0f });
        mouse->release ({ c.x, bar.getCentreY() + 20.0f });
        EXPECT_NEAR (plain (ids::mix), c.mix, 1.0e-4f) << c.x;
    }
}

TEST_F (FxPage, TheSignalFlowSelectorStepsForwardOnItsRightHalfAndBackOnItsLeft)
{
    const auto selector = fx().flowBounds;
    const juce::Point<float> left (selector.getX() + 10.0f, selector.getCentreY());
    const juce::Point<float> right (selector.getRight() - 10.0f, selector.getCentreY());
    struct Case
    {
        juce::Point<float> at;
        float from, to;
    };
    // The three modes form a ring: forward from 2 leads to 0, and back from 0 leads to 2.
    for (const Case c : { Case { right, 0, 1 }, { right, 1, 2 }, { right, 2, 0 }, { left, 2, 1 }, { left, 1, 0 },
                          { left, 0, 2 } })
    {
        SCOPED_TRACE (testing::Message() << c.from << " -> " << c.to);
        setPlain (ids::pathMode, c.from);
        tick();
        spy->reset();
        mouse->click (c.at);
        EXPECT_EQ (plain (ids::pathMode), c.to);
        EXPECT_EQ (spy->gestureBegins (ids::pathMode), 1);
    }
}

TEST_F (FxPage, HeaderTogglesBypassAndCardBodiesOpenTheirEngine)
{
    const auto toggle = fx().toggleBounds[3].getCentre();
    ASSERT_FALSE (editor->context.engineEnabled[3]) << "engines start bypassed";
    mouse->click (toggle);
    // Bypass at 0 means that the engine runs, so the context's flag is the opposite of the
    // parameter.
    EXPECT_EQ (plain (ids::vinylBypass), 0.0f);
    EXPECT_TRUE (editor->context.engineEnabled[3]) << "the context is refreshed at once";
    mouse->click (toggle);
    EXPECT_EQ (plain (ids::vinylBypass), 1.0f);
    EXPECT_EQ (spy->gestureBegins (ids::vinylBypass), 2);

    // After a re-order the card in slot 0 is ECHO's: a click on it opens ECHO, whatever its slot.
    const auto grip = handleOf (1);
    mouse->press (grip);
    mouse->drag (grip + (slotCentre (0) - slotCentre (1)));
    mouse->release (grip + (slotCentre (0) - slotCentre (1)));
    tick (40);
    // The cards have settled in their new slots; this paint brings the clickable areas in line
    // with them before the next click.
    paintPage();
    mouse->click (slotCentre (0) + juce::Point<float> (20.0f, 0.0f));
    EXPECT_EQ (editor->page, EditorPage::Deep);
    // The page number is ECHO's engine index, 1, and not the slot that was clicked, 0.
    EXPECT_EQ (editor->deepView.page, 1);
    EXPECT_EQ (editor->deepReturnPage, EditorPage::Fx);
}

TEST_F (FxPage, RightButtonPressesDoNothing)
{
    const juce::Point<float> points[] = { handleOf (0), fx().flowBounds.getCentre(),
                                          (juce::Rectangle<float> (1776.0f, 965.0f, 130.0f, 130.0f) * morvel::kDesignScale).getCentre(),
                                          slotCentre (3) };
    for (const auto p : points)
    {
        mouse->press (p, juce::ModifierKeys::rightButtonModifier);
        // 120 units up is more than the 100 that bring the pitch knob to +12 with the left button,
        // so a drag that got through would show.
        mouse->drag (p + juce::Point<float> (0.0f, -120.0f));
        mouse->release (p + juce::Point<float> (0.0f, -120.0f));
    }
    EXPECT_EQ (processorOrder(), chainStart);
    EXPECT_EQ (editor->page, EditorPage::Fx);
    for (const char* id : { ids::pathMode, ids::fxPitch })
        EXPECT_EQ (spy->writes (id), 0) << id;
}

TEST_F (FxPage, HoversSettleAndARestingPageRepaintsOnlyItsScopes)
{
    morvel::test::OffscreenHost host (*editor);
    fx().mouseMove (makeMouseEvent (fx(), fx().goBackBounds.getCentre()));
    int ticks = 0;
    while (fx().goBackHover < 1.0f && ticks < 100)
    {
        tick();
        ++ticks;
    }
    EXPECT_EQ (fx().goBackHover, 1.0f);
    // Pins the speed of the fade as well as its end, so a change to the hover easing has to change
    // this number too.
    EXPECT_EQ (ticks, 27);

    fx().mouseExit (makeMouseEvent (fx(), { 500.0f, 600.0f }));
    tick (60);
    EXPECT_EQ (fx().goBackHover, 0.0f);

    // Cleared only after both hover fades have ended, as their repaints would otherwise be counted
    // against the resting page.
    host.clear();
    tick();
    const auto union_ = host.repaintedUnion();
    for (const auto& area : host.repaints())
    {
        bool isScope = false;
        for (int e = 0; e < 6; ++e)
        {
            const auto home = MorvelFxView::slotBounds (e);
            // An area passes as a scope if it is no larger than 57 by 55 and touches a card's slot
            // grown by 2. The order is untouched here, so the loop over slots covers the six
            // cards.
            isScope = isScope || (area.getWidth() <= 57 && area.getHeight() <= 55 && home.toNearestInt().expanded (2).intersects (area));
        }
        EXPECT_TRUE (isScope) << area.toString() << " is not a card scope";
    }
    // Without a single repaint the loop above would pass without having checked anything.
    EXPECT_FALSE (union_.isEmpty());
}

TEST_F (FxPage, TheCursorShowsWhatAPressThereWouldDo)
{
    const auto design = [] (float x, float y) { return juce::Point<float> (x, y) * morvel::kDesignScale; };
    struct Case
    {
        const char* what;
        juce::Point<float> at;
        juce::MouseCursor::StandardCursorType cursor;
    };
    const Case cases[] = {
        { "a card's grip", handleOf (3), juce::MouseCursor::DraggingHandCursor },
        { "the pitch knob", design (1841.0f, 1030.0f), juce::MouseCursor::UpDownResizeCursor },
        { "the mix bar", design (2400.0f, 1030.0f), juce::MouseCursor::LeftRightResizeCursor },
        { "a card's body", slotCentre (4), juce::MouseCursor::PointingHandCursor },
        { "the signal flow selector", fx().flowBounds.getCentre(), juce::MouseCursor::PointingHandCursor },
        { "GO BACK", fx().goBackBounds.getCentre(), juce::MouseCursor::PointingHandCursor },
        { "between the cards", design (1590.0f, 600.0f), juce::MouseCursor::NormalCursor },
    };
    // The cases run in sequence on one page, and the last one must lie off the cards for the check
    // after the loop. Its point is in the gaps: x 1590 between 1526 and 1620, y 600 between 542
    // and 685.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        fx().mouseMove (makeMouseEvent (fx(), c.at));
        EXPECT_EQ (fx().getMouseCursor(), juce::MouseCursor (c.cursor));
    }
    EXPECT_EQ (fx().cardHoverTarget[4], 0.0f) << "the last move left the cards";
}

TEST_F (FxPage, AnOrderChangedElsewhereFadesTheDiagramDotsOfTheTwoSlots)
{
    // Swaps two engines directly in the processor, past the page, which finds the difference at
    // its next tick.
    processor->fxOrder[0].store (1);
    processor->fxOrder[1].store (0);
    tick();
    EXPECT_EQ (fx().flowToEngine[0], 1);
    EXPECT_EQ (fx().flowFromEngine[0], 0);
    EXPECT_LT (fx().flowBlend[0], 1.0f);
    EXPECT_EQ (fx().flowBlend[2], 1.0f) << "untouched slots keep their colours";
    // Together with the first tick these make 41, one short of the full fade.
    tick (40);
    EXPECT_LT (fx().flowBlend[1], 1.0f);
    tick();
    EXPECT_EQ (fx().flowBlend[0], 1.0f) << "a fade completes after 42 ticks";
    EXPECT_EQ (fx().flowBlend[1], 1.0f);
}

TEST_F (FxPage, Screenshots)
{
    auto& e = *editor;
    {
        const morvel::test::HostSpy::Allowance setUp (*spy);
        for (const auto& [id, value] : std::initializer_list<std::pair<const char*, float>> {
                 { ids::grainBypass, 0.0f }, { ids::echoBypass, 0.0f }, { ids::reverseBypass, 0.0f },
                 { ids::driveBypass, 0.0f }, { ids::grainMix, 0.65f }, { ids::echoMix, 0.4f }, { ids::fxPitch, 7.0f },
                 { ids::mix, 0.8f }, { ids::fxHalftime, 1.0f } })
        {
            auto* p = processor->parameters.getParameter (id);
            p->setValueNotifyingHost (p->convertTo0to1 (value));
        }
    }
    e.refreshFromProcessor();
    tick (60);

    const char* modes[] = { "fx-chain-chain", "fx-chain-parallel", "fx-chain-spiral" };
    for (int mode = 0; mode < 3; ++mode)
    {
        setPlain (ids::pathMode, (float) mode);
        tick (60);
        const auto files = morvel::test::writeEditorScreenshots (e, modes[mode]);
        EXPECT_EQ (files.size(), 2);
    }

    // Mid-drag: ECHO's card held between slots 3 and 4, the other cards gliding, EDIT shown on
    // the hovered card.
    paintPage();
    fx().mouseMove (makeMouseEvent (fx(), slotCentre (5) + juce::Point<float> (20.0f, 0.0f)));
    const auto grip = handleOf (1);
    mouse->press (grip);
    // The held card is nearest to slot 3, so the order becomes { 0, 2, 3, 1, 4, 5 } and the cards
    // of engines 2 and 3 move up.
    mouse->drag (grip + (slotCentre (3) - slotCentre (1)) * 0.9f + juce::Point<float> (30.0f, 10.0f));
    // Six ticks catch those cards on their way; the drag tests allow 40 for a glide to end.
    tick (6);
    EXPECT_EQ (morvel::test::writeEditorScreenshots (e, "fx-chain-mid-drag").size(), 2);
    // Lets go of the card so that no drag is open when the fixture is torn down.
    mouse->release (grip + (slotCentre (3) - slotCentre (1)) * 0.9f + juce::Point<float> (30.0f, 10.0f));
}
} // namespace
