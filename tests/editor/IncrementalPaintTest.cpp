// The editor painted as a window paints it: whole once, then only the areas its views ask
// for at each frame. On every page, still and moving, through the main screen's hovers, drags,
// fades and glides and the hardware strip's animations and drags, at scale 1 and 1.5, what the
// frames build up must equal a fresh paint of the whole (a change painted without asking for its
// area shows as a difference), and that paint must equal one that draws every layer directly (a
// layer drawn from a stale cache shows as a difference).
#include "editor/main/MorvelViewLayout.h"
#include "editor/pages/LfoViewGeometry.h"
#include "processor/LfoSlots.h"
#include "processor/Parameters.h"
#include "tests/editor/support/DirectPaint.h"
#include "tests/editor/support/EditorFixture.h"
#include "tests/processor/CoreTestRig.h"
#include "tour/MorvelTourOverlay.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>

namespace
{
using morvel::test::EditorFixture;
namespace ids = morvel::ids;

// All timing here follows from these values: at 48000 samples a second and 120 BPM a beat is half
// a second, 24000 samples, and a bar of four beats is 96000 samples or 2 s. A block of 512 divides
// neither, so beats and bars fall inside blocks.
constexpr double rate = 48000.0;
constexpr int block = 512;
constexpr int beat = 24000; // 120 BPM

// The sample at absolute position i: a sine, 220 Hz on channel 0 and 330 Hz on channel 1, struck
// anew on each beat with its own level and a decay. At i = 60000 the beat index is 2, t is 0.25 s
// and the envelope exp(-1.25) = 0.287, so the peak there is 0.4 * 0.3 * 0.287 = 0.034. The unequal
// levels make the four beats of a bar look different in a waveform.
float barSignal (int64_t i, int ch)
{
    static constexpr float levels[4] = { 1.0f, 0.6f, 0.3f, 0.8f };
    const auto inBar = (int) (i % (4 * beat));
    const double t = (double) (inBar % beat) / rate;
    // The phase runs on from the absolute position, not from the beat's start, so a block can be
    // filled from any i with no state kept between calls.
    const double tone = std::sin (juce::MathConstants<double>::twoPi * (220.0 + 110.0 * ch) * (double) i / rate);
    return (float) (0.4 * levels[inBar / beat] * std::exp (-t * 5.0) * tone);
}

using Editor = MorvelAudioProcessorEditor;

// Whether the frames so far look as a fresh paint of the whole does, and that paint as one
// that draws every cached layer directly; a failure says where not.
bool framesMatch (morvel::test::IncrementalRender& render, juce::Component& editor, const char* name, float scale, int frame)
{
    // Shapes cut by an area's edge may round one or two steps apart: stale content differs by far more.
    juce::Point<int> at;
    // One fresh paint serves both comparisons, so the two verdicts speak of the same picture.
    const auto fresh = render.fresh();
    const int d = morvel::test::largestChannelDifference (render.current(), fresh, &at);
    EXPECT_LE (d, 3) << name << " at scale " << scale << ", frame " << frame << ": the frames differ by " << d << " at "
                     << at.toString();
    // A layer of several translucent shapes is composited once, where drawing them one by one
    // rounds at each: a few edge pixels come out some steps apart. A stale layer differs over an area.
    const auto direct = morvel::test::paintDirect (editor);
    const int cached = morvel::test::pixelsDifferingBy (fresh, direct, 3);
    // The call that finds the largest difference also fills in the point, and the message prints
    // that point after it. This relies on C++17 evaluating the operands of << from left to right.
    EXPECT_LE (cached, 64) << name << " at scale " << scale << ", frame " << frame << ": " << cached
                           << " pixels of the cached layers differ from direct drawing by more than 3, up to "
                           << morvel::test::largestChannelDifference (fresh, direct, &at) << " at " << at.toString();
    // The EXPECTs above do not stop the test, so the result is returned as well and the caller can
    // leave at the first frame that fails.
    return d <= 3 && cached <= 64;
}

// One scenario, run at each scale. Cases are written as positional initialisers, so a new field
// belongs at the end with a default, or the existing rows would shift.
struct PaintCase
{
    // Also becomes part of the test's name, with dashes turned into underscores, so it must be
    // unique and otherwise made of letters, digits and underscores.
    const char* name;
    bool signal; // the input plays (else silence)
    bool loop;   // a loop is captured and plays
    // Runs once, after the scale is set and before the first whole paint, so what it does is
    // already in the starting picture. It may be left empty.
    std::function<void (Editor&, MorvelAudioProcessor&)> setUp;
    // What the user does before frame f (1..frames) is painted.
    std::function<void (Editor&, MorvelAudioProcessor&, int f)> step = {};
    // Frames are compared on multiples of 4, so keep this a multiple of 4 or the last frames go
    // unchecked.
    int frames = 48;
    int signalFrom = 1; // the first frame the signal plays in
    // Signal plays from signalFrom up to but not including this frame: with 1 and 12 it is heard
    // in frames 1 to 11. In the other frames zeros are processed, so the transport still moves.
    int silentFrom = 0; // the signal falls silent from this frame on (0: never)
};

// Mouse events straight to a view's handlers, as JUCE delivers them.
morvel::test::MouseOptions withButtons (juce::ModifierKeys mods, std::optional<juce::Point<float>> down = {})
{
    morvel::test::MouseOptions o;
    o.modifiers = mods;
    o.downPosition = down;
    // Giving a press position is what marks the event as part of a drag; without one the event is
    // a plain move, press or exit.
    o.dragged = down.has_value();
    return o;
}

void move (juce::Component& c, juce::Point<float> p)
{
    c.mouseMove (morvel::test::makeMouseEvent (c, p, withButtons ({})));
}

void leave (juce::Component& c)
{
    // The position lies outside the component, as it would once the pointer has left.
    c.mouseExit (morvel::test::makeMouseEvent (c, { -5.0f, -5.0f }, withButtons ({})));
}

// A press at from on frame first, a drag by `by` per frame after it and the release on frame last.
void dragAcross (juce::Component& c, juce::Point<float> from, juce::Point<float> by, int f, int first, int last)
{
    const juce::ModifierKeys left = juce::ModifierKeys::leftButtonModifier;
    // The last drag comes on frame last - 1 and the release reuses its position, so letting go
    // adds no movement. With first 1, last 30 and by = (0, -4), frame 10 is at 9 steps, 36 up, and
    // frames 29 and 30 are both at 28 steps, 112 up.
    const auto at = from + by * (float) (juce::jmin (f, last - 1) - first);
    if (f == first)
        c.mouseDown (morvel::test::makeMouseEvent (c, from, withButtons (left)));
    else if (f > first && f < last)
        c.mouseDrag (morvel::test::makeMouseEvent (c, at, withButtons (left, from)));
    else if (f == last)
        c.mouseUp (morvel::test::makeMouseEvent (c, at, withButtons ({}, from)));
}

// A waveform handle's place in the component: the plot is inset by 18.
juce::Point<float> handlePoint (const MorvelWaveform& w, int i)
{
    // Points are stored as fractions of the plot, so they are scaled by its width and height
    // before the inset is added. Index i must be a valid point.
    const auto p = w.points[(size_t) i];
    return { MorvelWaveform::plotInset + w.plotWidth() * p.x, MorvelWaveform::plotInset + w.plotHeight() * p.y };
}

// Input as JUCE hands it to a view: positions in the view's own (design) coordinates.
void dragTo (juce::Component& c, juce::Point<float> from, juce::Point<float> p)
{
    morvel::test::MouseOptions o;
    o.downPosition = from;
    o.dragged = true;
    c.mouseDrag (morvel::test::makeMouseEvent (c, p, o));
}

// Unlike dragTo, this clears the modifiers: at a release the button is no longer held.
void releaseAt (juce::Component& c, juce::Point<float> from, juce::Point<float> p)
{
    morvel::test::MouseOptions o;
    o.modifiers = {};
    o.downPosition = from;
    o.dragged = true;
    c.mouseUp (morvel::test::makeMouseEvent (c, p, o));
}

// In JUCE a negative deltaY is a wheel turned towards the user, which moves a list on to its later
// rows.
void wheelAt (juce::Component& c, juce::Point<float> p, float deltaY)
{
    morvel::test::MouseOptions o;
    o.modifiers = {};
    juce::MouseWheelDetails wheel {};
    wheel.deltaY = deltaY;
    c.mouseWheelMove (morvel::test::makeMouseEvent (c, p, o), wheel);
}

// Keys that write no text, such as backspace or escape, leave character at 0. For letters both the
// code and the character are passed.
void typeKey (juce::Component& c, int code, juce::juce_wchar character = 0)
{
    c.keyPressed (juce::KeyPress (code, {}, character));
}

void openPresetPage (MorvelAudioProcessorEditor& e)
{
    // The page to return to has to be noted before setPage replaces it.
    e.presetReturnPage = e.page;
    e.setPage (EditorPage::Presets);
    // Nothing leaves the test: no folder or web page is opened.
    e.presetView.launcher = [] (const juce::String&) { return true; };
}

// The preset browser over the factory bank of the source tree (a list longer than the view).
void showPresets (MorvelAudioProcessorEditor& e, MorvelAudioProcessor& p)
{
    // Files are copied just when the processor lists no presets. If it already has some, the list
    // and the current selection are left as they are.
    if (p.presets.empty())
    {
        const auto factory = juce::File (juce::SystemStats::getEnvironmentVariable ("MORVEL_PRESET_DIR", {})).getChildFile ("Factory");
        ASSERT_TRUE (factory.createDirectory());
        for (const auto& file : juce::File (QUIRN_SOURCE_DIR "/resources/factory-presets").findChildFiles (juce::File::findFiles, false, "*.quirnpreset"))
            ASSERT_TRUE (file.copyFileTo (factory.getChildFile (file.getFileName())));
        // The copied files enter the processor's list through this rescan, so it has to come
        // before the size check and the selection below.
        p.rescanPresetsIfChanged();
        ASSERT_GT (p.presets.size(), 20u);
        // The selection is held in two places, the editor's context and the processor, and both
        // are given the same index. The check for more than 20 presets above makes index 4 valid.
        e.context.currentPresetIndex = 4;
        p.selectedPreset.store (4);
    }
    openPresetPage (e);
}


// Links the first and third LFO and leaves the second free: the case that chooses an engine needs
// an unlinked box at index 1. The depth of 0.9 is the starting value that the knob drag must
// exceed.
void showLinkedLfos (MorvelAudioProcessorEditor& e, MorvelAudioProcessor& p)
{
    e.setPage (EditorPage::Lfo);
    e.lfoView.linkLfo (0, 1, morvel::lfoKnobLabels[1][0]);
    e.lfoView.linkLfo (2, 7, {});
    morvel::test::setPlain (p, ids::lfo1Depth, 0.9f);
}

juce::Point<float> rowCentre (int row) // a row of the preset list, in view
{
    // Only y is scaled here; x is already in design units. Row 0 lies at 529 before scaling and
    // row 3 at 529 + 166.29 = 695.29. Rows count from the top of an unscrolled list, so after
    // scrolling the same row number meets another preset.
    return { 400.0f, (524.0f + 5.0f + 55.43f * (float) row) * morvel::kDesignScale };
}

juce::Point<float> lfoKnob (int lfo, int knob)
{
    namespace lgeo = morvel::geometry::lfo;
    // The box's left edge plus the knob's offset within it gives the knob's place in the layout's
    // own units, which toDesign turns into the coordinates mouse events use.
    return lgeo::knob (lgeo::kBoxX[lfo] + lgeo::kKnobOffsetX[knob]).toDesign().getCentre();
}

// GoogleTest finds this by argument-dependent lookup and prints a parameter by its case name.
// Without it, a struct holding std::function would be shown as raw bytes.
void PrintTo (const PaintCase& c, std::ostream* os)
{
    *os << c.name;
}

// Runs a real processor under the editor with a play head that the test moves by hand. The
// parameter pairs a case with a scale.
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
        // The processor keeps a pointer to head, which is a member of this fixture, so it is
        // cleared before the base class tears down.
        processor->setPlayHead (nullptr);
        EditorFixture::TearDown();
    }

    void set (const char* id, float plainValue)
    {
        // The allowance ends with this function, so it covers this one parameter change and not
        // the audio played before or after it.
        const morvel::test::HostSpy::Allowance setup (*spy);
        morvel::test::setPlain (*processor, id, plainValue);
    }

    // Plays whole blocks, so the length is rounded up: 9 s is 432000 samples, which takes 844
    // blocks or 432128 samples. With signal false it still processes silence and moves the
    // transport.
    void play (int64_t samples, bool signal)
    {
        juce::AudioBuffer<float> buffer (2, block);
        juce::MidiBuffer midi;
        for (int64_t done = 0; done < samples; done += block)
        {
            // The position is given in quarter notes and taken before the block is processed, so
            // it names the block's first sample: 48128 samples in is 2.005 beats.
            head.position = morvel::test::hostAt (120.0, (double) elapsed / beat, true);
            // The buffer is filled again for every block because processBlock writes its output
            // into the same buffer.
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < block; ++i)
                    buffer.setSample (ch, i, signal ? barSignal (elapsed + i, ch) : 0.0f);
            processor->processBlock (buffer, midi);
            elapsed += block;
        }
    }

    morvel::test::FakePlayHead head;
    // Samples played since the test began. Both the host position and barSignal are derived from
    // it, which keeps the signal's beats on the host's beats across separate calls to play.
    int64_t elapsed = 0;
};

