#include <benchmark/benchmark.h>
#include "editor/main/MorvelChassisControls.h"
#include "editor/shell/EditorContext.h"

#include <atomic>

namespace
{
// The hardware strip on a context of its own, with a loop playing at 120 BPM.
struct StripRig
{
    explicit StripRig (float scale) : image (juce::Image::ARGB, juce::roundToInt (1000.0f * scale), juce::roundToInt (614.0f * scale), true),
                                      scale (scale)
    {
        context.hostBpm = &bpm;
        context.outputPeak = &peak;
        strip.context = &context;
        strip.setSize (1000, 614);
        strip.stopTimer();
        strip.hasLoop = [] { return true; };
        strip.isLoopActive = [] { return true; };
        strip.getHostPosition = [this] { return ppq; };
    }

    // Paints what the strip asked to repaint: the area, scaled like the editor does.
    void paint (juce::Rectangle<int> area)
    {
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale (scale));
        g.reduceClipRegion (area);
        strip.paint (g);
    }

    std::atomic<double> bpm { 120.0 };
    std::atomic<float> peak { 0.5f };
    double ppq = 0.0;
    EditorContext context;
    MorvelChassisControls strip;
    juce::Image image;
    float scale;
};

// One 60 Hz tick of a turning reel: the animation step, then the glow area it repaints
// (a new reel frame each tick: mask, halo blur and variant rebuilt, both looks drawn).
void chassisReelTick (benchmark::State& state)
{
    StripRig rig ((float) state.range (0) / 100.0f);
    const auto area = rig.strip.pressedGlow.destination().getUnion (rig.strip.releasedGlow.destination())
                          .getSmallestIntegerContainer().expanded (1);
    for (auto _ : state)
    {
        rig.ppq += 2.0 / 60.0;
        rig.strip.advanceAnimation (1.0 / 60.0);
        rig.paint (area);
    }
}
BENCHMARK (chassisReelTick)->Arg (100)->Arg (150)->Unit (benchmark::kMicrosecond);

// The whole LOOP area during the press flash, when both looks of the button are drawn.
void chassisPressFlashTick (benchmark::State& state)
{
    StripRig rig ((float) state.range (0) / 100.0f);
    const auto area = MorvelChassisControls::loopRepaintArea.getSmallestIntegerContainer();
    for (auto _ : state)
    {
        rig.strip.pressFlash = 0.5f;
        rig.ppq += 2.0 / 60.0;
        rig.strip.advanceAnimation (1.0 / 60.0);
        rig.paint (area);
    }
}
BENCHMARK (chassisPressFlashTick)->Arg (100)->Arg (150)->Unit (benchmark::kMicrosecond);

// A knob moving by one step: its repaint area, with a pointer frame decoded when it is not cached.
void chassisKnobStep (benchmark::State& state)
{
    StripRig rig ((float) state.range (0) / 100.0f);
    int frame = 0;
    for (auto _ : state)
    {
        frame = (frame + 37) % 101; // never in the eight-frame cache
        rig.strip.knobValues[1] = (float) frame / 100.0f;
        rig.strip.activeKnob = 1; // the paint keeps the dragged value
        rig.paint (rig.strip.knobRepaintBounds[1]);
    }
}
BENCHMARK (chassisKnobStep)->Arg (100)->Arg (150)->Unit (benchmark::kMicrosecond);
} // namespace
