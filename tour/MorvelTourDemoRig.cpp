/*
 * Runs a private processor and editor for the tour, fed by a looped audio file. Each block goes
 * from the loop through the processor, and then the play head moves on. In realtime mode a
 * high-resolution timer renders the pre-roll in small portions and afterwards follows the clock;
 * otherwise the constructor renders the pre-roll and the caller moves audio and animation together
 * through advance. The stopping flag ends the render loops between blocks, and the timer must be
 * stopped before editor and processor are destroyed.
 */
#include "tour/MorvelTourDemoRig.h"

#include "editor/MorvelAudioProcessorEditor.h"
#include "processor/MorvelAudioProcessor.h"
#include "resources/Resources.h"

#include <cmath>

namespace
{
// The showcase presets the demo plays, in order of preference, and the alternatives the
// PRESETS step loads.
constexpr std::initializer_list<const char*> showcaseKeys { "TOXIC", "CLOCKWORK", "VORTEX", "DREAMY CHAOS" };
constexpr std::initializer_list<const char*> alternativeKeys { "SNOW GLOBE", "SMALL CABIN", "DUB SIREN",
                                                               "SLOW BLOOM", "DREAMY CHAOS", "VORTEX" };

juce::AudioBuffer<float> silence()
{
    // One block long rather than empty: renderBlock takes the read position modulo the loop
    // length, which must not be zero.
    juce::AudioBuffer<float> buffer (2, MorvelTourDemoRig::blockSize);
    buffer.clear();
    return buffer;
}
} // namespace

juce::Optional<juce::AudioPlayHead::PositionInfo> MorvelTourDemoRig::DemoPlayHead::getPosition() const
{
    PositionInfo info;
    info.setTimeSignature (juce::AudioPlayHead::TimeSignature { 4, 4 });
    info.setBpm (120.0);
    info.setPpqPosition (ppqPosition.load());
    info.setIsPlaying (true);
    return info;
}

void MorvelTourDemoRig::DemoPlayHead::setSamplePosition (juce::int64 samples) noexcept
{
    // From the whole sample count, so the position never drifts: 1500 blocks are exactly 32 beats.
    ppqPosition.exchange ((double) samples / samplesPerBeat);
}

MorvelTourDemoRig::MorvelTourDemoRig (juce::Component& parentComponent, bool isRealtime)
    : MorvelTourDemoRig (parentComponent, isRealtime, morvel::resources::get (morvel::resources::demoLoop).data,
                         morvel::resources::get (morvel::resources::demoLoop).size)
{
}

MorvelTourDemoRig::MorvelTourDemoRig (juce::Component& parentComponent, bool isRealtime, const void* loopFile,
                                      size_t loopFileSize)
    : parent (&parentComponent), realtime (isRealtime)
{
    // The loop has to exist before anything renders, and without realtime the pre-roll runs before
    // this constructor returns.
    demoLoop = loadDemoLoop (loopFile, loopFileSize);

    // A demo instance writes nothing to the user's folders, from its constructor on.
    demoProcessor = std::make_unique<MorvelAudioProcessor> (MorvelAudioProcessor::DemoInstance {});

    // The showcase preset is applied before a single block renders, so the pre-roll's
    // history and the first tour step already sound like it.
    if (const int i = findPresetIndex (showcasePresetName()); i >= 0)
    {
        demoProcessor->selectedPreset.exchange (i);
        demoProcessor->applyPresetTreeNow (demoProcessor->presets[(size_t) i].params);
    }

    // Rate and block size are set before prepareToPlay, and the play head before the first block,
    // so no block is processed without a position.
    demoProcessor->setRateAndBufferSizeDetails (sampleRate, blockSize);
    demoProcessor->prepareToPlay (sampleRate, blockSize);
    demoProcessor->setPlayHead (&playHead);

    auto* made = demoProcessor->createEditorIfNeeded();
    demoEditor.reset (dynamic_cast<MorvelAudioProcessorEditor*> (made));
    if (demoEditor == nullptr)
        delete made; // not an editor the Demo operations can drive
    else
    {
        demoEditor->setBounds (0, 0, 1000, 614);
        // The editor keeps its fixed layout size and is only scaled: a parent 1500 wide gives 1.5,
        // so it covers 1500 by 921. The width is read once, here. addChildComponent leaves the
        // editor hidden until someone shows it.
        demoEditor->setTransform (juce::AffineTransform::scale ((float) parent->getWidth() / 1000.0f));
        parent->addChildComponent (*demoEditor);
    }

    // Last step, because the timer thread may call renderBlock at once and needs the loop, the
    // processor and the play head ready.
    if (realtime)
        startTimer (10);
    else
        preRoll (preRollBlocks);
}