// Audio is prepared first, then the editor, then the case's starting state, and only then the
// first whole paint. Each frame after that plays audio, lets the case act, runs the messages and
// paints the areas asked for.
TEST_P (IncrementalPaint, FramesOfRepaintedAreasEqualAFreshPaint)
{
    const auto& [c, scale] = GetParam();
    if (c.loop)
    {
        // Nine seconds is four and a half bars, so there is material to capture before freeze is
        // switched on. The next 2.5 s are longer than one bar, so a bar line passes after the
        // switch: at 432128 samples the next one is at 480000, and play goes on to 552448.
        play (9 * (int64_t) rate, true);
        set (ids::freezeEnabled, 1.0f);
        play (2 * (int64_t) rate + (int64_t) rate / 2, true);
        set (ids::loopPlaying, 1.0f);
        // Checked before the editor opens, since a case about a loop would otherwise test the
        // wrong picture without saying so.
        ASSERT_TRUE (processor->loopEngine.frozen);
    }

    auto& e = openEditor();
    // The scale comes before setUp because paintAtTheOtherScale reads the current scale back from
    // the editor's width.
    e.setUiScale (scale);
    {
        const morvel::test::HostSpy::Allowance setup (*spy);
        if (c.setUp)
            c.setUp (e, *processor);
    }
    // Built after setUp, so the one whole paint shows the case's starting state and later changes
    // have to arrive through repainted areas.
    morvel::test::IncrementalRender render (e);
    const morvel::ScopedSimulatedMouseInput simulated;

    int framesWithAreas = 0;
    for (int f = 1; f <= c.frames; ++f)
    {
        // Two blocks are 1024 samples, 21.3 ms of audio against 17 ms of messages, so there is new
        // audio for the views in every frame.
        play (block * 2, c.signal && f >= c.signalFrom && (c.silentFrom == 0 || f < c.silentFrom));
        // What a step starts (a preset it loads is applied while the messages run) is the
        // step's own business here: only the painting is under test.
        std::optional<morvel::test::HostSpy::Allowance> input;
        if (c.step)
        {
            // The allowance opens just before the step and outlives it until the messages have
            // run, because what a step triggers may finish there. It is closed before anything is
            // painted.
            input.emplace (*spy);
            c.step (e, *processor, f);
        }
        // Timers and posted messages run here, after the step, so the views can react to it and
        // ask for areas before the frame is painted. 17 ms is just over one period at 60 Hz.
        morvel::test::pumpMessages (17);
        input.reset();
        framesWithAreas += render.frame() > 0 ? 1 : 0;
        // Comparing takes a fresh and a direct paint of the whole editor, so it is done every
        // fourth frame: 12 times in 48 frames. An error in one frame usually stays in the
        // accumulated picture until its area is painted again. The first mismatch ends the test.
        if (f % 4 == 0 && ! framesMatch (render, e, c.name, scale, f))
            return;
    }
    // A case that presses LOOP must also release it before its last frame.
    EXPECT_FALSE (e.chassis.loopPressed);
    // Guards against an empty pass: a picture that asks for no areas and does not change would
    // satisfy every comparison.
    EXPECT_GT (framesWithAreas, 0) << "nothing was repainted";
}

