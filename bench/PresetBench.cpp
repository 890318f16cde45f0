#include "bench/BenchSupport.h"
#include "editor/MorvelAudioProcessorEditor.h"
#include "processor/MorvelAudioProcessor.h"

#include <cstdlib>
#include <memory>

namespace
{
constexpr int bankCount = 20;
constexpr int presetsPerBank = 100;

// 2,000 presets (already migrated, so a scan rewrites nothing) in 20 expansion folders of a
// temporary preset root, and a processor over it.
class PresetTree
{
public:
    PresetTree()
    {
        root = juce::File::getSpecialLocation (juce::File::tempDirectory)
                   .getChildFile ("quirn-preset-bench-" + juce::String::toHexString (juce::Random::getSystemRandom().nextInt64()));
        ::setenv ("MORVEL_PRESET_DIR", root.getFullPathName().toRawUTF8(), 1);
        ::setenv ("MORVEL_FACTORY_SHARED_DIR", root.getChildFile ("no-shared-bank").getFullPathName().toRawUTF8(), 1);

        for (int bank = 0; bank < bankCount; ++bank)
        {
            const auto folder = root.getChildFile ("Expansions").getChildFile ("Bench Bank " + juce::String (bank));
            folder.createDirectory();
            for (int i = 0; i < presetsPerBank; ++i)
                folder.getChildFile ("Preset " + juce::String (i) + ".quirnpreset").replaceWithText (presetText (bank, i));
        }
        processor = std::make_unique<MorvelAudioProcessor>();
    }

    ~PresetTree()
    {
        processor.reset();
        root.deleteRecursively();
    }

    MorvelAudioProcessor& get() { return *processor; }

private:
    static juce::String presetText (int bank, int index)
    {
        juce::String params;
        for (int p = 0; p < 82; ++p)
            params << " p" << p << "=\"0." << (p * 7 + index) % 1000 << "\"";
        return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<MORVEL_PRESET name=\"Bank " + juce::String (bank) + " Preset "
               + juce::String (index) + "\" cat0=\"1\" cat1=\"3\" cat2=\"-1\" fxMask=\"63\" boostV=\"1\" mixV=\"1\" echoV=\"1\">\r\n"
               + "  <PARAMS" + params + ">\r\n    <FX_ORDER slot0=\"0\" slot1=\"1\" slot2=\"2\" slot3=\"3\" slot4=\"4\" slot5=\"5\"/>\r\n"
               + "  </PARAMS>\r\n</MORVEL_PRESET>\r\n";
    }

    juce::File root;
    std::unique_ptr<MorvelAudioProcessor> processor;
};

// The full scan: list, parse and sort 2,000 presets.
void presetScan (benchmark::State& state)
{
    PresetTree tree;
    auto& processor = tree.get();
    for (auto _ : state)
        processor.scanPresets();
    state.counters["presets"] = (double) processor.presets.size();
}

// What the preset page costs every 1.44 s while nothing changed: the fingerprint, no scan.
void presetIdlePoll (benchmark::State& state)
{
    PresetTree tree;
    auto& processor = tree.get();
    bool rescanned = false;
    for (auto _ : state)
        rescanned = processor.rescanPresetsIfChanged() || rescanned;
    state.counters["rescanned"] = rescanned ? 1.0 : 0.0;
}

// The preset page over the 2,000 presets, as the editor builds it.
struct PresetPageRig
{
    PresetTree tree;
    std::unique_ptr<juce::AudioProcessorEditor> editor { tree.get().createEditor() };
    MorvelPresetView& page = dynamic_cast<MorvelAudioProcessorEditor&> (*editor).presetView;
};

// One rebuild of the visible order per query change, alternating two queries of one kind: found
// by the strict pass (range 0), or only by the close-match pass after an empty strict one (1).
void presetSearch (benchmark::State& state)
{
    PresetPageRig rig;
    rig.page.syncFavourites();
    const juce::String strict[] = { "BANK 7 PRESET", "PRESET 42" };
    const juce::String close[] = { "PRSET 42", "BANC 7" };
    const auto* queries = state.range (0) == 0 ? strict : close;
    int i = 0;
    for (auto _ : state)
    {
        rig.page.searchText = queries[(i++) % 2];
        rig.page.updateVisibleOrder();
        benchmark::DoNotOptimize (rig.page.visibleOrder.data());
    }
    state.counters["close"] = rig.page.closeMatches ? 1.0 : 0.0;
}

// A full paint of the page at scale 1 (the order cached, as between two changes).
void presetPagePaint (benchmark::State& state)
{
    PresetPageRig rig;
    rig.editor->setSize (1000, 614);
    rig.page.setVisible (true);
    juce::Image image (juce::Image::ARGB, 1000, 614, true);
    for (auto _ : state)
    {
        juce::Graphics g (image);
        rig.page.paintEntireComponent (g, true);
    }
}
} // namespace

BENCHMARK (presetSearch)->Name ("presets/search rebuild/2000/strict")->Arg (0)->Unit (benchmark::kMillisecond)->MinTime (1.0);
BENCHMARK (presetSearch)->Name ("presets/search rebuild/2000/close matches")->Arg (1)->Unit (benchmark::kMillisecond)->MinTime (1.0);
BENCHMARK (presetPagePaint)->Name ("presets/page paint/2000")->Unit (benchmark::kMillisecond)->MinTime (1.0);
BENCHMARK (presetScan)->Name ("presets/scan/2000 in 20 banks")->Unit (benchmark::kMillisecond)->MinTime (2.0);
BENCHMARK (presetIdlePoll)->Name ("presets/idle poll/2000 in 20 banks")->Unit (benchmark::kMillisecond)->MinTime (2.0);
