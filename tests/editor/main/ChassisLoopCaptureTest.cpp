#include "editor/MorvelAudioProcessorEditor.h"
#include "processor/MorvelAudioProcessor.h"
#include "processor/Parameters.h"
#include "tests/editor/support/EditorFixture.h"
#include "tests/editor/support/Screenshots.h"
#include "tests/processor/CoreTestRig.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace
{
namespace ids = morvel::ids;
using morvel::test::makeMouseEvent;

constexpr double sampleRate = 48000.0, bpm = 120.0;
constexpr int blockSize = 512;
constexpr double beatsPerBlock = blockSize * bpm / 60.0 / sampleRate;

// A real processor under a playing host transport that a test advances block by block, with
// its editor; the strip's animation is stepped once per block, as its timer would be.
class ChassisLoopCapture : public morvel::test::EditorFixture
{
protected:
    void SetUp() override
    {
        EditorFixture::SetUp();
        processor->setPlayHead (&head);
        processor->setRateAndBufferSizeDetails (sampleRate, blockSize);
        processor->prepareToPlay (sampleRate, blockSize);
        openEditor();
    }

    void TearDown() override
    {
        closeEditor();
        processor->releaseResources();
        processor->setPlayHead (nullptr);
        EditorFixture::TearDown();
    }

    MorvelChassisControls& strip() { return editor->chassis; }

    // One block of a 220 Hz tone at the current host position; the play head then moves on.
    void runBlock()
    {
        head.position = morvel::test::hostAt (bpm, ppq, true);
        juce::AudioBuffer<float> buffer (2, blockSize);
        for (int i = 0; i < blockSize; ++i)
        {
            const float v = 0.4f * (float) std::sin (juce::MathConstants<double>::twoPi * 220.0 * (double) (elapsed + i) / sampleRate);
            buffer.setSample (0, i, v);
            buffer.setSample (1, i, v);
        }
        juce::MidiBuffer midi;
        processor->processBlock (buffer, midi);
        elapsed += blockSize;
        ppq += beatsPerBlock;
        strip().advanceAnimation (blockSize / sampleRate);
    }

    // The main screen's own ticks, for pictures of the whole editor in the state reached.
    void tickMainScreen()
    {
        editor->waveform.drivenExternally = true;
        editor->waveform.timerCallback();
        editor->mainView.timerCallback();
    }

    void runUntil (double beats)
    {
        while (ppq < beats)
            runBlock();
    }

    morvel::test::FakePlayHead head;
    double ppq = 0.0;
    int64_t elapsed = 0;
};

TEST_F (ChassisLoopCapture, ALoopPressCapturesAtTheNextBarLineAndTheReelTurnsWithTheBar)
{
    runUntil (9.5); // history of two bars and a bit, in the middle of the third bar
    ASSERT_FALSE (processor->loopEngine.frozen.load());

    const auto button = MorvelChassisControls::loopButtonBounds.getCentre();
    strip().mouseDown (makeMouseEvent (strip(), button));
    strip().mouseUp (makeMouseEvent (strip(), button));
    EXPECT_EQ (spy->gestureBegins (ids::freezeEnabled), 1);
    EXPECT_GT (processor->parameters.getRawParameterValue (ids::freezeEnabled)->load(), 0.5f);

    runBlock();
    EXPECT_TRUE (processor->loopEngine.capturePending.load()) << "the capture waits for the bar";
    EXPECT_EQ (strip().reel.state, ReelMotion::cueing);

    // The last block that starts before the bar line at 12 beats still waits.
    while (ppq + beatsPerBlock < 12.0)
    {
        runBlock();
        ASSERT_FALSE (processor->loopEngine.frozen.load()) << "captured early at beat " << ppq;
    }
    const double blockWithTheLine = ppq;
    runBlock(); // spans beat 12
    ASSERT_TRUE (processor->loopEngine.frozen.load()) << "no capture in the block from beat " << blockWithTheLine;
    EXPECT_FALSE (processor->loopEngine.capturePending.load());
    EXPECT_GT (processor->loopEngine.loopLength.load(), 0);

    // The loop plays in time with the host: the reel follows it, one turn per bar, from the bar.
    runBlock();
    EXPECT_TRUE (processor->loopEngine.loopActive.load());
    EXPECT_EQ (strip().reel.state, ReelMotion::following);
    EXPECT_NEAR (strip().reel.position, ppq / 4.0, 0.01);
    const int frame = strip().reel.frame (200);
    EXPECT_LE (frame, 5) << "a little past the whole turn it rested on";

    for (int i = 0; i < 100; ++i)
        runBlock();
    EXPECT_NEAR (strip().reel.position, ppq / 4.0, 0.01);
    EXPECT_EQ (strip().loopFade, 1.0f) << "the button shows that a loop is available";

    // The main screen's waveform now shows the loop: the captured tone across the plot.
    auto& waveform = editor->waveform;
    waveform.drivenExternally = true;
    waveform.timerCallback();
    morvel::test::renderComponent (waveform);
    EXPECT_TRUE (waveform.loopAvailable);
    const auto& columns = waveform.columnHeights;
    ASSERT_FALSE (columns.empty());
    const auto drawn = std::count_if (columns.begin(), columns.end(), [] (float h) { return h > 1.0f; });
    EXPECT_GT (drawn, (long) columns.size() * 9 / 10) << "the loop's audio shows over the whole plot";
}

TEST_F (ChassisLoopCapture, SwitchingLoopOffStopsTheReelOnAWholeTurn)
{
    runUntil (6.2);
    const auto button = MorvelChassisControls::loopButtonBounds.getCentre();
    strip().mouseDown (makeMouseEvent (strip(), button));
    strip().mouseUp (makeMouseEvent (strip(), button));
    runUntil (10.0);
    ASSERT_TRUE (processor->loopEngine.frozen.load());

    strip().mouseDown (makeMouseEvent (strip(), button));
    strip().mouseUp (makeMouseEvent (strip(), button));
    EXPECT_LT (processor->parameters.getRawParameterValue (ids::freezeEnabled)->load(), 0.5f);
    runBlock();
    EXPECT_FALSE (processor->loopEngine.frozen.load());
    EXPECT_EQ (strip().reel.state, ReelMotion::stopping);
    for (int i = 0; i < 120; ++i) // 1.3 s
        runBlock();
    EXPECT_EQ (strip().reel.state, ReelMotion::idle);
    EXPECT_EQ (strip().reel.frame (200), 0);
    EXPECT_EQ (strip().loopFade, 0.0f);
}

// The strip in each of its states at scale 1 and 1.5, as a player sees them.
TEST_F (ChassisLoopCapture, ScreenshotsOfTheStripInItsStates)
{
    using morvel::test::writeEditorScreenshots;
    const auto button = MorvelChassisControls::loopButtonBounds.getCentre();
    const auto shoot = [&] (const char* name) {
        tickMainScreen();
        EXPECT_EQ (writeEditorScreenshots (*editor, name).size(), 2) << name;
    };

    processor->outputPeak = 0.0f;
    runUntil (5.0);
    editor->context.presetName = [] (int) { return juce::String ("MIDNIGHT TAPE"); };
    shoot ("main-strip-idle");

    strip().mouseDown (makeMouseEvent (strip(), button));
    for (int i = 0; i < 3; ++i)
        runBlock();
    shoot ("main-strip-loop-pressed");
    strip().mouseUp (makeMouseEvent (strip(), button));

    runUntil (6.9);
    ASSERT_TRUE (processor->loopEngine.capturePending.load());
    shoot ("main-strip-capture-pending");

    runUntil (9.3); // a little past a quarter of a turn after the bar at 8
    ASSERT_TRUE (processor->loopEngine.loopActive.load());
    shoot ("main-strip-loop-playing");

    // Hover on the next arrow, and the FILTER knob held mid-drag.
    morvel::test::renderComponent (*editor);
    morvel::test::MouseOptions hover;
    hover.modifiers = {};
    strip().mouseMove (makeMouseEvent (strip(), strip().nextStepperBounds.getCentre(), hover));
    const auto knob = MorvelChassisControls::knobCentre (1);
    strip().mouseDown (makeMouseEvent (strip(), knob));
    morvel::test::MouseOptions dragging;
    dragging.downPosition = knob;
    dragging.dragged = true;
    strip().mouseDrag (makeMouseEvent (strip(), knob.translated (0.0f, -74.0f), dragging));
    shoot ("main-strip-hover-and-knob-drag");
    strip().mouseUp (makeMouseEvent (strip(), knob.translated (0.0f, -74.0f)));
}
} // namespace
