/*
 * Exercises the demo rig behind the guided tour: decoding of its loop, the arithmetic that turns
 * elapsed time into 512-sample blocks, its separation from the user's folders, and its simulated
 * mouse. The loop tests encode short FLAC files in memory and pass the bytes to loadDemoLoop, so
 * they need no fixture. The rig tests save their presets first and build the rig afterwards,
 * because a demo instance reads the folders once and does not rescan. A rig that is not real-time
 * has already pre-rolled when its constructor returns, and the tests then move it on by hand with
 * renderBlock, advance or followClock.
 */
#include "editor/MorvelAudioProcessorEditor.h"
#include "processor/MorvelAudioProcessor.h"
#include "resources/Resources.h"
#include "storage/PresetFolders.h"
#include "tests/editor/support/EditorFixture.h"
#include "tests/support/AllocationCounter.h"
#include "tests/support/TempFolder.h"
#include "tests/tour/support/TourFixture.h"
#include "tour/MorvelTourDemoRig.h"

#include "tests/tour/support/GeometryPrinters.h"

#include <gtest/gtest.h>

namespace
{
using namespace morvel::test;
namespace ids = morvel::ids;

// A FLAC file of the given samples (16 bits) at a sample rate, as the shipped demo loop is made.
juce::MemoryBlock makeFlac (const std::vector<std::vector<float>>& channels, double rate)
{
    // The block is declared outside the inner scope because the file is complete only once the
    // writer and its stream are destroyed: the writer finishes the FLAC data and the stream trims
    // the block to its real size. Returning from inside the scope would hand back unfinished
    // bytes.
    juce::MemoryBlock bytes;
    {
        juce::FlacAudioFormat flac;
        std::unique_ptr<juce::AudioFormatWriter> writer (
            flac.createWriterFor (new juce::MemoryOutputStream (bytes, false), rate, (unsigned int) channels.size(), 16, {}, 0));
        if (writer == nullptr)
            return {};
        // The first channel sets the length, so there must be at least one channel and the others
        // must not be longer. A first channel of length 0 is allowed and gives a file with a
        // header and no samples.
        juce::AudioBuffer<float> buffer ((int) channels.size(), (int) channels[0].size());
        for (size_t c = 0; c < channels.size(); ++c)
            buffer.copyFrom ((int) c, 0, channels[c].data(), (int) channels[c].size());
        writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples());
    }
    return bytes;
}

// The samples as JUCE's reader gives them back (16-bit quantised).
std::vector<float> readBack (const juce::MemoryBlock& flacFile)
{
    juce::FlacAudioFormat flac;
    // The bytes must be a readable FLAC file with at least one channel, as makeFlac produces. The
    // reader owns the stream, and the flag deletes the stream if no reader can be made.
    std::unique_ptr<juce::AudioFormatReader> reader (
        flac.createReaderFor (new juce::MemoryInputStream (flacFile, false), true));
    juce::AudioBuffer<float> buffer ((int) reader->numChannels, (int) reader->lengthInSamples);
    reader->read (&buffer, 0, buffer.getNumSamples(), 0, true, true);
    // Channel 0 alone is returned, because that is the channel the demo loop is built from.
    return { buffer.getReadPointer (0), buffer.getReadPointer (0) + buffer.getNumSamples() };
}

// The frequency is in radians per sample, not in Hz. The two sines add up to at most 0.6 + 0.2 =
// 0.8, so nothing clips when the signal is stored in 16 bits.
std::vector<float> testSignal (int length, float frequency)
{
    std::vector<float> s ((size_t) length);
    for (int i = 0; i < length; ++i)
        s[(size_t) i] = 0.6f * std::sin ((float) i * frequency) + 0.2f * std::sin ((float) i * frequency * 7.3f);
    return s;
}

TEST (TourDemoLoop, TheShippedLoopIsEightBarsAt48kHz)
{
    const auto r = morvel::resources::get (morvel::resources::demoLoop);
    ASSERT_FALSE (r.isEmpty()) << "resources/demo-loop.flac is embedded as resource 31";
    const auto loop = MorvelTourDemoRig::loadDemoLoop (r.data, r.size);
    EXPECT_EQ (loop.getNumChannels(), 2);
    EXPECT_EQ (loop.getNumSamples(), 768000) << "16 s at 48 kHz: 1500 blocks, 32 beats at 120 BPM";
    // A silent buffer of the right length would pass the two checks above; the peak shows that
    // audio was decoded into it.
    EXPECT_GT (loop.getMagnitude (0, 0, loop.getNumSamples()), 0.05f);
}