MorvelTourDemoRig::~MorvelTourDemoRig()
{
    // The order matters: first no callback may still be rendering, then the editor goes while the
    // processor it refers to is alive, and only then are the processor's resources released.
    stop();

    if (demoEditor != nullptr)
    {
        if (parent != nullptr)
            parent->removeChildComponent (demoEditor.get());
        demoEditor.reset();
    }
    if (demoProcessor != nullptr)
        demoProcessor->releaseResources();
}

void MorvelTourDemoRig::stop()
{
    // Set before the wait, so a callback in the middle of its loop ends after the current block
    // instead of using up its budget.
    stopping.store (true);
    // Waits for a callback under way, which never waits for this thread in turn.
    stopTimer();
}

juce::AudioBuffer<float> MorvelTourDemoRig::loadDemoLoop (const void* data, size_t size)
{
    if (data == nullptr || size == 0)
        return silence();

    juce::FlacAudioFormat flac;
    // The stream reads the caller's bytes without copying them, so they must outlive the reader.
    // The final true has the stream deleted if no reader can be made; otherwise the reader owns
    // it.
    std::unique_ptr<juce::AudioFormatReader> reader (
        flac.createReaderFor (new juce::MemoryInputStream (data, size, false), true));
    // The negated comparison also rejects a rate that is not a number. Lengths beyond int are
    // refused because audio buffers are indexed with int.
    if (reader == nullptr || ! (reader->sampleRate > 0.0) || reader->lengthInSamples <= 0
        || reader->lengthInSamples > (juce::int64) std::numeric_limits<int>::max())
        return silence();

    const int length = (int) reader->lengthInSamples;
    juce::AudioBuffer<float> file ((int) reader->numChannels, length);
    if (! reader->read (&file, 0, length, 0, true, true))
        return silence();

    // Source samples per output frame. A file at half the rig's rate gives 0.5, so 100 samples
    // become 200 frames.
    const double ratio = reader->sampleRate / sampleRate;
    const auto frames = (juce::int64) std::floor ((double) length / ratio);
    if (frames <= 0 || frames > (juce::int64) std::numeric_limits<int>::max())
        return silence();

    juce::AudioBuffer<float> loop (2, (int) frames);
    const float* c0 = file.getReadPointer (0);
    float* left = loop.getWritePointer (0);
    for (int i = 0; i < (int) frames; ++i)
    {
        const double pos = (double) i * ratio;
        const int k = (int) pos;
        const float f = (float) (pos - (double) k);
        // Linear interpolation between neighbours. In that example frame 199 falls at 99.5, so k
        // is 99 and its neighbour 100 would lie past the end; the clamp repeats the last sample.
        // Only the file's first channel is used, and it is copied to both sides.
        left[i] = (1.0f - f) * c0[k] + f * c0[std::min (k + 1, length - 1)];
    }
    loop.copyFrom (1, 0, loop, 0, 0, (int) frames);
    return loop;
}

void MorvelTourDemoRig::renderBlock()
{
    const int length = demoLoop.getNumSamples();
    for (int ch = 0; ch < 2; ++ch)
    {
        const float* source = demoLoop.getReadPointer (ch);
        float* out = blockBuffer.getWritePointer (ch);
        // Both channels start from the same position, which moves on only after the block. It
        // counts up without wrapping, since the play head needs the total; only this index wraps,
        // several times if the loop is shorter than a block.
        auto idx = (int) (loopReadPosition % length);
        for (int j = 0; j < blockSize; ++j)
        {
            out[j] = source[idx];
            if (++idx == length)
                idx = 0;
        }
    }

    // The processor works in place, so the buffer is refilled for every block. The play head moves
    // afterwards, so that processBlock sees the position where its block starts.
    demoProcessor->processBlock (blockBuffer, noMidi);
    loopReadPosition += blockSize;
    playHead.setSamplePosition (loopReadPosition);
}

