// The editor painted as a window paints it: whole once, then only the areas its views ask
// for at each frame. On every page, still and moving, and through the hardware strip's
// animations and drags, at scale 1 and 1.5, what the frames build up must equal a fresh paint
// of the whole: a change painted without asking for its area, or drawn from a stale cache,
// shows as a difference.
#include "processor/LfoSlots.h"
#include "processor/Parameters.h"
#include "tests/editor/support/EditorFixture.h"
#include "tests/processor/CoreTestRig.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using morvel::test::EditorFixture;
namespace ids = morvel::ids;

constexpr double rate = 48000.0;
constexpr int block = 512;
constexpr int beat = 24000; // 120 BPM

float barSignal (int64_t i, int ch)
{
    static constexpr float levels[4] = { 1.0f, 0.6f, 0.3f, 0.8f };
    const auto inBar = (int) (i % (4 * beat));
    const double t = (double) (inBar % beat) / rate;
    const double tone = std::sin (juce::MathConstants<double>::twoPi * (220.0 + 110.0 * ch) * (double) i / rate);
    return (float) (0.4 * levels[inBar / beat] * std::exp (-t * 5.0) * tone);
}

using StripStep = std::function<void (MorvelAudioProcessorEditor&, morvel::test::MouseDriver&, int frame)>;

struct PaintCase
{
    const char* name;
    bool signal; // the input plays (else silence)
    bool loop;   // a loop is captured and plays
    std::function<void (MorvelAudioProcessorEditor&, MorvelAudioProcessor&)> setUp;
    StripStep step = {}; // what the user does on the strip before frame 1..frames is painted
    int frames = 48;
    int silentFrom = 0; // the input falls silent from this frame on (0: never)
};

void PrintTo (const PaintCase& c, std::ostream* os)
{
    *os << c.name;
}

class IncrementalPaint : public EditorFixture, public testing::WithParamInterface<std::tuple<PaintCase, float>>
{
protected:
    void SetUp() override
    {
        EditorFixture::SetUp();
        processor->setPlayHead (&head);
        processor->prepareToPlay (rate, block);
    }

    void TearDown() override
    {
        processor->setPlayHead (nullptr);
        EditorFixture::TearDown();
    }

    void set (const char* id, float plainValue)
    {
        const morvel::test::HostSpy::Allowance setup (*spy);
        morvel::test::setPlain (*processor, id, plainValue);
    }

    void play (int64_t samples, bool signal)
    {
        juce::AudioBuffer<float> buffer (2, block);
        juce::MidiBuffer midi;
        for (int64_t done = 0; done < samples; done += block)
        {
            head.position = morvel::test::hostAt (120.0, (double) elapsed / beat, true);
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < block; ++i)
                    buffer.setSample (ch, i, signal ? barSignal (elapsed + i, ch) : 0.0f);
            processor->processBlock (buffer, midi);
            elapsed += block;
        }
    }

    morvel::test::FakePlayHead head;
    int64_t elapsed = 0;
};

TEST_P (IncrementalPaint, FramesOfRepaintedAreasEqualAFreshPaint)
{
    const auto& [c, scale] = GetParam();
    if (c.loop)
    {
        play (9 * (int64_t) rate, true);
        set (ids::freezeEnabled, 1.0f);
        play (2 * (int64_t) rate + (int64_t) rate / 2, true);
        set (ids::loopPlaying, 1.0f);
        ASSERT_TRUE (processor->loopEngine.frozen);
    }

    auto& e = openEditor();
    e.setUiScale (scale);
    {
        const morvel::test::HostSpy::Allowance setup (*spy);
        if (c.setUp)
            c.setUp (e, *processor);
    }
    morvel::test::IncrementalRender render (e);
    morvel::test::MouseDriver mouse (e.chassis);

    int framesWithAreas = 0;
    for (int f = 1; f <= c.frames; ++f)
    {
        if (c.step)
            c.step (e, mouse, f);
        play (block * 2, c.signal && (c.silentFrom == 0 || f < c.silentFrom));
        morvel::test::pumpMessages (17);
        framesWithAreas += render.frame() > 0 ? 1 : 0;
        if (f % 8 == 0)
        {
            juce::Point<int> at;
            const int d = render.differenceFromFresh (&at);
            // Shapes cut by an area's edge may round one or two steps apart: stale content differs by far more.
            EXPECT_LE (d, 3) << c.name << " at scale " << scale << ", frame " << f << ": differs by " << d << " at "
                             << at.toString();
            if (d > 3)
                return;
        }
    }
    EXPECT_FALSE (e.chassis.loopPressed);
    EXPECT_GT (framesWithAreas, 0) << "nothing was repainted";
}

