#include <benchmark/benchmark.h>
#include "editor/MorvelAudioProcessorEditor.h"
#include "editor/pages/EngineScope.h"
#include "processor/MorvelAudioProcessor.h"
#include "resources/Resources.h"

#include <cmath>
#include <cstdlib>
#include <memory>

namespace
{
// A processor whose preset folder is temporary and whose editor offers no tour.
class EditorRig
{
public:
    EditorRig()
    {
        root = juce::File::getSpecialLocation (juce::File::tempDirectory)
                   .getChildFile ("quirn-editor-bench-" + juce::String::toHexString (juce::Random::getSystemRandom().nextInt64()));
        ::setenv ("MORVEL_PRESET_DIR", root.getFullPathName().toRawUTF8(), 1);
        ::setenv ("MORVEL_FACTORY_SHARED_DIR", root.getChildFile ("no-shared-bank").getFullPathName().toRawUTF8(), 1);
        ::unsetenv ("MORVEL_TOUR");
        processor = std::make_unique<MorvelAudioProcessor>();
    }

    ~EditorRig()
    {
        processor.reset();
        root.deleteRecursively();
    }

    MorvelAudioProcessor& get() { return *processor; }

private:
    juce::File root;
    std::unique_ptr<MorvelAudioProcessor> processor;
};

// Opening the editor (views, grip, listeners, the cached background).
void editorOpen (benchmark::State& state)
{
    EditorRig rig;
    for (auto _ : state)
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (rig.get().createEditor());
        benchmark::DoNotOptimize (editor.get());
    }
}
BENCHMARK (editorOpen)->Unit (benchmark::kMillisecond);

// Decoding one embedded background (the cache is bypassed): what the first editor of a
// process pays for the normal one, and a high-density display for the large one.
void backgroundDecode (benchmark::State& state)
{
    const auto r = morvel::resources::get ((int) state.range (0));
    if (r.isEmpty())
    {
        state.SkipWithError ("the background is not embedded");
        return;
    }
    for (auto _ : state)
    {
        auto image = juce::ImageFileFormat::loadFrom (r.data, r.size);
        benchmark::DoNotOptimize (image.getPixelData());
    }
}
BENCHMARK (backgroundDecode)->Arg (morvel::resources::background)->Arg (morvel::resources::backgroundHiRes)->Unit (benchmark::kMillisecond);

// One full repaint of the editor with every view at scale 1 or 1.5, into an image.
void editorFullPaint (benchmark::State& state)
{
    EditorRig rig;
    std::unique_ptr<MorvelAudioProcessorEditor> editor (dynamic_cast<MorvelAudioProcessorEditor*> (rig.get().createEditor()));
    editor->setUiScale ((float) state.range (0) / 100.0f);
    juce::Image image (juce::Image::ARGB, editor->getWidth(), editor->getHeight(), true);
    for (auto _ : state)
    {
        juce::Graphics g (image);
        editor->paintEntireComponent (g, true);
    }
}
BENCHMARK (editorFullPaint)->Arg (100)->Arg (150)->Unit (benchmark::kMillisecond);

// The waveform's tick that follows a capture, which builds its overview of the 16 beats of
// history (600 columns per beat) on the message thread, at 48 and 192 kHz; and a paint of
// the loop view afterwards.
void waveformOverview (benchmark::State& state)
{
    EditorRig rig;
    auto& processor = rig.get();
    const auto rate = (double) state.range (0);
    processor.prepareToPlay (rate, 512);
    const int beat = (int) (rate / 2.0), frames = 16 * beat;
    juce::MemoryBlock dry ((size_t) frames * 2 * sizeof (float)), wet ((size_t) frames * 2 * sizeof (float));
    for (auto* block : { &dry, &wet })
    {
        auto* data = static_cast<float*> (block->getData());
        for (int i = 0; i < 2 * frames; ++i)
            data[i] = 0.3f * std::sin ((float) i * 0.001f);
    }
    processor.loopEngine.restoreStateSnapshot (dry, wet, true, frames, 4 * beat, frames, rate, 4.0f, frames, 0);

    std::unique_ptr<MorvelAudioProcessorEditor> editor (dynamic_cast<MorvelAudioProcessorEditor*> (processor.createEditor()));
    auto& waveform = editor->waveform;
    waveform.drivenExternally = true;
    for (auto _ : state)
    {
        waveform.dryOverview.clear();
        waveform.timerCallback();
        benchmark::DoNotOptimize (waveform.dryOverview.data());
    }
    if (waveform.dryOverview.size() != 9600)
        state.SkipWithError ("no overview");
}
BENCHMARK (waveformOverview)->Arg (48000)->Arg (192000)->Unit (benchmark::kMillisecond);