bool MorvelTourDemoRig::preRoll (int maxBlocks)
{
    // Can be called in portions: preRollLeft keeps the remainder between calls, and the result is
    // true once nothing is left.
    for (int i = 0; i < maxBlocks && preRollLeft > 0 && ! stopping.load (std::memory_order_relaxed); ++i)
    {
        renderBlock();
        --preRollLeft;
        // Without realtime the processor's deferred update is run by hand after each block, so the
        // next block already has its effect. In realtime this runs on the timer thread and leaves
        // that call out.
        if (! realtime)
            demoProcessor->handleAsyncUpdate();
    }
    if (preRollLeft == 0)
        preRolled.exchange (true);
    return preRollLeft == 0;
}

juce::int64 MorvelTourDemoRig::blocksDue (double nowMs, double startMs, juce::int64 rendered)
{
    const auto due = (juce::int64) ((nowMs - startMs) * sampleRate / 1000.0);
    // Whole blocks only: 2.5 blocks behind gives 2, and being ahead of the clock gives 0.
    return due > rendered ? (due - rendered) / blockSize : 0;
}

int MorvelTourDemoRig::followClock (double nowMs)
{
    const auto due = (juce::int64) ((nowMs - clockStartMs) * sampleRate / 1000.0);
    int rendered = 0;
    while (rendered < maxCatchUpBlocks && samplesRendered + blockSize <= due && ! stopping.load (std::memory_order_relaxed))
    {
        renderBlock();
        samplesRendered += blockSize;
        ++rendered;
    }
    // Reaching the cap drops the remaining backlog, so a long stall is not followed by a run of
    // full-load ticks. Only the clock account jumps; loopReadPosition does not, so the audio goes
    // on without a gap.
    if (rendered == maxCatchUpBlocks)
        samplesRendered = due;
    return rendered;
}

void MorvelTourDemoRig::hiResTimerCallback()
{
    if (! preRolled.load())
    {
        // A few milliseconds of pre-roll per tick: the 844 blocks never hog the machine and
        // the rig can stop between any two of them.
        const double start = juce::Time::getMillisecondCounterHiRes();
        // At least one block is rendered per tick unless stopping, as the time is checked after
        // it; a tick can exceed the budget by the last block.
        while (! stopping.load (std::memory_order_relaxed) && ! preRoll (1)
               && juce::Time::getMillisecondCounterHiRes() - start < preRollBudgetMs)
        {
        }
        if (preRolled.load())
        {
            // The clock starts only now, otherwise the time spent on the pre-roll would count as
            // blocks overdue.
            samplesRendered = 0;
            clockStartMs = juce::Time::getMillisecondCounterHiRes();
        }
        return;
    }
    followClock (juce::Time::getMillisecondCounterHiRes());
}

void MorvelTourDemoRig::advance (double seconds)
{
    if (realtime || demoProcessor == nullptr)
        return;

    if (! preRolled.load())
        preRoll (preRollBlocks);

    // Remainders carry over to the next call, so short steps add up exactly. Audio runs before the
    // frames, which then draw the state after the new blocks.
    pendingSamples += seconds * sampleRate;
    while (pendingSamples >= blockSize)
    {
        renderBlock();
        demoProcessor->handleAsyncUpdate();
        pendingSamples -= blockSize;
    }

    if (demoEditor == nullptr)
        return;
    // 0.025 seconds are 1.5 frames: one tick now, half a frame kept.
    pendingFrames += seconds * 60.0;
    while (pendingFrames >= 1.0)
    {
        animationTick();
        pendingFrames -= 1.0;
    }
}

void MorvelTourDemoRig::animationTick()
{
    auto& e = *demoEditor;
    // The editor takes over the processor's state first, so the views below animate from current
    // values.
    e.refreshFromProcessor();
    e.waveform.drivenExternally = true;
    e.waveform.timerCallback();
    e.scopes.timerCallback();
    e.mainView.timerCallback();
    e.chassis.advanceAnimation (1.0 / 60.0);
    switch (e.page)
    {
        case EditorPage::Fx: e.fxView.timerCallback(); break;
        case EditorPage::Deep: e.deepView.timerCallback(); break;
        case EditorPage::Lfo: e.lfoView.timerCallback(); break;
        case EditorPage::Presets: e.presetView.timerCallback(); break;
        // The main view was already ticked above, whichever page is open; a call here would run it
        // twice per frame.
        case EditorPage::Main: break;
    }
}

juce::Component* MorvelTourDemoRig::editor()
{
    return demoEditor.get();
}