void showFx (Editor& e, MorvelAudioProcessor&)
{
    e.setPage (EditorPage::Fx);
}

void showEcho (Editor& e, MorvelAudioProcessor&)
{
    // Goes through the same callback the fx page uses to open an engine's own page, here for
    // engine 1.
    e.fxView.onEditEngine (1);
}

// The editor painted once at the other scale, so every layer was last drawn there.
void paintAtTheOtherScale (Editor& e)
{
    // The scale is worked out from the width, so callers need not pass it. The two scales under
    // test are 1 and 1.5, and 1.25 lies midway: from 1 the editor goes to 1.5, from 1.5 to 1.
    const float scale = (float) e.getWidth() / (float) morvel::kEditorWidth;
    e.setUiScale (scale < 1.25f ? 1.5f : 1.0f);
    // The paint has to happen between the two scale changes; without it no layer would have been
    // drawn at the other scale.
    morvel::test::renderComponent (e);
    e.setUiScale (scale);
}

// A press on GRAIN's handle, a drag across the chain to slot 5 and back to slot 1, and the
// release: the cards glide while it moves and after.
void dragACard (Editor& e, MorvelAudioProcessor&, int frame)
{
    auto& v = e.fxView;
    const auto grip = MorvelFxView::slotBounds (0).getPosition() + juce::Point<float> (6.0f, 25.0f);
    const auto toward = [&] (int slot, float t)
    {
        // The pointer's place at fraction t of the way from slot 0 to the given slot, keeping the
        // grip's offset within the card. At frame 8, t is 6/12, so it is halfway to slot 5.
        return grip + (MorvelFxView::slotBounds (slot).getPosition() - MorvelFxView::slotBounds (0).getPosition()) * t;
    };
    morvel::test::MouseOptions held;
    held.downPosition = grip;
    held.dragged = true;
    if (frame == 2)
        v.mouseDown (morvel::test::makeMouseEvent (v, grip));
    else if (frame > 2 && frame <= 14)
        v.mouseDrag (morvel::test::makeMouseEvent (v, toward (5, (float) (frame - 2) / 12.0f), held));
    else if (frame > 14 && frame <= 20)
        v.mouseDrag (morvel::test::makeMouseEvent (v, toward (1, (float) (frame - 14) / 6.0f), held));
    else if (frame == 21)
    {
        // The release has no button held and lies where frame 20 left the pointer.
        held.modifiers = {};
        v.mouseUp (morvel::test::makeMouseEvent (v, toward (1, 1.0f), held));
    }
}

void clickAt (juce::Component& c, juce::Point<float> p)
{
    morvel::test::MouseDriver (c).click (p);
}