TEST (TourDemoLoop, FramesComeFromTheFirstChannelResampledLinearly)
{
    // The channels carry different frequencies, so a loop made from the right channel or from a
    // mix of both would miss the expected values.
    const auto left = testSignal (4000, 0.01f), right = testSignal (4000, 0.03f);
    const auto file = makeFlac ({ left, right }, 24000.0);
    // Expected values come from the decoded file and not from the left signal: rounding to 16 bits
    // moves a sample by up to about 1.5e-5, more than the 1e-6 allowed below.
    const auto samples = readBack (file);
    const auto loop = MorvelTourDemoRig::loadDemoLoop (file.getData(), file.getSize());

    ASSERT_EQ (loop.getNumSamples(), 8000);
    const float* l = loop.getReadPointer (0);
    const float* r = loop.getReadPointer (1);
    for (int i = 0; i < 8000; ++i)
    {
        ASSERT_EQ (l[i], r[i]) << "both channels carry the first channel of the file, frame " << i;
        // Doubling the rate puts output frame i at file position i / 2. Frame 4 is sample 2
        // itself, and frame 5 is the mean of samples 2 and 3. The last frame, 7999, has no
        // right-hand neighbour, so the index stays at 3999 and the last sample is repeated.
        const int k = i / 2;
        const float expected = i % 2 == 0 ? samples[(size_t) k]
                                          : 0.5f * samples[(size_t) k] + 0.5f * samples[(size_t) std::min (k + 1, 3999)];
        ASSERT_NEAR (l[i], expected, 1e-6f) << "frame " << i << (i % 2 == 0 ? ": the file's sample" : ": the mean of its neighbours");
    }

    // A file at 48 kHz is taken as it is.
    const auto same = makeFlac ({ left }, 48000.0);
    const auto direct = MorvelTourDemoRig::loadDemoLoop (same.getData(), same.getSize());
    ASSERT_EQ (direct.getNumSamples(), 4000);
    // Exact equality is asked for here because equal rates leave nothing to interpolate.
    EXPECT_EQ (direct.getSample (0, 1234), readBack (same)[1234]);
}

TEST (TourDemoLoop, AnythingElseGivesSilence)
{
    // The text starts with the four-byte FLAC signature, so it gets past a look at the signature
    // and fails in the decoding proper.
    const char garbage[] = "fLaC but nothing a decoder could use beyond this point";
    const auto empty = makeFlac ({ std::vector<float> (0) }, 24000.0);
    struct Case
    {
        const char* name;
        const void* data;
        size_t size;
    };
    const Case cases[] {
        { "no data", nullptr, 0 },
        { "garbage", garbage, sizeof (garbage) },
        { "a file without samples", empty.getData(), empty.getSize() },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto loop = MorvelTourDemoRig::loadDemoLoop (c.data, c.size);
        EXPECT_EQ (loop.getNumChannels(), 2);
        // The fallback is one block long and not empty, so a caller gets a playable buffer even
        // when decoding fails. The length also tells it apart from a decoded loop.
        EXPECT_EQ (loop.getNumSamples(), 512);
        EXPECT_EQ (loop.getMagnitude (0, 512), 0.0f);
    }
}

TEST (TourDemoClock, BlocksDueFollowTheElapsedTime)
{
    struct Case
    {
        double elapsedMs;
        juce::int64 rendered;
        juce::int64 blocks;
    };
    // The count is the elapsed samples minus the rendered ones, divided by 512 and rounded down.
    // 10.7 ms are 513.6 samples, so one block is due; 10 ms are 480, so none. After 1000 ms with
    // 46 blocks done, (48000 - 23552) / 512 = 47.75 gives 47. Being ahead of the clock, as at 500
    // ms with 47 blocks done, or a time before the start gives 0 and not a negative count.
    const Case cases[] {
        { 0.0, 0, 0 },     { 10.0, 0, 0 },   { 10.7, 0, 1 },       { 20.0, 0, 1 },    { 21.4, 0, 2 },
        { 1000.0, 0, 93 }, { 1000.0, 46 * 512, 47 }, { 500.0, 47 * 512, 0 }, { -5.0, 0, 0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.elapsedMs);
        // Both times are shifted by 5000 ms, so a result that used the current time without
        // subtracting the start would be far off.
        EXPECT_EQ (MorvelTourDemoRig::blocksDue (5000.0 + c.elapsedMs, 5000.0, c.rendered), c.blocks);
    }
}

// Builds rigs on a bare component, without the user's editor around them. Tests keep the rig as a
// local, so it is destroyed before the parent, which is a member of the fixture.
class TourDemoRig : public TourFixture
{
protected:
    void SetUp() override
    {
        TourFixture::SetUp();
        parent.setBounds (0, 0, 1000, 614);
    }

    // The demo editor is made visible here, since JUCE passes over hidden components when it looks
    // for the one under a point. With realtime set, the rig is not pre-rolled in the constructor
    // and its timer does the rendering.
    std::unique_ptr<MorvelTourDemoRig> makeRig (bool realtime = false)
    {
        auto made = std::make_unique<MorvelTourDemoRig> (parent, realtime, loopFile.getData(), loopFile.getSize());
        if (auto* e = made->demoEditorView())
            e->setVisible (true);
        return made;
    }

    juce::Component parent;
    // An eight-bar loop like the shipped one: 384,000 samples at 24 kHz.
    juce::MemoryBlock loopFile = makeFlac ({ testSignal (384000, 0.02f) }, 24000.0);
};