int MorvelTourDemoRig::findPresetIndex (const juce::String& key) const
{
    if (key.isEmpty() || demoProcessor == nullptr)
        return -1;
    const int i = demoProcessor->findPresetByKey (key);
    // The range check lets callers index presets with any result that is not negative.
    return i >= 0 && i < (int) demoProcessor->presets.size() ? i : -1;
}

juce::String MorvelTourDemoRig::firstPresetKeyOf (std::initializer_list<const char*> keys, const juce::String& skip) const
{
    if (demoProcessor == nullptr)
        return {};
    for (const auto* key : keys)
        if (skip != key && findPresetIndex (key) >= 0)
            return key;
    return {};
}

juce::String MorvelTourDemoRig::showcasePresetName()
{
    return firstPresetKeyOf (showcaseKeys, {});
}

juce::String MorvelTourDemoRig::alternativePresetName()
{
    // The two lists overlap, so the showcase preset is skipped to make loading the alternative a
    // real change. If only VORTEX and DREAMY CHAOS exist, the showcase is VORTEX and this gives
    // DREAMY CHAOS.
    return firstPresetKeyOf (alternativeKeys, showcasePresetName());
}

bool MorvelTourDemoRig::hasLoop()
{
    return demoProcessor != nullptr && demoProcessor->loopEngine.frozen.load();
}

double MorvelTourDemoRig::barPhase()
{
    // Beats into the current 4/4 bar, from 0 up to but not including 4: position 9.5 gives 1.5.
    return std::fmod (playHead.ppqPosition.load(), 4.0);
}

int MorvelTourDemoRig::firstEnabledFxSlot() const
{
    if (demoProcessor == nullptr)
        return 1;
    static constexpr const char* bypassIds[6] { "grain_bypass", "echo_bypass", "space_bypass",
                                                "vinyl_bypass", "reverse_bypass", "drive_bypass" };
    for (int p = 0; p < 6; ++p)
    {
        // Position and engine index differ: fxOrder maps one to the other, and bypassIds goes by
        // engine. If the order starts 2, 0 and space is bypassed, position 0 is passed over and
        // the result is 1, where grain sits. An engine without a bypass parameter counts as on.
        const int engine = juce::jlimit (0, 5, demoProcessor->fxOrder[(size_t) p].load());
        const auto* bypass = demoProcessor->parameters.getRawParameterValue (bypassIds[engine]);
        if (bypass == nullptr || bypass->load() < 0.5f)
            return p;
    }
    return 1;
}

int MorvelTourDemoRig::focusEngine()
{
    if (demoProcessor == nullptr)
        return 1;
    return juce::jlimit (0, 5, demoProcessor->fxOrder[(size_t) firstEnabledFxSlot()].load());
}

juce::Rectangle<float> MorvelTourDemoRig::fxCardRect (int position)
{
    constexpr float s = 0.33167496f;
    constexpr float xs[3] { 983.0f, 1620.0f, 2257.0f };
    constexpr float ys[2] { 391.0f, 685.0f };
    const int p = juce::jlimit (0, 5, position);
    // Three cards per row: position 4 is column 1, row 1, so its corner is at about (537.3,
    // 227.2).
    return { xs[p % 3] * s, ys[p / 3] * s, 180.0995f, 50.08292f };
}

void MorvelTourDemoRig::showPage (int page)
{
    if (demoEditor == nullptr)
        return;
    const auto p = (EditorPage) juce::jlimit (0, 4, page);
    if (p == EditorPage::Deep)
    {
        demoEditor->deepReturnPage = EditorPage::Fx;
        // The engine is chosen before the page opens, and it is the one on the card that
        // fxCardRect gives for the same slot.
        demoEditor->deepView.showEngine (focusEngine());
    }
    // When the preset page is already open its return page stays, otherwise it would lead back to
    // itself.
    if (p == EditorPage::Presets && demoEditor->page != EditorPage::Presets)
        demoEditor->presetReturnPage = demoEditor->page;
    demoEditor->setPage (p);
}

int MorvelTourDemoRig::currentPage()
{
    return demoEditor != nullptr ? (int) demoEditor->page : 0;
}

void MorvelTourDemoRig::setWaveformFlag (bool on)
{
    if (demoEditor == nullptr)
        return;
    demoEditor->waveform.holdRegionFlash = on;
    // Turning the flag off ends only the hold; flashShowsBars keeps its value.
    if (on)
        demoEditor->waveform.flashShowsBars = true;
}