// Each row gives name, signal, loop, setUp and step, then if needed frames, signalFrom and
// silentFrom. Step frames are spaced so that the motion one action starts is painted for some
// frames before the next one.
const PaintCase paintCases[] {
    { "main-idle", false, false, {} },
    { "main-loop", true, true, {} },
    { "fx", true, true, showFx },
    { "fx-card-drag", true, true, showFx, dragACard },
    { "fx-path-mode", true, true, showFx,
      [] (Editor& e, MorvelAudioProcessor&, int frame) {
          // Forward twice (PARALLEL, SPIRAL), then back once.
          const auto flow = e.fxView.flowBounds;
          if (frame == 3 || frame == 11)
              clickAt (e.fxView, { flow.getRight() - 2.0f, flow.getCentreY() });
          if (frame == 19)
              clickAt (e.fxView, { flow.getX() + 2.0f, flow.getCentreY() });
      } },
    { "fx-bypass-and-mix", true, true, showFx,
      [] (Editor& e, MorvelAudioProcessor& p, int frame) {
          // The second click on the same switch undoes the first, so both directions of the change
          // are painted.
          if (frame == 3 || frame == 13)
              clickAt (e.fxView, e.fxView.toggleBounds[1].getCentre());
          if (frame == 5 || frame == 27)
              clickAt (e.fxView, e.fxView.toggleBounds[2].getCentre());
          // Sets the parameter on the processor, not through the page, so the page has to notice
          // the new value by itself and ask for the area.
          if (frame == 30)
              morvel::test::setPlain (p, ids::echoMix, 0.25f);
      } },
    { "fx-hover", true, true, showFx,
      [] (Editor& e, MorvelAudioProcessor&, int frame) {
          auto& v = e.fxView;
          if (frame == 3)
              v.mouseMove (morvel::test::makeMouseEvent (v, v.cardBounds[4].getCentre() + juce::Point<float> (20.0f, 0.0f)));
          if (frame == 12)
              v.mouseMove (morvel::test::makeMouseEvent (v, v.lfoBounds.getCentre()));
          if (frame == 20)
              v.mouseMove (morvel::test::makeMouseEvent (v, v.goBackBounds.getCentre()));
          if (frame == 28)
              v.mouseExit (morvel::test::makeMouseEvent (v, {}));
      } },
    { "fx-shown-again", true, true, showFx,
      [] (Editor& e, MorvelAudioProcessor&, int frame) {
          // Leaving the page frees its layers, so they must be drawn again on return. The later
          // visit to engine 3's page and back repeats this through the deep page's own way back.
          if (frame == 3)
              e.setPage (EditorPage::Main);
          if (frame == 6)
              e.setPage (EditorPage::Fx);
          if (frame == 12)
              e.fxView.onEditEngine (3);
          if (frame == 20)
              e.deepView.onBack();
      } },
    { "fx-rescaled", true, true, [] (Editor& e, MorvelAudioProcessor& p) { showFx (e, p); paintAtTheOtherScale (e); } },
    { "deep", true, true, showEcho },
    { "deep-mode-and-warm", true, true, showEcho,
      [] (Editor& e, MorvelAudioProcessor&, int frame) {
          // The second row comes alive, its WARM is hovered and switched, then it dims again.
          auto& v = e.deepView;
          if (frame == 3 || frame == 30)
              clickAt (v, v.modeBounds.getCentre());
          if (frame == 10)
              v.mouseMove (morvel::test::makeMouseEvent (v, v.warmBounds.getCentre()));
          if (frame == 17)
              clickAt (v, v.warmBounds.getCentre());
          if (frame == 24)
              v.mouseMove (morvel::test::makeMouseEvent (v, v.goBackBounds.getCentre()));
      } },
    { "deep-switch-and-knobs", true, true, showEcho,
      [] (Editor& e, MorvelAudioProcessor& p, int frame) {
          auto& v = e.deepView;
          if (frame == 3 || frame == 14)
              clickAt (v, v.enableBounds.getCentre());
          if (frame == 20)
              morvel::test::setPlain (p, ids::echoFeedback, 0.1f);
          if (frame == 22)
              morvel::test::setPlain (p, ids::echoTime, 7.0f);
      } },
    { "deep-other-engines", true, true, showEcho,
      [] (Editor& e, MorvelAudioProcessor&, int frame) {
          // Changes the engine while the deep page is already showing, so layers drawn for the
          // previous engine must be replaced without the page being hidden. The visit to the main
          // page then covers opening an engine afresh.
          if (frame == 3)
              e.fxView.onEditEngine (4);
          if (frame == 11)
              e.fxView.onEditEngine (0);
          if (frame == 19)
              e.setPage (EditorPage::Main);
          if (frame == 22)
              e.fxView.onEditEngine (2);
      } },
    { "deep-rescaled", true, true, [] (Editor& e, MorvelAudioProcessor& p) { showEcho (e, p); paintAtTheOtherScale (e); } },
    { "lfo", true, true,
      [] (MorvelAudioProcessorEditor& e, MorvelAudioProcessor& p) {
          e.setPage (EditorPage::Lfo);
          e.lfoView.linkLfo (0, 1, morvel::lfoKnobLabels[1][0]);
          e.lfoView.linkLfo (2, 7, {});
          morvel::test::setPlain (p, ids::lfo1Depth, 0.9f);
      } },
    { "presets", true, true,
      [] (MorvelAudioProcessorEditor& e, MorvelAudioProcessor&) {
          // Does not go through showPresets, so no factory presets are copied for this case.
          e.presetReturnPage = e.page;
          e.setPage (EditorPage::Presets);
      } },
    // The hardware strip in motion.
    { "strip-knob-drag", false, false, {},
      [] (Editor& e, MorvelAudioProcessor&, int f) {
          dragAcross (e.chassis, MorvelChassisControls::knobCentre (1), { 0.0f, -4.0f }, f, 1, 30);
      } },
    { "strip-fader-drag", false, false, {},
      [] (Editor& e, MorvelAudioProcessor&, int f) {
          const auto& fader = MorvelChassisControls::faderBounds;
          // Starts just inside the fader's left edge and moves 28 steps of 4.5, 126 to the right,
          // before the release on frame 30.
          dragAcross (e.chassis, { fader.getX() + 1.0f, fader.getCentreY() }, { 4.5f, 0.0f }, f, 1, 30);
      } },
    { "strip-arrow-hover", false, false, {},
      [] (Editor& e, MorvelAudioProcessor&, int f) {
          if (f == 2) move (e.chassis, e.chassis.prevStepperBounds.getCentre());
          if (f == 10) move (e.chassis, e.chassis.nextStepperBounds.getCentre());
          if (f == 20) move (e.chassis, MorvelChassisControls::presetTitleBounds.getCentre());
      } },
    { "strip-meter-falls", true, false, {}, {}, 48, 1, 12 },
    // LOOP off: the press flash, the loop fading out and the reel stopping; LOOP on again: the
    // capture waiting for the bar with the reel cueing, then the new loop fading in.
    { "strip-loop-off-and-on", false, true, {},
      [] (Editor& e, MorvelAudioProcessor&, int f) {
          auto& c = e.chassis;
          const auto button = MorvelChassisControls::loopButtonBounds.getCentre();
          // The second press comes at frame 40 and its release at 44. The 116 frames left play
          // 118784 samples, about 2.5 s, which is longer than a bar, so the bar line the new
          // capture waits for falls within the case. Shortening it could cut that off.
          if (f == 1 || f == 40)
              c.mouseDown (morvel::test::makeMouseEvent (c, button, withButtons (juce::ModifierKeys::leftButtonModifier)));
          else if (f == 4 || f == 44)
              c.mouseUp (morvel::test::makeMouseEvent (c, button, withButtons ({}, button)));
      },
      160 },

    // The main screen in motion.
    { "main-hover-fades", false, false, {},
      [] (Editor& e, MorvelAudioProcessor&, int f) {
          auto& v = e.mainView;
          if (f == 1) move (v, v.buttonBounds (0).getCentre());
          if (f == 10) move (v, v.buttonBounds (1).getCentre());
          if (f == 20) move (v, v.tileBounds (2).getCentre());
          if (f == 26) move (v, morvel::mainview::openFxStrip.getCentre());
          if (f == 32) leave (v);
      } },
    { "main-loop-hover-fades", true, true, {},
      [] (Editor& e, MorvelAudioProcessor&, int f) {
          auto& v = e.mainView;
          if (f == 1) move (v, v.shapeNextBounds.getCentre());
          if (f == 8) move (v, v.regionValueBounds.getCentre());
          if (f == 14) move (v, v.lowCutBounds.getCentre());
          if (f == 20) move (v, v.buttonBounds (3).getCentre());
          if (f == 26) move (v, v.buttonBounds (2).getCentre());
          if (f == 32) leave (v);
      } },
    { "main-pitch-drag", true, true, {},
      [] (Editor& e, MorvelAudioProcessor&, int f) {
          dragAcross (e.mainView, morvel::mainview::pitchKnobHit.getCentre(), { 0.0f, -9.0f }, f, 2, 24);
      } },
    { "main-readout-fade", false, true, {},
      [] (Editor& e, MorvelAudioProcessor&, int f) {
          // Calls the popup callbacks directly, with no knob moved: shown at 40, changed to 55
          // while visible, then ended at frame 5 so that the remaining frames watch it go.
          if (f == 1) e.chassis.onValuePopup ("MIX", 40);
          if (f == 3) e.chassis.onValuePopup ("MIX", 55);
          if (f == 5) e.chassis.onValuePopupEnd();
      },
      72 },
    { "main-tiles-glide", false, false, {},
      [] (Editor&, MorvelAudioProcessor& p, int f) {
          // The order is written straight into the processor, so the view has to discover it.
          // Frame 2 reverses the chain to 5, 4, 3, 2, 1, 0 and frame 30 restores 0 to 5, which
          // leaves about as many frames for each glide.
          if (f == 2 || f == 30)
              for (int s = 0; s < 6; ++s)
                  p.fxOrder[(size_t) s] = f == 2 ? 5 - s : s;
      },
      60 },
    { "main-bypass-toggle", true, false, {},
      [] (Editor& e, MorvelAudioProcessor&, int f) {
          if (f == 2 || f == 24)
              morvel::test::MouseDriver (e.mainView).click (e.mainView.tileBounds (1).getCentre());
      } },
    { "main-edit-mark", true, false, {},
      [] (Editor& e, MorvelAudioProcessor&, int f) {
          if (f == 1)
          {
              // The move comes first so that the hover has begun before its elapsed time is set
              // forward; this spares the test from painting the whole dwell.
              move (e.mainView, e.mainView.tileBounds (3).getCentre());
              e.scopes.hoverSeconds = 2.9f; // the dwell, all but its last few ticks
          }
          if (f == 30) leave (e.mainView);
      } },
    { "main-shape-morph", true, true, {},
      [] (Editor& e, MorvelAudioProcessor&, int f) {
          if (f == 2 || f == 20)
              e.mainView.onShapeStep (+1);
      } },
    { "main-handle-drag", true, true, {},
      [] (Editor& e, MorvelAudioProcessor&, int f) {
          auto& w = e.waveform;
          // Static because the step is called anew for each frame. The handle moves with the drag,
          // so its place is read once, in frame 1, and kept as the origin; reading it again would
          // shift the start of the drag. Every run sets it afresh.
          static juce::Point<float> grab;
          if (f == 1) grab = handlePoint (w, 2);
          if (f == 2) move (w, grab);
          dragAcross (w, grab, { 4.0f, 3.0f }, f, 6, 20);
          if (f == 30) leave (w);
      } },
    { "main-region-drag", true, true, {},
      [] (Editor& e, MorvelAudioProcessor&, int f) {
          auto& w = e.waveform;
          const juce::Point<float> centre (MorvelWaveform::plotInset + w.plotWidth() * 0.5f,
                                           MorvelWaveform::plotInset + w.plotHeight() * 0.5f);
          if (f == 2) move (w, centre);
          // Fifteen steps of 12 carry the region 180 to the right by frame 19. The double click at
          // frame 40 acts on the region after the drag is over.
          dragAcross (w, centre, { 12.0f, 0.0f }, f, 4, 20);
          if (f == 40)
              w.mouseDoubleClick (morvel::test::makeMouseEvent (w, centre, withButtons (juce::ModifierKeys::leftButtonModifier)));
      },
      64 },
    { "main-idle-wave-fades-out", true, false, {}, {}, 48, 12 },
    { "main-shown-again", true, true, {},
      [] (Editor& e, MorvelAudioProcessor& p, int f) {
          if (f == 4) e.setPage (EditorPage::Fx);
          // The order changes to 2, 3, 4, 5, 0, 1 while the main page is hidden, so on its return
          // at frame 12 the page must not show what it drew for the old order.
          if (f == 8)
              for (int s = 0; s < 6; ++s)
                  p.fxOrder[(size_t) s] = (s + 2) % 6;
          if (f == 12) e.setPage (EditorPage::Main);
          if (f == 24) e.fxView.onEditEngine (2);
          if (f == 32) e.setPage (EditorPage::Main);
      } },

    // The LFO page's moving states.
    { "lfo-knob-drag", true, false, showLinkedLfos,
      [] (Editor& e, MorvelAudioProcessor&, int f) {
          auto& v = e.lfoView;
          // Two knobs are dragged in turn: knob 1 of the first LFO upwards, then knob 0 of the
          // third LFO downwards. Both LFOs were linked in setUp.
          const auto depth = lfoKnob (0, 1), sync = lfoKnob (2, 0);
          if (f == 2 || f == 26)
              morvel::test::MouseDriver (v).press (f == 2 ? depth : sync);
          else if (f > 2 && f < 20)
              dragTo (v, depth, depth.translated (0.0f, -3.0f * (float) (f - 2)));
          else if (f == 20)
          {
              // By frame 19 the pointer has moved 51 up, so the depth must have risen above its
              // starting 0.9. Without this check the case could pass with a drag that missed the
              // knob.
              EXPECT_GT (v.boxes[0].depth, 0.9f);
              releaseAt (v, depth, depth.translated (0.0f, -54.0f));
          }
          else if (f > 26 && f < 44)
              dragTo (v, sync, sync.translated (0.0f, 4.0f * (float) (f - 26)));
          else if (f == 44)
              releaseAt (v, sync, sync.translated (0.0f, 72.0f));
      } },
    { "lfo-choose-and-unlink", true, false, showLinkedLfos,
      [] (Editor& e, MorvelAudioProcessor&, int f) {
          auto& v = e.lfoView;
          namespace lgeo = morvel::geometry::lfo;
          // The box at index 1 is the one showLinkedLfos leaves unlinked, so a click on it opens
          // the choice of engine.
          const auto box = lgeo::box (lgeo::kBoxX[1]).toDesign().getCentre();
          if (f == 1)
              move (v, box); // the plus sign turns
          else if (f == 9)
              clickAt (v, box);
          else if (f >= 10 && f <= 16)
              move (v, v.engineItemBounds[1][(size_t) (f - 10)].getCentre());
          else if (f == 17)
          {
              // Confirms that the click at frame 9 opened the list before an item in it is
              // clicked. The later mode checks do the same for the finished link and for the
              // unlinking.
              EXPECT_EQ (v.boxes[1].mode, LfoBoxMode::ChoosingEngine);
              clickAt (v, v.engineItemBounds[1][0].getCentre()); // GRAIN
          }
          else if (f >= 18 && f <= 24)
              move (v, v.paramItemBounds[1][(size_t) (f - 18)].getCentre());
          else if (f == 25)
              clickAt (v, v.paramItemBounds[1][2].getCentre());
          else if (f == 28)
              move (v, v.shapeBounds[1][3].getCentre());
          else if (f == 29)
              clickAt (v, v.shapeBounds[1][3].getCentre());
          else if (f == 34)
              move (v, v.unlinkBounds[0].getCentre());
          else if (f == 36)
          {
              EXPECT_EQ (v.boxes[1].mode, LfoBoxMode::Linked);
              clickAt (v, v.unlinkBounds[0].getCentre());
              EXPECT_EQ (v.boxes[0].mode, LfoBoxMode::Unassigned);
          }
          else if (f == 42)
              move (v, v.goBackBounds.getCentre()); // GO BACK lights up
      } },
    { "lfo-shown-again", true, true, showLinkedLfos,
      [] (Editor& e, MorvelAudioProcessor&, int f) {
          if (f == 10)
              e.setPage (EditorPage::Fx);
          else if (f == 14)
              e.setPage (EditorPage::Lfo);
      } },
    { "lfo-after-other-scale", true, false,
      [] (MorvelAudioProcessorEditor& e, MorvelAudioProcessor& p) {
          // The links are made first, so the layers drawn at the other scale already hold them.
          showLinkedLfos (e, p);
          paintAtTheOtherScale (e);
      } },

    // The preset browser's moving states.
    { "presets-typing", true, false, [] (MorvelAudioProcessorEditor& e, MorvelAudioProcessor& p) { showPresets (e, p); },
      [] (Editor& e, MorvelAudioProcessor&, int f) {
          auto& v = e.presetView;
          // Nine characters, one typed per frame from 8 to 16. The two backspaces then take off X
          // and M, which leaves DUB ROO.
          static const char* const keys = "DUB ROOMX";
          if (f == 1)
              move (v, v.searchBounds.getCentre()); // the title glows, the caret blinks
          else if (f == 6)
          {
              EXPECT_TRUE (v.searchHover);
              clickAt (v, v.searchBounds.getCentre());
              EXPECT_TRUE (v.searchTyping);
          }
          else if (f >= 8 && f < 17)
              typeKey (v, keys[f - 8], (juce::juce_wchar) keys[f - 8]);
          else if (f == 18 || f == 19)
              typeKey (v, juce::KeyPress::backspaceKey);
          else if (f == 22)
              typeKey (v, juce::KeyPress::downKey);
          else if (f == 24)
              typeKey (v, juce::KeyPress::tabKey);
          else if (f == 28)
              move (v, v.clearBounds.getCentre());
          else if (f == 34)
          {
              // Looks at just the first two letters, since a down key and a tab have gone through
              // the same handler after the typing.
              EXPECT_EQ (v.searchText.substring (0, 2), "DU");
              typeKey (v, juce::KeyPress::escapeKey);
          }
          else if (f == 36)
              move (v, { 500.0f, 340.0f });
      } },
    { "presets-hover-and-scroll", true, false, [] (MorvelAudioProcessorEditor& e, MorvelAudioProcessor& p) { showPresets (e, p); },
      [] (Editor& e, MorvelAudioProcessor&, int f) {
          auto& v = e.presetView;
          const auto star = [] (int row) { return juce::Point<float> (529.0f, rowCentre (row).y); };
          // Here k counts along chipSequence, and the entry found there is the index into
          // chipRects; the two numberings are kept apart.
          const auto chip = [&v] (int k) { return v.chipRects[(size_t) v.chipSequence[(size_t) k]].getCentre(); };
          const auto bar = v.listScrollbarBounds.getCentre();
          if (f < 8)
          {
              move (v, rowCentre (f - 1));
              EXPECT_GE (v.hoveredPreset, 0) << "row " << f - 1;
          }
          else if (f < 15)
              move (v, star (f < 11 ? f - 8 : 2));
          else if (f == 15)
          {
              ASSERT_GE (v.hoveredPreset, 0);
              // The flag is read before the click and compared after it, so the check holds
              // whether or not the preset was a favourite. The sync brings the view's flags up to
              // date at once, without waiting for a tick.
              const bool was = v.favouriteFlags[(size_t) v.hoveredPreset] != 0;
              clickAt (v, star (2)); // a favourite
              v.syncFavourites();
              EXPECT_NE (v.favouriteFlags[(size_t) v.hoveredPreset] != 0, was);
          }
          else if (f < 21)
              wheelAt (v, rowCentre (3), -0.15f);
          else if (f < 25)
          {
              move (v, chip (f - 20));
              EXPECT_EQ (v.hoveredChip, v.chipSequence[(size_t) (f - 20)]);
          }
          else if (f == 25 || f == 26)
              clickAt (v, chip (0)); // FAV, then off again
          else if (f < 31)
              wheelAt (v, chip (5), -0.1f);
          else if (f < 34)
              move (v, v.saveButtonBounds.getCentre().translated ((float) (f - 31), 0.0f));
          else if (f < 37)
              move (v, v.shuffleBounds.getCentre());
          else if (f == 37)
              clickAt (v, v.shuffleBounds.getCentre());
          else if (f == 41)
              clickAt (v, rowCentre (2)); // a preset is loaded
          else if (f == 42)
              morvel::test::MouseDriver (v).press (bar);
          else if (f < 47)
              dragTo (v, bar, bar.translated (0.0f, 6.0f * (float) (f - 42)));
          else if (f == 47)
              releaseAt (v, bar, bar.translated (0.0f, 30.0f));
      } },
    { "presets-banks", true, false, [] (MorvelAudioProcessorEditor& e, MorvelAudioProcessor& p) { showPresets (e, p); },
      [] (Editor& e, MorvelAudioProcessor&, int f) {
          auto& v = e.presetView;
          const int banks = (int) v.bankRowRects.size();
          // With no banks listed there is nothing to point at, and the indexing below would be out
          // of range.
          if (banks == 0)
              return;
          if (f < 2 + banks)
              move (v, v.bankRowRects[(size_t) (f - 2 < 0 ? 0 : f - 2)].getCentre());
          else if (f == 10)
          {
              for (int b = 0; b < banks; ++b)
                  if (! v.activateRects[(size_t) b].isEmpty())
                      move (v, v.activateRects[(size_t) b].getCentre());
          }
          else if (f == 14 || f == 20)
          {
              // Picks the first bank with no activate button and stops there, so that one bank is
              // clicked per frame. The second click lands on the same bank as long as the buttons
              // have not changed.
              for (int b = 0; b < banks; ++b)
                  if (v.activateRects[(size_t) b].isEmpty())
                  {
                      clickAt (v, v.bankRowRects[(size_t) b].getCentre()); // the filter, then off again
                      break;
                  }
          }
          else if (f == 24)
              move (v, { 500.0f, 340.0f });
      } },
    { "presets-save-dialog", true, false, [] (MorvelAudioProcessorEditor& e, MorvelAudioProcessor& p) { showPresets (e, p); },
      [] (Editor& e, MorvelAudioProcessor&, int f) {
          auto& v = e.presetView;
          if (f == 2)
              clickAt (v, v.saveButtonBounds.getCentre());
          else if (f >= 4 && f < 8)
              v.nameField.insertTextAtCaret (juce::String::charToString ((juce::juce_wchar) ("DUSK"[f - 4])));
          else if (f >= 8 && f < 14)
              move (v, v.dialogChipRects[(size_t) (f - 6)].getCentre());
          else if (f == 14 || f == 16)
              clickAt (v, v.dialogChipRects[(size_t) (f == 14 ? 4 : 9)].getCentre());
          else if (f == 18)
              move (v, v.dialogSaveBounds.getCentre());
          else if (f == 22)
              move (v, v.dialogCancelBounds.getCentre());
          else if (f == 26)
          {
              // Confirms that the dialog is still open and a chip has been picked before
              // cancelling, so the frames before this did show it in use. Cancelling means the
              // typed name is not saved.
              EXPECT_TRUE (v.saveDialogOpen);
              EXPECT_GE (v.firstPick, 2);
              clickAt (v, v.dialogCancelBounds.getCentre()); // the list comes back
          }
          else if (f == 30)
              move (v, rowCentre (2));
      } },
    { "presets-delete", true, false,
      [] (MorvelAudioProcessorEditor& e, MorvelAudioProcessor& p) {
          showPresets (e, p);
          // A preset of the user's own is saved so that the case has one to delete. It is made
          // current in both the context and the processor, then brought into view.
          const int index = p.saveUserPreset ("A TEST PRESET", -1, -1, "TESTER", {});
          ASSERT_GE (index, 0);
          e.context.currentPresetIndex = index;
          p.selectedPreset.store (index);
          e.presetView.showCurrentPreset();
      },
      [] (Editor& e, MorvelAudioProcessor&, int f) {
          auto& v = e.presetView;
          if (f == 2)
              move (v, v.deleteBounds.getCentre());
          else if (f == 6)
              clickAt (v, v.deleteBounds.getCentre()); // DELETE?
          else if (f == 10)
          {
              // The first click must only ask. The case answers no at frame 18, asks again at 22
              // and answers yes at 26, so both ways out of the question are painted.
              EXPECT_TRUE (v.pendingDeleteKey.isNotEmpty());
              move (v, v.yesBounds.getCentre());
          }
          else if (f == 14)
              move (v, v.noBounds.getCentre());
          else if (f == 18)
              clickAt (v, v.noBounds.getCentre()); // cancelled
          else if (f == 22)
              clickAt (v, v.deleteBounds.getCentre());
          else if (f == 26)
          {
              clickAt (v, v.yesBounds.getCentre()); // deleted: nothing is current
              EXPECT_EQ (e.context.currentPresetIndex, -1);
          }
      } },
    { "presets-shown-again", true, true, [] (MorvelAudioProcessorEditor& e, MorvelAudioProcessor& p) { showPresets (e, p); },
      [] (Editor& e, MorvelAudioProcessor&, int f) {
          // Leaves for the LFO page and returns through openPresetPage, so the page to go back to
          // is noted again as it was at the first opening.
          if (f == 10)
              e.setPage (EditorPage::Lfo);
          else if (f == 14)
              openPresetPage (e);
      } },
    { "presets-after-other-scale", true, false,
      [] (MorvelAudioProcessorEditor& e, MorvelAudioProcessor& p) {
          showPresets (e, p);
          paintAtTheOtherScale (e);
      } },
};