TEST_F (TourDemoRig, ThePlayHeadPlaysAt120BpmFromAWholeSampleCount)
{
    auto rig = makeRig();
    ASSERT_EQ (rig->demoLoop.getNumSamples(), 768000);
    EXPECT_TRUE (rig->preRolled.load()) << "a rig that is not real-time pre-rolls at construction";
    // The pre-roll is 844 blocks, or 432128 samples. At 120 BPM and 48 kHz a beat lasts 24000
    // samples, so this is beat 18.0053, and the phase within a four-beat bar is 2.0053.
    EXPECT_EQ (rig->loopReadPosition, 844 * 512);
    EXPECT_DOUBLE_EQ (rig->barPhase(), std::fmod (844.0 * 512.0 / 24000.0, 4.0));

    const auto position = rig->playHead.getPosition();
    ASSERT_TRUE (position.hasValue());
    EXPECT_EQ (position->getBpm().orFallback (0.0), 120.0);
    EXPECT_TRUE (position->getIsPlaying());
    ASSERT_TRUE (position->getTimeSignature().hasValue());
    EXPECT_EQ (position->getTimeSignature()->numerator, 4);
    EXPECT_EQ (position->getTimeSignature()->denominator, 4);
    // Sample time and last bar start are left unset, so the processor has to work from the beat
    // position, tempo and time signature.
    EXPECT_FALSE (position->getTimeInSamples().hasValue());
    EXPECT_FALSE (position->getPpqPositionOfLastBarStart().hasValue());
    EXPECT_FALSE (position->getIsRecording());
    EXPECT_DOUBLE_EQ (*position->getPpqPosition(), 844.0 * 512.0 / 24000.0);

    // One pass of the loop is 1500 blocks and exactly 32 beats, so each wrap lands on a bar line.
    const double ppq = rig->playHead.ppqPosition.load();
    const auto read = rig->loopReadPosition;
    // A block is 512 / 24000 of a beat, which has no exact binary form. A running sum of 1500 such
    // steps could drift off 32.0, while a position worked out anew from the sample count does not.
    for (int i = 0; i < 1500; ++i)
        rig->renderBlock();
    EXPECT_EQ (rig->playHead.ppqPosition.load() - ppq, 32.0);
    // The read position keeps counting past the end of the loop instead of being reduced to it: it
    // goes from 432128 to 1200128. Dividing by the loop length therefore gives the number of
    // completed passes, here 0 and then 1.
    EXPECT_EQ (rig->loopReadPosition - read, 768000);
    EXPECT_EQ (rig->loopReadPosition / 768000 - read / 768000, 1) << "the loop wrapped once";
    EXPECT_DOUBLE_EQ (rig->barPhase(), std::fmod (844.0 * 512.0 / 24000.0, 4.0));
    EXPECT_TRUE (rig->processor()->hostPlaying.load());
    EXPECT_DOUBLE_EQ (rig->processor()->hostBpm.load(), 120.0);
}

TEST_F (TourDemoRig, RenderingABlockAllocatesNothing)
{
    // The listed bypass parameters are saved as 0, which switches those effects on. Echo, space
    // and grain thus run in the measured blocks and their allocations would be counted.
    savePresets ({ { "TOXIC", 0.8f, { ids::echoBypass, ids::spaceBypass, ids::grainBypass } } });
    auto rig = makeRig();
    for (int i = 0; i < 64; ++i)
        rig->renderBlock(); // past every engine's first block
    AllocationCounter counter;
    // 1600 blocks are more than the 1500 of one pass, so a wrap falls inside the count wherever it
    // starts. Here it starts at block 908 and the wrap comes 592 blocks later.
    for (int i = 0; i < 1600; ++i)
        rig->renderBlock(); // across a wrap of the loop
    EXPECT_EQ (counter.count(), 0);
}