void waveformLoopPaint (benchmark::State& state)
{
    EditorRig rig;
    auto& processor = rig.get();
    processor.prepareToPlay (48000.0, 512);
    constexpr int frames = 16 * 24000;
    juce::MemoryBlock dry ((size_t) frames * 2 * sizeof (float), true), wet ((size_t) frames * 2 * sizeof (float), true);
    processor.loopEngine.restoreStateSnapshot (dry, wet, true, frames, 96000, frames, 48000.0, 4.0f, frames, 0);
    std::unique_ptr<MorvelAudioProcessorEditor> editor (dynamic_cast<MorvelAudioProcessorEditor*> (processor.createEditor()));
    auto& waveform = editor->waveform;
    waveform.drivenExternally = true;
    waveform.timerCallback();
    juce::Image image (juce::Image::ARGB, waveform.getWidth(), waveform.getHeight(), true);
    for (auto _ : state)
    {
        juce::Graphics g (image);
        waveform.paintEntireComponent (g, true);
    }
}
BENCHMARK (waveformLoopPaint)->Unit (benchmark::kMillisecond);

// The waveform's idle wave at full strength, one tick and one paint of the whole component at
// scale 1 or 1.5 (no loop, silent input).
void waveformIdleTick (benchmark::State& state)
{
    EditorRig rig;
    rig.get().prepareToPlay (48000.0, 512);
    std::unique_ptr<MorvelAudioProcessorEditor> editor (dynamic_cast<MorvelAudioProcessorEditor*> (rig.get().createEditor()));
    const float scale = (float) state.range (0) / 100.0f;
    editor->setUiScale (scale);
    auto& waveform = editor->waveform;
    waveform.drivenExternally = true;
    waveform.timerCallback();
    juce::Image image (juce::Image::ARGB, juce::roundToInt ((float) waveform.getWidth() * scale),
                       juce::roundToInt ((float) waveform.getHeight() * scale), true);
    for (auto _ : state)
    {
        waveform.timerCallback();
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale (scale));
        waveform.paintEntireComponent (g, true);
    }
    if (waveform.idleLevel < 1.0f)
        state.SkipWithError ("the idle wave is not at full strength");
}
BENCHMARK (waveformIdleTick)->Arg (100)->Arg (150)->Unit (benchmark::kMicrosecond);
// The six engines' curves drawn once each into a tile's 47 x 30 curve area at scale 1 or 1.5.
void engineScopeCurves (benchmark::State& state)
{
    const float scale = (float) state.range (0) / 100.0f;
    juce::Image image (juce::Image::ARGB, juce::roundToInt (60 * scale), juce::roundToInt (40 * scale), true);
    const morvel::EngineScopeParams params;
    float clock = 0.0f;
    for (auto _ : state)
    {
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale (scale));
        clock += 1.0f / 60.0f;
        for (int engine = 0; engine < 6; ++engine)
            morvel::drawEngineScope (g, { 5, 5, 47, 30 }, engine, juce::Colour (0xff4589ff), clock, 1.0f, 120.0f, 1.0f,
                                     1.0f, &params);
    }
}
BENCHMARK (engineScopeCurves)->Arg (100)->Arg (150)->Unit (benchmark::kMicrosecond);

// One 16 ms tick of the engine scopes over the main tiles at scale 1 or 1.5: the timer step
// and the repaint of the tile block it asks for (six curves, three layers each).
void engineScopesTick (benchmark::State& state)
{
    EditorRig rig;
    std::unique_ptr<MorvelAudioProcessorEditor> editor (dynamic_cast<MorvelAudioProcessorEditor*> (rig.get().createEditor()));
    const float scale = (float) state.range (0) / 100.0f;
    editor->setUiScale (scale);
    editor->scopes.engineEnabledCopy.fill (true);
    juce::Image image (juce::Image::ARGB, editor->getWidth(), editor->getHeight(), true);
    const auto block = (MorvelFxScopes::tileBlockArea().toFloat() * scale).getSmallestIntegerContainer();
    for (auto _ : state)
    {
        editor->scopes.timerCallback();
        juce::Graphics g (image);
        g.reduceClipRegion (block);
        editor->paintEntireComponent (g, true);
    }
}
BENCHMARK (engineScopesTick)->Arg (100)->Arg (150)->Unit (benchmark::kMicrosecond);

// One 16 ms tick of the effect-chain page at rest: the timer step and the six card scope boxes it
// repaints.
void fxPageTick (benchmark::State& state)
{
    EditorRig rig;
    std::unique_ptr<MorvelAudioProcessorEditor> editor (dynamic_cast<MorvelAudioProcessorEditor*> (rig.get().createEditor()));
    const float scale = (float) state.range (0) / 100.0f;
    editor->setUiScale (scale);
    editor->setPage (EditorPage::Fx);
    juce::Image image (juce::Image::ARGB, editor->getWidth(), editor->getHeight(), true);
    juce::RectangleList<int> boxes;
    for (int slot = 0; slot < 6; ++slot)
    {
        const auto card = MorvelFxView::slotBounds (slot);
        const juce::Rectangle<float> scope (card.getX() + 41.1f, card.getY() + 12.6f, 57.0f, 55.0f);
        boxes.add ((scope * scale).getSmallestIntegerContainer());
    }
    for (auto _ : state)
    {
        editor->fxView.timerCallback();
        juce::Graphics g (image);
        g.reduceClipRegion (boxes);
        editor->paintEntireComponent (g, true);
    }
}
BENCHMARK (fxPageTick)->Arg (100)->Arg (150)->Unit (benchmark::kMicrosecond);
} // namespace