// Runs every case at both scales. GoogleTest accepts letters, digits and underscores in these
// names, so fx-card-drag at 1.5 becomes fx_card_drag_1_5x.
INSTANTIATE_TEST_SUITE_P (Pages, IncrementalPaint, testing::Combine (testing::ValuesIn (paintCases), testing::Values (1.0f, 1.5f)),
                          [] (const testing::TestParamInfo<std::tuple<PaintCase, float>>& info) {
                              auto name = juce::String (std::get<0> (info.param).name).replace ("-", "_");
                              return (name + (std::get<1> (info.param) == 1.0f ? "_1x" : "_1_5x")).toStdString();
                          });

// The tour over its live demo, frame by frame on the overlay's clock: the overlay's animations
// and the demo editor's views below it. A frame is 17 ms, so the demo (which renders its audio
// and then ticks its views at 60 Hz with each overlay tick) ticks its views in every frame and
// none shows newer audio than its last repaint asked for.
struct TourPaintCase
{
    const char* name;
    // May be empty, unlike play, which is called without a check.
    std::function<void (MorvelTourOverlay&)> reach; // brings the tour at once to where the case starts
    std::function<void (MorvelTourOverlay&)> play;  // starts what the frames watch
    // Rounded up to whole frames of 17 ms: 1200 takes 71 ticks, 1207 ms. They are ticked but not
    // painted, so the first whole paint shows the state they lead to.
    double skipMs;                                  // played before the first frame
    int frames;
    // Proves that the case met the state it is named for; if a change in the tour's timing moved
    // that state out of the frames, the test fails here and not by watching nothing.
    std::function<bool (const MorvelTourOverlay&)> shows; // holds in at least one of the frames
};