TEST_F (TourDemoRig, AdvanceRendersAndAnimatesWhatTheTimeCallsFor)
{
    auto rig = makeRig();
    const auto start = rig->loopReadPosition;
    rig->advance (0.010);
    EXPECT_EQ (rig->loopReadPosition, start) << "10 ms are 480 samples: no whole block yet";
    rig->advance (0.010);
    EXPECT_EQ (rig->loopReadPosition, start + 512);
    rig->advance (1.0);
    // 1.02 s are 48960 samples, or 95.625 blocks. 95 blocks (48640 samples) are rendered and the
    // remaining 320 samples wait in pendingSamples for the next call, so short calls lose no time.
    EXPECT_EQ (rig->loopReadPosition - start, (juce::int64) (1.02 * 48000.0) / 512 * 512);
    EXPECT_NEAR (rig->pendingSamples, std::fmod (1.02 * 48000.0, 512.0), 1e-6);
    EXPECT_TRUE (rig->demoEditorView()->waveform.drivenExternally) << "animation ticks drive the demo views";
    EXPECT_LT (rig->pendingFrames, 1.0);

    // followClock renders what the wall clock asks for, at most 64 blocks, and drops the rest.
    rig->clockStartMs = 1000.0;
    rig->samplesRendered = 0;
    struct Tick
    {
        double nowMs;
        int blocks;
        juce::int64 rendered;
    };
    // At 3000 ms, 2000 ms or 96000 samples have passed and 1024 are rendered: 185 blocks are due,
    // 64 are rendered, and the counter jumps to 96000 so the backlog is not made up later. At 3010
    // ms, 480 samples are new, too few for a block; at 3011 ms, 528 are new and one block follows.
    const Tick ticks[] {
        { 1010.0, 0, 0 },          { 1021.4, 2, 1024 },      { 1031.0, 0, 1024 },
        { 3000.0, 64, 96000 },     { 3010.0, 0, 96000 },     { 3011.0, 1, 96512 },
    };
    for (const auto& t : ticks)
    {
        SCOPED_TRACE (t.nowMs);
        const auto before = rig->loopReadPosition;
        EXPECT_EQ (rig->followClock (t.nowMs), t.blocks);
        EXPECT_EQ (rig->samplesRendered, t.rendered);
        // The loop moves on by the blocks really rendered, even when the counter jumps. After a
        // stall the music resumes where it stopped instead of skipping ahead.
        EXPECT_EQ (rig->loopReadPosition - before, t.blocks * 512);
    }
}