const PaintCase paintCases[] {
    { "main-idle", false, false, {} },
    { "main-loop", true, true, {} },
    { "fx", true, true, [] (MorvelAudioProcessorEditor& e, MorvelAudioProcessor&) { e.setPage (EditorPage::Fx); } },
    { "deep", true, true, [] (MorvelAudioProcessorEditor& e, MorvelAudioProcessor&) { e.fxView.onEditEngine (1); } },
    { "lfo", true, true,
      [] (MorvelAudioProcessorEditor& e, MorvelAudioProcessor& p) {
          e.setPage (EditorPage::Lfo);
          e.lfoView.linkLfo (0, 1, morvel::lfoKnobLabels[1][0]);
          e.lfoView.linkLfo (2, 7, {});
          morvel::test::setPlain (p, ids::lfo1Depth, 0.9f);
      } },
    { "presets", true, true,
      [] (MorvelAudioProcessorEditor& e, MorvelAudioProcessor&) {
          e.presetReturnPage = e.page;
          e.setPage (EditorPage::Presets);
      } },
    { "strip-knob-drag", false, false, {},
      [] (MorvelAudioProcessorEditor&, morvel::test::MouseDriver& mouse, int f) {
          const auto knob = MorvelChassisControls::knobCentre (1);
          if (f == 1)
              mouse.press (knob);
          else if (f < 30)
              mouse.drag (knob.translated (0.0f, -4.0f * (float) f));
          else if (f == 30)
              mouse.release (knob.translated (0.0f, -120.0f));
      } },
    { "strip-fader-drag", false, false, {},
      [] (MorvelAudioProcessorEditor&, morvel::test::MouseDriver& mouse, int f) {
          const auto& fader = MorvelChassisControls::faderBounds;
          const juce::Point<float> start (fader.getX() + 1.0f, fader.getCentreY());
          if (f == 1)
              mouse.press (start);
          else if (f < 30)
              mouse.drag (start.translated (4.5f * (float) f, 0.0f));
          else if (f == 30)
              mouse.release (start.translated (130.0f, 0.0f));
      } },
    { "strip-arrow-hover", false, false, {},
      [] (MorvelAudioProcessorEditor& e, morvel::test::MouseDriver&, int f) {
          const auto move = [&e] (juce::Point<float> at) {
              morvel::test::MouseOptions none;
              none.modifiers = {};
              e.chassis.mouseMove (morvel::test::makeMouseEvent (e.chassis, at, none));
          };
          if (f == 2)
              move (e.chassis.prevStepperBounds.getCentre());
          else if (f == 10)
              move (e.chassis.nextStepperBounds.getCentre());
          else if (f == 20)
              move (MorvelChassisControls::presetTitleBounds.getCentre());
      } },
    { "strip-meter-falls", true, false, {}, {}, 48, 12 },
    // LOOP off: the press flash, the loop fading out and the reel stopping; LOOP on again: the
    // capture waiting for the bar with the reel cueing, then the new loop fading in.
    { "strip-loop-off-and-on", false, true, {},
      [] (MorvelAudioProcessorEditor&, morvel::test::MouseDriver& mouse, int f) {
          const auto button = MorvelChassisControls::loopButtonBounds.getCentre();
          if (f == 1 || f == 40)
              mouse.press (button);
          else if (f == 4 || f == 44)
              mouse.release (button);
      },
      160 },
};

INSTANTIATE_TEST_SUITE_P (Pages, IncrementalPaint, testing::Combine (testing::ValuesIn (paintCases), testing::Values (1.0f, 1.5f)),
                          [] (const testing::TestParamInfo<std::tuple<PaintCase, float>>& info) {
                              auto name = juce::String (std::get<0> (info.param).name).replace ("-", "_");
                              return (name + (std::get<1> (info.param) == 1.0f ? "_1x" : "_1_5x")).toStdString();
                          });
} // namespace