void PrintTo (const TourPaintCase& c, std::ostream* os)
{
    *os << c.name;
}

// Step n (0-based) showing, its card settled and its demonstration done.
void reachStep (MorvelTourOverlay& o, int n)
{
    // The first flush finishes the intro, the second the first step, and each next is flushed
    // before the following one. Reaching step 3 thus takes three calls to next, and a further one
    // in play starts the change to step 4.
    o.flushSegments();
    o.startTour();
    o.flushSegments();
    for (int k = 0; k < n; ++k)
    {
        o.next();
        o.flushSegments();
    }
}

class TourIncrementalPaint : public EditorFixture, public testing::WithParamInterface<std::tuple<TourPaintCase, float>>
{
};

TEST_P (TourIncrementalPaint, FramesOfRepaintedAreasEqualAFreshPaint)
{
    const auto& [c, scale] = GetParam();
    constexpr double frameMs = 17.0;
    auto& e = openEditor();
    e.setUiScale (scale);
    // Set before openTour, so the demo is already out of real time when it starts and depends on
    // the overlay's ticks.
    e.tourDemoRealtime = false;
    e.openTour();
    auto* overlay = e.tourOverlay.get();
    ASSERT_NE (overlay, nullptr);
    // Replaces the writing of the tour's state with nothing, so a run does not leave the tour
    // recorded as seen.
    overlay->writeState = [] (const juce::String&) {};
    double now = 0.0;
    // The overlay reads its time from now, which moves just by the 17 ms added per frame, so the
    // animations do not depend on how fast the test runs. The timer is woken after the clock is in
    // place.
    overlay->clock = [&now] { return now; };
    overlay->wakeTimer();

    if (c.reach)
        c.reach (*overlay);
    c.play (*overlay);
    for (double t = 0.0; t < c.skipMs; t += frameMs)
    {
        now += frameMs;
        overlay->timerCallback();
    }
    morvel::test::IncrementalRender render (e);

    int framesWithAreas = 0;
    bool shown = false;
    for (int f = 1; f <= c.frames; ++f)
    {
        now += frameMs;
        // Ticks the overlay by hand; no messages are pumped in this loop, so each frame has
        // exactly one tick from the test.
        overlay->timerCallback();
        shown = shown || c.shows (*overlay);
        framesWithAreas += render.frame() > 0 ? 1 : 0;
        // Every sixth frame is compared, and the last one too when it is no multiple of 6: with 40
        // frames, that is 6 to 36 and then 40.
        if ((f % 6 == 0 || f == c.frames) && ! framesMatch (render, e, c.name, scale, f))
            return;
    }
    EXPECT_GT (framesWithAreas, 0) << "nothing was repainted";
    EXPECT_TRUE (shown) << c.name << ": the frames did not show what they watch";
}