TEST_F (TourDemoRig, TheShowcaseAndAlternativePresetsComeFromTheList)
{
    struct Case
    {
        const char* name;
        std::vector<const char*> keys;
        const char* showcase;
        const char* alternative;
    };
    // TOXIC wins in the first case although SNOW GLOBE is saved before it, so the saving order
    // does not decide. Names are matched exactly, including case. With a single match the
    // alternative stays empty and the same preset is not offered twice.
    const Case cases[] {
        { "TOXIC first", { "SNOW GLOBE", "TOXIC", "CLOCKWORK" }, "TOXIC", "SNOW GLOBE" },
        { "no TOXIC", { "CLOCKWORK", "SNOW GLOBE" }, "CLOCKWORK", "SNOW GLOBE" },
        { "only VORTEX", { "VORTEX" }, "VORTEX", "" },
        { "the alternative never repeats the showcase", { "VORTEX", "DREAMY CHAOS" }, "VORTEX", "DREAMY CHAOS" },
        { "case counts", { "toxic", "Snow Globe" }, "", "" },
        { "none", {}, "", "" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Each case starts from an empty user folder, and the rescan makes the fixture's processor
        // drop the presets of the case before. The new rig must come after savePresets, since it
        // reads the folder while it is being built.
        presetRoot.getChildFile ("User").deleteRecursively();
        processor->rescanPresetsIfChanged();
        std::vector<PresetSpec> specs;
        for (const auto* key : c.keys)
            specs.push_back ({ key, 0.5f, {} });
        savePresets (specs);
        auto rig = makeRig();
        EXPECT_EQ (rig->showcasePresetName(), juce::String (c.showcase));
        EXPECT_EQ (rig->alternativePresetName(), juce::String (c.alternative));
        EXPECT_EQ (rig->processor()->selectedPreset.load(), rig->findPresetIndex (c.showcase));
    }
}

TEST_F (TourDemoRig, TheShowcasePresetIsInEffectBeforeTheFirstBlock)
{
    savePresets ({ { "TOXIC", 0.37f, { ids::driveBypass } } });
    // A real-time rig, checked before its timer has rendered anything that could apply it.
    auto rig = makeRig (true);
    auto& demo = *rig->processor();
    EXPECT_FLOAT_EQ (demo.parameters.getRawParameterValue (ids::mix)->load(), 0.37f);
    EXPECT_FLOAT_EQ (demo.parameters.getRawParameterValue (ids::driveBypass)->load(), 0.0f);
    EXPECT_EQ (demo.selectedPreset.load(), demo.findPresetByKey ("TOXIC"));
    // The rig is destroyed before the user's mix is read, so a change made during its teardown
    // would be noticed too.
    rig.reset();
    EXPECT_EQ (processor->parameters.getRawParameterValue (ids::mix)->load(), 1.0f) << "the user's mix is untouched";
}

TEST_F (TourDemoRig, ADemoInstanceWritesNothingToTheUsersFolders)
{
    // A shared factory bank that a normal instance would install.
    const auto shared = root.getChildFile ("shared-bank");
    ASSERT_TRUE (shared.createDirectory());
    savePresets ({ { "SHIPPED", 0.5f, {} } });
    ASSERT_TRUE (presetRoot.getChildFile ("User/SHIPPED.quirnpreset").copyFileTo (shared.getChildFile ("SHIPPED.quirnpreset")));
    ASSERT_TRUE (shared.getChildFile ("bank.stamp").replaceWithText ("bank 2"));
    // The variable stays set to the end of the test, so both the bare demo processor and the later
    // rig could find a bank to install. The preset folder variable below is limited to the inner
    // block, after which the fixture's own folder applies again.
    const ScopedEnv sharedBank ("MORVEL_FACTORY_SHARED_DIR", shared.getFullPathName().toRawUTF8());

    // A preset root that does not exist yet stays that way.
    {
        const auto fresh = root.getChildFile ("fresh-root");
        const ScopedEnv presets ("MORVEL_PRESET_DIR", fresh.getFullPathName().toRawUTF8());
        MorvelAudioProcessor demo { MorvelAudioProcessor::DemoInstance {} };
        EXPECT_TRUE (demo.isDemoInstance);
        EXPECT_FALSE (fresh.exists()) << "no folder created, no factory bank installed";
    }

    // On the user's existing folders: favourites, saves, deletes, rescans, drag-out, launches.
    savePresets ({ { "MINE", 0.5f, {} } });
    // The readme is removed before the snapshot is taken. If the demo wrote it again, the folders
    // would differ from the snapshot; with the file left in place such a write could go unseen.
    presetRoot.getChildFile ("Expansions").getChildFile (morvel::expansionsReadmeName).deleteFile();
    const auto before = snapshotUserSide();

    auto rig = makeRig();
    auto& demo = *rig->processor();
    auto& demoEditor = *rig->demoEditorView();
    const int mine = demo.findPresetByKey ("MINE");
    // An assertion, because the index is used directly to look into the preset list below.
    ASSERT_GE (mine, 0);
    EXPECT_TRUE (demo.presets[(size_t) mine].isUser);
    EXPECT_GE (demo.findPresetByKey ("SHIPPED"), 0) << "read from the user folder";

    demo.toggleFavourite (mine, true);
    EXPECT_FALSE (demo.favourites[mine]);
    EXPECT_EQ (demo.saveUserPreset ("NEW ONE", 0, 0, {}, {}), -1);
    EXPECT_FALSE (demo.deleteUserPreset (mine));
    // The new file gives a rescan a real change to find, so the false result is a refusal and not
    // just an unchanged folder. It is deleted again afterwards, or the final comparison of
    // snapshots would fail on it.
    ASSERT_TRUE (presetRoot.getChildFile ("User").getChildFile ("LATER.quirnpreset").replaceWithText ("<x/>"));
    EXPECT_FALSE (demo.rescanPresetsIfChanged()) << "a demo never rescans (a rescan writes the readme)";
    presetRoot.getChildFile ("User").getChildFile ("LATER.quirnpreset").deleteFile();

    demoEditor.presetView.activateBank (0);
    EXPECT_FALSE (demoEditor.presetView.launcher ("https://wexmoor.com/quirn"));
    // The preparation runs first, so the empty path below means that the demo made no drag file,
    // not that nobody asked for one.
    demoEditor.mainView.prepareDragFile();
    EXPECT_EQ (demoEditor.renderLoopForDrag(), juce::String());
    EXPECT_EQ (demoEditor.mainView.getDragFilePath(), juce::String());
    EXPECT_FALSE (demoEditor.mainView.startFileDrag ("/tmp/x.wav"));
    EXPECT_EQ (demoEditor.updateChecker, nullptr);
    EXPECT_FALSE (demoEditor.resizeGrip->isVisible());

    // The rig goes before the comparison so that anything written by the destructors of the demo
    // editor and processor is included.
    rig.reset();
    EXPECT_EQ (snapshotUserSide(), before);
    EXPECT_FALSE (presetRoot.getChildFile ("Factory").getChildFile ("SHIPPED.quirnpreset").exists());
}

TEST_F (TourDemoRig, DemoOperationsFollowTheDemoEditor)
{
    auto rig = makeRig();
    auto& demo = *rig->processor();
    auto& e = *rig->demoEditorView();

    struct PageCase
    {
        int asked;
        EditorPage shown;
    };
    // Page numbers outside the range are clamped: 7 ends on the LFO page and -3 on the main page.
    // The last entry leaves the editor on the effects page, which the return-page checks below
    // start from.
    for (const auto& c : { PageCase { 7, EditorPage::Lfo }, PageCase { -3, EditorPage::Main }, PageCase { 1, EditorPage::Fx } })
    {
        rig->showPage (c.asked);
        EXPECT_EQ (e.page, c.shown) << c.asked;
        EXPECT_EQ (rig->currentPage(), (int) c.shown);
    }
    rig->showPage (3);
    EXPECT_EQ (e.presetReturnPage, EditorPage::Fx);
    // Asking for the preset page while it shows must not store that page as its own way back, or
    // leaving it would lead nowhere.
    rig->showPage (3);
    EXPECT_EQ (e.presetReturnPage, EditorPage::Fx) << "unchanged while the preset page shows";
    e.deepReturnPage = EditorPage::Main;
    // Going from the presets to the deep page takes over the page behind the presets, Fx, and not
    // the preset page itself. Main is stored beforehand so that a value left unchanged would be
    // noticed.
    rig->showPage (2);
    EXPECT_EQ (e.deepReturnPage, EditorPage::Fx);
    EXPECT_EQ (MorvelDeepView::pageToEngine[(size_t) e.deepView.page], rig->focusEngine());

    // The first enabled effect of the chain.
    auto setBypass = [&demo] (const char* id, float v) { demo.parameters.getParameter (id)->setValueNotifyingHost (v); };
    for (const auto* id : { ids::grainBypass, ids::echoBypass, ids::spaceBypass, ids::vinylBypass, ids::reverseBypass, ids::driveBypass })
        setBypass (id, 1.0f);
    // With all six effects bypassed there is no enabled slot, and the answer falls back to slot 1.
    EXPECT_EQ (rig->firstEnabledFxSlot(), 1);
    EXPECT_EQ (rig->targetPoint (12), juce::Point<float> (627.36316f, 154.72636f));
    EXPECT_EQ (rig->focusEngine(), 1);
    // Slots 0 and 4 trade engines, which keeps the order a permutation. The reverse effect, engine
    // 4, now sits in slot 0 and is the one effect switched on, so slot and engine numbers differ:
    // the card target must follow slot 0 while the focus must follow engine 4.
    demo.fxOrder[0].store (4);
    demo.fxOrder[4].store (0);
    setBypass (ids::reverseBypass, 0.0f);
    EXPECT_EQ (rig->firstEnabledFxSlot(), 0);
    EXPECT_NEAR (rig->targetPoint (12).x, 416.08624f, 1e-4f);
    EXPECT_NEAR (rig->targetPoint (12).y, 154.72636f, 1e-4f);
    EXPECT_EQ (rig->focusEngine(), 4);
    EXPECT_EQ (rig->targetBounds (12), MorvelTourDemoRig::fxCardRect (0));
    EXPECT_EQ (MorvelTourDemoRig::fxCardRect (-2), MorvelTourDemoRig::fxCardRect (0));
    EXPECT_NEAR (MorvelTourDemoRig::fxCardRect (5).getX(), 2257.0f * 0.33167496f, 1e-3f);
    EXPECT_NEAR (MorvelTourDemoRig::fxCardRect (5).getY(), 685.0f * 0.33167496f, 1e-3f);

    // A spot on the wave clear of the curve points.
    struct SpotCase
    {
        const char* name;
        std::array<juce::Point<float>, 4> inner; // points 1..4 in design units
        float x;
    };
    const auto far = juce::Point<float> (600.0f, 140.0f);
    // The spot stays on the middle line of the wave, 132 + 143 / 2 = 203.5, and moves sideways.
    // 300 is the first choice; with points at 300 and 348 it moves on to 396. A point at 348 alone
    // is 48 units away and leaves 300 free.
    const SpotCase spots[] {
        { "points 1 and 2 in the way", { juce::Point<float> (300.0f, 203.5f), { 348.0f, 203.5f }, far, far }, 396.0f },
        { "only point 2", { juce::Point<float> (600.0f, 260.0f), { 348.0f, 203.5f }, far, far }, 300.0f },
        { "none", { far, far, far, far }, 300.0f },
    };
    for (const auto& c : spots)
    {
        SCOPED_TRACE (c.name);
        for (size_t i = 0; i < 4; ++i)
        {
            // Turns design units into the stored 0 to 1 range: the wave starts at x 67 and y 132
            // and is 592 wide and 143 high. A point at (300, 203.5) is stored as about (0.394,
            // 0.5). Point 0 is left as it is, hence the i + 1.
            demo.envelopePoints[i + 1].x.store ((c.inner[i].x - 67.0f) / 592.0f);
            demo.envelopePoints[i + 1].y.store ((c.inner[i].y - 132.0f) / 143.0f);
        }
        const auto spot = rig->targetPoint (17);
        EXPECT_NEAR (spot.x, c.x, 1e-3f);
        EXPECT_EQ (spot.y, 203.5f);
        EXPECT_NEAR (rig->targetPoint (15).x, c.inner[0].x, 1e-3f);
        EXPECT_NEAR (rig->targetPoint (16).y, c.inner[1].y, 1e-3f);
    }

    // Identifiers run from 0 to 17, and others give (-1, -1). The same value stands for a known
    // target that is not on screen, so callers can test for one value in both cases.
    for (int id : { -1, 18, 99 })
        EXPECT_EQ (rig->targetPoint (id), juce::Point<float> (-1.0f, -1.0f)) << id;
    EXPECT_EQ (rig->targetPoint (0), juce::Point<float> (190.0f, 348.0f));
    EXPECT_NEAR (rig->targetPoint (5).x, 814.43964f, 1e-3f);
    EXPECT_NEAR (rig->targetPoint (5).y, 265.02637f, 1e-3f);
    EXPECT_EQ (rig->targetPoint (1), juce::Point<float> (-1.0f, -1.0f)) << "no loop: the SHAPE stepper is not drawn";

    // Typing into the search.
    rig->typeSearchText ("sno");
    EXPECT_EQ (e.presetView.searchText, "SNO");
    EXPECT_TRUE (e.presetView.searchTyping);
    EXPECT_TRUE (e.presetView.caretVisible);
    EXPECT_EQ (e.presetView.highlightedRow, 0);
    e.presetView.listScroll = 30.0f;
    // A blank text counts as no search, so no row is highlighted. The list was scrolled to 30 just
    // before to show that the scroll goes back to the top.
    rig->typeSearchText (" ");
    EXPECT_EQ (e.presetView.highlightedRow, -1);
    EXPECT_EQ (e.presetView.listScroll, 0.0f);

    rig->showPage (3);
    rig->typeSearchText ("sno");
    // These two positions are asked for while the preset page shows and after typing, because they
    // depend on how that page is laid out at the time.
    const auto search = rig->targetPoint (7), clear = rig->targetPoint (9);
    EXPECT_GT (search.x, 300.0f) << "the search field, laid out by a paint of the page";
    EXPECT_GT (clear.x, search.x);
    // No preset was saved in this test, so there is no row to point at: the point is the
    // off-screen value and the bounds are empty.
    EXPECT_EQ (rig->targetPoint (8), juce::Point<float> (-1.0f, -1.0f)) << "no alternative preset";
    EXPECT_TRUE (rig->targetBounds (8).isEmpty());

    // The waveform flag.
    e.waveform.flashShowsBars = false;
    rig->setWaveformFlag (true);
    EXPECT_TRUE (e.waveform.holdRegionFlash);
    EXPECT_TRUE (e.waveform.flashShowsBars);
    // Letting go ends the hold and leaves the bars setting on. It was cleared before the first
    // call, so the true value comes from setWaveformFlag.
    rig->setWaveformFlag (false);
    EXPECT_FALSE (e.waveform.holdRegionFlash);
    EXPECT_TRUE (e.waveform.flashShowsBars);
    EXPECT_FALSE (rig->hasLoop());
}

// A component that records the simulated events it receives.
struct Probe : juce::Component
{
    // Copies the values out of the event, because a MouseEvent is passed by reference and is good
    // only during the callback. Both points are in the probe's own coordinates.
    struct Event
    {
        std::string what;
        juce::Point<float> at, downAt;
        bool dragged, left;
    };
    // Besides storing the event it checks that the probe is the addressee and that the event
    // counts as a single click, so each test that uses a probe makes these checks for every event
    // received.
    void record (const std::string& what, const juce::MouseEvent& e)
    {
        events.push_back ({ what, e.position, e.mouseDownPosition, e.mouseWasDraggedSinceMouseDown(), e.mods.isLeftButtonDown() });
        EXPECT_EQ (e.eventComponent, this);
        EXPECT_EQ (e.getNumberOfClicks(), 1);
    }
    void mouseEnter (const juce::MouseEvent& e) override { record ("enter", e); }
    void mouseExit (const juce::MouseEvent& e) override { record ("exit", e); }
    void mouseMove (const juce::MouseEvent& e) override { record ("move", e); }
    void mouseDown (const juce::MouseEvent& e) override { record ("down", e); }
    void mouseDrag (const juce::MouseEvent& e) override { record ("drag", e); }
    void mouseUp (const juce::MouseEvent& e) override { record ("up", e); }
    std::string kinds() const
    {
        std::string s;
        for (const auto& e : events)
            s += (s.empty() ? "" : " ") + e.what;
        return s;
    }
    std::vector<Event> events;
};

TEST_F (TourDemoRig, SimulatedMouseEventsReachTheComponentUnderThePoint)
{
    auto rig = makeRig();
    auto& e = *rig->demoEditorView();
    Probe probe;
    probe.setBounds (600, 450, 100, 60);
    // Added last, the probe lies in front of the demo editor's own views and is the one hit
    // between (600, 450) and (700, 510).
    e.addAndMakeVisible (probe);

    rig->mouseMove ({ 650.0f, 470.0f });
    rig->mouseDown ({ 650.0f, 470.0f });
    rig->mouseUp ({ 650.0f, 470.0f });
    // There are two moves because mouseDown first moves the pointer to its point and then presses.
    // Indexes 3 and 4 below are thus the press and the release.
    EXPECT_EQ (probe.kinds(), "enter move move down up");
    EXPECT_EQ (probe.events.front().at, juce::Point<float> (50.0f, 20.0f)) << "in the component's own coordinates";
    EXPECT_TRUE (probe.events[3].left);
    EXPECT_FALSE (probe.events[4].left);
    EXPECT_FALSE (probe.events[4].dragged) << "a press and release at the same point";

    probe.events.clear();
    rig->mouseDown ({ 610.0f, 455.0f });
    rig->mouseDrag ({ 640.0f, 470.0f });
    rig->mouseDrag ({ 610.0f, 455.0f });
    rig->mouseUp ({ 610.0f, 455.0f });
    // The pointer is still over the probe from the part before, so no enter comes first. The first
    // drag is at index 2 and the release at index 4.
    EXPECT_EQ (probe.kinds(), "move down drag drag up");
    EXPECT_EQ (probe.events[2].downAt, juce::Point<float> (10.0f, 5.0f));
    EXPECT_TRUE (probe.events[2].dragged);
    EXPECT_FALSE (probe.events[4].dragged) << "a drag that ends where it started";

    probe.events.clear();
    rig->mouseDown ({ 610.0f, 455.0f });
    // The release is away from the press with no drag between them, and it still counts as
    // dragged: the distance between the two points decides.
    rig->mouseUp ({ 690.0f, 500.0f });
    EXPECT_TRUE (probe.events.back().dragged);

    // Leaving the probe: an exit, and the component under the point hears the rest.
    probe.events.clear();
    rig->mouseMove ({ 100.0f, 20.0f });
    EXPECT_EQ (probe.kinds(), "exit");
    rig->mouseMove ({ 650.0f, 470.0f });
    rig->mouseExit();
    EXPECT_EQ (probe.kinds(), "exit enter move exit");
    EXPECT_EQ (probe.events.back().at, juce::Point<float> (-100.0f, 150.0f)) << "the exit comes from (500, 600)";
    e.removeChildComponent (&probe);
}

TEST_F (TourDemoRig, SimulatedKnobDragsLeaveTheRealPointerAlone)
{
    auto rig = makeRig();
    auto& knob = *rig->processor()->parameters.getParameter (ids::freezeLayer);
    const float before = knob.getValue();

    // The real pointer rests on the top edge of the screen, where a real drag would warp it.
    // Tests beside this one share the display and may move the pointer themselves: a drag
    // that warps it does so every time, so one drag in five that leaves it alone clears it.
    const juce::Point<int> resting (300, 0);
    const juce::Point<float> loopVol (460.2f, 473.2f);
    bool stayed = false;
    for (int attempt = 0; attempt < 5 && ! stayed; ++attempt)
    {
        // Each try starts from the original value, so the rise checked below comes from one drag
        // and does not add up over several tries.
        knob.setValueNotifyingHost (before);
        juce::Desktop::setMousePosition (resting);
        if (! pumpUntil ([&] { return juce::Desktop::getMousePosition() == resting; }, 2000))
            continue; // another test holds the pointer

        rig->mouseDown (loopVol);
        // Twenty steps of 3 units carry the pointer 60 units up, from y 473.2 to 413.2, and the
        // release happens at the last drag point.
        for (int i = 1; i <= 20; ++i)
            rig->mouseDrag (loopVol - juce::Point<float> (0.0f, 3.0f * (float) i));
        rig->mouseUp (loopVol - juce::Point<float> (0.0f, 60.0f));
        // A pointer move requested during the drag may take effect only once messages are handled,
        // so the loop runs for a while before the position is read.
        pumpMessages (50);

        EXPECT_GT (knob.getValue(), before + 0.05f) << "the drag turned LOOP VOL up";
        stayed = juce::Desktop::getMousePosition() == resting;
    }
    EXPECT_TRUE (stayed) << "in five tries the real pointer never stayed put through a simulated drag";
    // The demo knob must not leave the pointer hidden, since the user is still working with the
    // real one.
    EXPECT_NE (rig->demoEditorView()->chassis.getMouseCursor(), juce::MouseCursor (juce::MouseCursor::NoCursor));
    EXPECT_FALSE (rig->demoEditorView()->chassis.knobDrag.cursorHidden);
}
} // namespace

namespace
{
using TourInEditor = morvel::test::TourFixture;

TEST_F (TourInEditor, TheTourScalesWithTheEditorAndKeepsTheGripOnTop)
{
    openEditorWithTour();
    auto& e = *editor;
    auto* demoEditor = rig->demoEditorView();
    // JUCE keeps children from back to front, so the last one is on top. A child added later
    // without regard to this order could cover the grip or slip between the demo and the overlay.
    const auto& children = e.getChildren();
    ASSERT_GE (children.size(), 3);
    EXPECT_EQ (children.getLast(), e.resizeGrip.get()) << "the grip stays usable above the overlay";
    EXPECT_EQ (children[children.size() - 2], overlay);
    EXPECT_EQ (children[children.size() - 3], demoEditor) << "the demo editor lies below the overlay";
    EXPECT_FALSE (demoEditor->isVisible()) << "hidden until the tour starts";

    for (const float scale : { 1.5f, 0.75f, 1.0f })
    {
        SCOPED_TRACE (scale);
        e.setUiScale (scale);
        // Scaling is done by the transform alone, and the bounds stay at the design size of 1000
        // by 614. The expected value uses the scale the editor reports, not the one asked for.
        const auto expected = juce::AffineTransform::scale (e.currentScale());
        EXPECT_EQ (overlay->getTransform(), expected);
        EXPECT_EQ (demoEditor->getTransform(), expected);
        EXPECT_EQ (overlay->getBounds(), juce::Rectangle<int> (0, 0, 1000, 614));
        EXPECT_EQ (demoEditor->getBounds(), juce::Rectangle<int> (0, 0, 1000, 614));
    }
    EXPECT_TRUE (rig->processor()->isDemoInstance);
    EXPECT_FALSE (processor->isDemoInstance);
    EXPECT_EQ (e.tourOverlay->demo->editor(), demoEditor);
}
} // namespace