// Each row moves the tour to its start, begins one change and names a condition seen only while
// that change is under way, such as an alpha between 0 and 1.
const TourPaintCase tourPaintCases[] {
    { "intro-fades-in", {}, [] (MorvelTourOverlay&) {}, 0.0, 40,
      [] (const MorvelTourOverlay& o) { return o.introAlpha > 0.0f && o.introAlpha < 1.0f; } },
    { "first-spotlight-grows", [] (MorvelTourOverlay& o) { o.flushSegments(); }, [] (MorvelTourOverlay& o) { o.startTour(); },
      0.0, 90, [] (const MorvelTourOverlay& o) { return o.spotMoving; } },
    // The cursor comes up at NEXT, flies to LOOP, waits for the beat, clicks, and the ripple fades.
    { "cursor-flies-and-clicks", [] (MorvelTourOverlay& o) { o.flushSegments(); },
      [] (MorvelTourOverlay& o) { o.startTour(); }, 1200.0, 260,
      [] (const MorvelTourOverlay& o) { return o.pulsePhase >= 0.0f && o.cursorAlpha > 0.0f; } },
    { "next-card-slides-in", [] (MorvelTourOverlay& o) { reachStep (o, 0); }, [] (MorvelTourOverlay& o) { o.next(); }, 0.0, 120,
      [] (const MorvelTourOverlay& o) { return o.currentStep == 1 && o.cardSlide > 0.0f && o.cardSlide < 1.0f; } },
    // CHANGE THE LOOP to SIX EFFECTS: the cursor clicks the strip, the spotlight follows it, the page changes.
    { "spotlight-follows-a-click", [] (MorvelTourOverlay& o) { reachStep (o, 3); }, [] (MorvelTourOverlay& o) { o.next(); },
      0.0, 110, [] (const MorvelTourOverlay& o) { return o.spotMoving && o.cursorAlpha > 0.0f; } },
    { "outro", [] (MorvelTourOverlay& o) { reachStep (o, 9); }, [] (MorvelTourOverlay& o) { o.next(); }, 0.0, 50,
      [] (const MorvelTourOverlay& o) { return o.state == MorvelTourOverlay::TourState::Outro && o.introAlpha > 0.0f; } },
    { "close-fades", [] (MorvelTourOverlay& o) { reachStep (o, 1); }, [] (MorvelTourOverlay& o) { o.close (true); }, 0.0, 25,
      [] (const MorvelTourOverlay& o) { return o.scrimAlpha > 0.0f && o.scrimAlpha < 1.0f; } },
};

INSTANTIATE_TEST_SUITE_P (Tour, TourIncrementalPaint,
                          testing::Combine (testing::ValuesIn (tourPaintCases), testing::Values (1.0f, 1.5f)),
                          [] (const testing::TestParamInfo<std::tuple<TourPaintCase, float>>& info) {
                              auto name = juce::String (std::get<0> (info.param).name).replace ("-", "_");
                              return (name + (std::get<1> (info.param) == 1.0f ? "_1x" : "_1_5x")).toStdString();
                          });
} // namespace

// The fx and deep pages draw their layers at their first paint, not when built, and free
// them when hidden.
class PageLayers : public EditorFixture, public testing::WithParamInterface<float>
{
};

TEST_P (PageLayers, AreDrawnAtTheFirstPaintAndFreedWhenThePageHides)
{
    auto& e = openEditor();
    e.setUiScale (GetParam());
    struct Case
    {
        const char* page;
        std::function<void()> show;
        std::function<std::size_t()> bytes;
    };
    // Both cases end on the main page, so the second starts from the same place as the first, with
    // neither page showing.
    const Case cases[] {
        { "fx", [&e] { e.setPage (EditorPage::Fx); }, [&e] { return e.fxView.layerBytes(); } },
        { "deep", [&e] { e.fxView.onEditEngine (1); }, [&e] { return e.deepView.layerBytes(); } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.page);
        c.show();
        // Showing the page may ask for a repaint but must not draw the layers itself.
        EXPECT_EQ (c.bytes(), 0u) << "drawn before any paint";
        // Building the render paints the editor whole once, and that first paint is what must
        // create the layers.
        morvel::test::IncrementalRender render (e);
        EXPECT_GT (c.bytes(), 0u);
        e.setPage (EditorPage::Main);
        EXPECT_EQ (c.bytes(), 0u) << "kept while hidden";
    }
}

INSTANTIATE_TEST_SUITE_P (Scales, PageLayers, testing::Values (1.0f, 1.5f));
