/*
 * Keeps the most recent dry and wet audio in ring buffers and freezes it by swapping the roles of
 * two buffer sets instead of copying at that moment. In each block captureDry writes at writePos
 * without moving it, and captureWet writes at the same index and then advances it, so dry and wet
 * stay aligned only if both run, in that order, around process. A capture turns the recording set
 * into the frozen one, and refillRings then copies that history back into the new recording set in
 * portions. The window methods work out which part of the frozen history can be looped. prepare
 * sets all of this up and carries a held loop across a change of ring size.
 */
#include "loop/FreezeProcessor.h"

#include <cmath>
#include <thread>

FreezeProcessor::FreezeProcessor() = default;

FreezeProcessor::~FreezeProcessor()
{
    // Cleared before the thread stops, so that a late history request no longer finds a thread to
    // wake.
    historyTaskThread.store (nullptr);
    if (renderThread != nullptr)
    {
        renderThread->signalThreadShouldExit();
        // A render in progress gives up at its next check.
        historyGeneration.fetch_add (1);
        renderThread->wakeEvent.signal();
        // A negative timeout waits without limit: the thread uses this object's buffers and must
        // have ended before they are destroyed.
        renderThread->stopThread (-1);
    }
    else
        historyGeneration.fetch_add (1);
}

int FreezeProcessor::wrap (int64_t index) const noexcept
{
    const int64_t size = ringSize;
    if (size <= 0)
        return 0;
    // In C++ the remainder takes the sign of the index, so -1 % size is -1 and becomes size - 1
    // here.
    const int64_t r = index % size;
    return (int) (r < 0 ? r + size : r);
}

double FreezeProcessor::beatSamples() const noexcept
{
    // A captured loop keeps the tempo it was frozen at; only without one (value 0) does the host
    // tempo count. At 120 bpm and 44.1 kHz a beat is 22050 samples.
    const double fixed = beatSamplesAtFreeze;
    return fixed > 0.0 ? fixed : 60.0 / bpm * sampleRate;
}

int FreezeProcessor::ladderLength (float beats, double beat) const noexcept
{
    const double samples = (double) beats * beat;
    const int size = ringSize;
    // Written as a negation so that NaN also ends up at the minimum length.
    if (! (samples >= 64.0))
        return juce::jmin (64, size);
    // Compared as double before the cast, because a very long loop could exceed the int range.
    return samples >= (double) size ? size : juce::jmax (64, (int) samples);
}

bool FreezeProcessor::enterAudio() noexcept
{
    // The flag goes up before restoreBusy is read. In the opposite order a restore could begin
    // between the two steps and neither side would notice the other.
    audioBusy.store (true);
    if (restoreBusy.load())
    {
        audioBusy.store (false);
        return false;
    }
    return true;
}

void FreezeProcessor::leaveAudio() noexcept
{
    audioBusy.store (false);
}

void FreezeProcessor::prepare (double newSampleRate, int blockSize)
{
    // Hosts do not pass invalid rates; should one, the engine runs at 44.1 kHz.
    if (! (newSampleRate > 0.0 && std::isfinite (newSampleRate)))
        newSampleRate = 44100.0;

    const int newRingSize = (int) (newSampleRate * 24.0);

    lowCut.sampleRate = newSampleRate;
    lowCut.mixStep = (float) (1.0 / (newSampleRate * 0.03));
    designLowCut (lowCut, lowCut.cutoff);
    for (auto& channel : lowCut.state)
        for (auto& section : channel)
            section.reset();
    lowCut.mix = 0.0f;

    const int oldRingSize = ringSize;
    // Must run before sampleRate changes and resetForNewRing clears the loop, as both are needed
    // to describe it. A restore that is already waiting takes precedence over the current loop.
    if (oldRingSize > 0 && newRingSize != oldRingSize && frozen && ! restorePending)
    {
        bool isFrozen = false;
        int start = 0, content = 0, length = 0, back = 0, position = 0;
        captureStateSnapshot (pendingDry, pendingWet, isFrozen, start, content, length, back, position);
        if (isFrozen && length > 0 && pendingDry.getSize() > 0)
        {
            pendingFrozen = true;
            pendingFreezeStart = start;
            pendingLoopLength = length;
            pendingWritePos = position;
            pendingContentLength = content;
            pendingWindowBack = back;
            pendingSampleRate = sampleRate;
            pendingLoopBeats = loopBeats;
            pendingAnchorBeats = anchorBeats();
            restorePending = true;
        }
    }

    sampleRate = newSampleRate;
    // The float constant lies slightly below 0.02, so the cast gives 881 samples at 44.1 kHz, not
    // 882.
    seamLength = (int) (newSampleRate * (double) 0.02f);

    if (newRingSize != oldRingSize)
    {
        // A new store rather than resized buffers: a reader on another thread keeps the old
        // one alive until it lets go of it. New buffers come zero-filled from the allocator:
        // memory the rings and cache slots never write (a second history set, a loop shorter
        // than the ring) is then never made resident.
        auto store = std::make_shared<HistoryStore>();
        for (auto& buffer : store->buffers)
            buffer.setSize (2, newRingSize, false, true, false);
        // Readers on other threads see an odd write count from here to endHistoryWrite and discard
        // what they read in between.
        beginHistoryWrite();
        // Raised before the lock is taken, so that a render holding engineLock gives up soon and
        // the wait stays short.
        historyGeneration.fetch_add (1);
        {
            const juce::ScopedLock lock (engineLock);
            std::atomic_store (&historyStore, std::move (store));
            for (auto* buffers : { &cacheDry[0], &cacheDry[1], &cacheWet[0], &cacheWet[1] })
                buffers->setSize (2, newRingSize, false, true, false);
            cacheSlots = {};
            ringSize = newRingSize;
            resetForNewRing();
        }
        endHistoryWrite();
        requestHistoryTask();
    }

    bpm = 120.0;
    wasPlayingSynced = false;
    expectedPpqValid = false;
    expectedPpq = 0.0;
    const float rate = (float) newSampleRate;
    loopLevelStep = 1.0f / (rate * 0.05f);
    windowFadeStep = 1.0f / (rate * 0.02f);
    fadeStep = 1.0f / (rate * 0.01f);
    jumpFade = 1.0f;
    sounding = false;
    playGain = 1.0f;
    fadingOut = fadeRunning = resetAfterFade = false;

    // At least 100 ms or 4096 samples, whichever is more: 4410 at 44.1 kHz unless the host's block
    // is larger.
    const int capacity = juce::jmax (blockSize, (int) (newSampleRate * 0.1), 4096);
    for (auto* output : { &loopOutput, &cacheOutput })
    {
        if (output->getNumSamples() != capacity || output->getNumChannels() != 2)
            output->setSize (2, capacity, false, true, false);
        output->clear();
    }
    loopOutputWritten = false;

    cacheBlend = 0.0f;
    fadingSlot = -1;
    cacheSlotInUse.store (-1);
    measureLength = juce::jmax (1, (int) (rate * 0.04f));
    // One-pole smoothing factor for a time constant of 15 ms.
    energyCoefficient = 1.0 - std::exp (-1.0 / (newSampleRate * 0.015));
    liveEnergy = cacheEnergy = crossEnergy = 0.0;
    measureCount = 0;
    blendState = 0;
    heldCorrelation = 0.0f;
    cachePolarity = 1.0f;
    primeFadeLength = juce::jmax (1, (int) (rate * 0.002f));
    primeFadePos = -1;
    cacheBlendStep = 1.0f / (rate * 0.025f);

    pitchShifter.prepare (newSampleRate, juce::jmax (blockSize, 64), true, false);
    const int latency = juce::jmax (1, pitchShifter.latencySamples);
    primeBuffer.setSize (2, latency);
    seekBuffer.setSize (2, latency);

    unpublish();
    cacheJobPending.store (false);
    pitchSettleCountdown = 0;
    lastSeenPitch = 0.0f;
    forgetLastRequest();
    cacheKey = {};
    inlineRenderPending = true;

    if (renderThread == nullptr)
    {
        renderThread = std::make_unique<CacheRenderThread> (*this);
        renderThread->startThread (juce::Thread::Priority::low);
        // Published only after the start, so a request never wakes a thread that is not running
        // yet.
        historyTaskThread.store (renderThread.get());
    }

    // Comes last because it needs the new ring, rate and pitch state. The snapshot was either held
    // from earlier or taken above from the old ring.
    if (restorePending)
    {
        restorePending = false;
        const double anchor = pendingAnchorBeats;
        pendingAnchorBeats = -1.0;
        const int64_t frames = juce::jmax<int64_t> (pendingLoopLength, pendingContentLength);
        const auto bytes = (size_t) frames * 2 * sizeof (float);
        // Both blocks must match the frame count exactly: 88200 stereo frames are 705600 bytes
        // each. Otherwise the loop is dropped.
        if (pendingFrozen && pendingLoopLength > 0 && pendingDry.getSize() == bytes && pendingWet.getSize() == bytes)
            applyRestore (pendingDry, pendingWet, pendingFreezeStart, pendingLoopLength, pendingWritePos,
                          pendingSampleRate, pendingLoopBeats, pendingContentLength, pendingWindowBack);
        // The anchor is set only if the restore left a loop frozen; -1 stands for no anchor.
        if (std::isfinite (anchor) && anchor >= 0.0 && anchor < 16.0 && frozen)
        {
            anchorPpq = anchor;
            anchorValid = true;
        }
        pendingDry.reset();
        pendingWet.reset();
        pendingContentLength = pendingWindowBack = 0;
    }
}

void FreezeProcessor::resetForNewRing() noexcept
{
    writePos = 0;
    frozen = false;
    loopSwitchWasOn = armed = captureNow = false;
    capturePending = false;
    anchorValid = false;
    beatSamplesAtFreeze = 0.0;
    playPosition = 0.0f;
    loopLevel = 0.0f;
    phaseBeats = 0.0;
    driftPhase = 0.0f;
    latencyCompensation = 0.0;
    activeRegion = 1;
    windowOffset = 0;
    previousWindowOffset = 0;
    windowFade = 1.0f;
    historyFilled = 0;
    capturedSamples = 0;
    refillActive = false;
}

void FreezeProcessor::captureInto (juce::AudioBuffer<float>& ring, const juce::AudioBuffer<float>& block) noexcept
{
    // writePos stays unchanged here, so the dry and wet passes of one block land on the same
    // indices.
    const int size = ringSize;
    const int n = block.getNumSamples();
    const int c = juce::jmin (block.getNumChannels(), 2);
    const int first = wrap (writePos);
    for (int ch = 0; ch < 2; ++ch)
    {
        float* dest = ring.getWritePointer (ch);
        // A mono block fills both channels; a block without channels records silence.
        const float* src = c > 0 ? block.getReadPointer (juce::jmin (ch, c - 1)) : nullptr;
        int p = first;
        for (int j = 0; j < n; ++j)
        {
            morvel::storeSharedSample (dest + p, src != nullptr ? src[j] : 0.0f);
            if (++p == size)
                p = 0;
        }
    }
}

void FreezeProcessor::captureDry (const juce::AudioBuffer<float>& block)
{
    if (! enterAudio())
        return;
    if (ringSize > 0)
    {
        // capture compares this with writePos to find how far recording has moved since the dry
        // block began.
        dryCaptureStart = writePos;
        captureInto (liveRing (0), block);
    }
    leaveAudio();
}

void FreezeProcessor::captureWet (const juce::AudioBuffer<float>& block)
{
    if (! enterAudio())
        return;
    const int size = ringSize;
    if (size > 0)
    {
        const int n = block.getNumSamples();
        captureInto (liveRing (1), block);
        writePos = wrap ((int64_t) writePos + n);
        // Stops at the ring size, since older samples have been overwritten by then.
        historyFilled = (int) juce::jmin<int64_t> ((int64_t) historyFilled + n, size);
    }
    leaveAudio();
}

void FreezeProcessor::refillRings (int target, bool force) noexcept
{
    const int size = ringSize;
    if (! refillActive || size <= 0)
        return;

    // Everything before target has been recorded since the capture, so it is skipped; copying
    // there would put old history over new audio.
    if (target >= refillProgress)
        refillProgress = juce::jmin (target, size);

    int budget = size;
    if (! force)
    {
        // Spreads the copy over about 100 ms of audio. With 512-sample blocks at 44.1 kHz this is
        // 512 * 1058400 / 4410 = 122880 samples per call, so nine calls cover the ring.
        const double perBlock = std::ceil ((double) juce::jmax (lastBlockSize, 1) * size / (sampleRate * 0.1));
        budget = (int) juce::jmin ((double) size, perBlock);
    }
    int count = juce::jmin (size - refillProgress, budget);

    while (count > 0)
    {
        const int p = wrap ((int64_t) refillOrigin + refillProgress);
        // Ends a run at the ring's edge, so the inner loops need no wrapping and at most two runs
        // are made.
        const int m = juce::jmin (count, size - p);
        for (int wet = 0; wet < 2; ++wet)
        {
            auto& from = frozenRing (wet);
            auto& to = liveRing (wet);
            for (int ch = 0; ch < 2; ++ch)
            {
                const float* src = from.getReadPointer (ch, p);
                float* dest = to.getWritePointer (ch, p);
                for (int j = 0; j < m; ++j)
                    morvel::storeSharedSample (dest + j, src[j]);
            }
        }
        refillProgress += m;
        count -= m;
    }

    if (refillProgress >= size)
        refillActive = false;
}

void FreezeProcessor::capture (int sample, int numSamples, double ppqAtSample, double beatsPerSample,
                               bool anchorKnown, int historyDelay) noexcept
{
    const int size = ringSize;
    beginHistoryWrite();
    frozen = true;
    armed = false;
    freezeStart = writePos;

    // An unfinished refill must complete before the swap: the recording set is about to become the
    // frozen history, and the set it copies from is about to be recorded over.
    if (refillActive)
        refillRings (wrap ((int64_t) writePos - refillOrigin) + lastBlockSize, true);

    frozenHistorySet.store (1 - frozenSet(), std::memory_order_release);

    refillActive = size > 0;
    refillOrigin = writePos;
    refillProgress = 0;
    // The first portion starts at writePos, so it also carries over the dry audio already recorded
    // for this block.
    refillRings (0, false);

    historyGeneration.fetch_add (1);

    // Fixes the beat length for the life of the loop: at 120 bpm and 44.1 kHz, four beats give a
    // loop of 88200 samples.
    beatSamplesAtFreeze = 60.0 / juce::jlimit (20.0, 300.0, (double) bpm) * sampleRate;
    loopLength = ladderLength (loopBeats, beatSamplesAtFreeze);

    playPosition = 0.0f;
    int d = size > 0 ? wrap ((int64_t) writePos - dryCaptureStart) : 0;
    d = juce::jmin (numSamples, d);
    // The ring's newest sample was heard historyDelay samples before it was written, so the
    // window sits that much earlier in host time.
    const int lag = juce::jlimit (0, juce::jmax (size, 0), historyDelay);
    // The history ends at the block start, not at the capture sample. With sample 256, no lag and
    // 22050 samples per beat, the anchor lies 0.0116 beats before ppqAtSample and phaseBeats
    // starts at that same amount.
    anchorPpq = ppqAtSample - (sample - d + lag) * beatsPerSample;
    anchorValid = anchorKnown;
    phaseBeats = wrapBeats ((sample - d + lag) * beatsPerSample);

    driftPhase = 0.0f;
    pitchShifter.reset();

    activeRegion = 1;
    windowOffset = 0;
    previousWindowOffset = 0;
    windowFade = 1.0f;
    capturedSamples = juce::jmin (size, historyFilled);
    endHistoryWrite();
}

int FreezeProcessor::captureSpanSamples() const noexcept
{
    const int captured = capturedSamples;
    if (! frozen || captured <= 0)
        return 0;
    // At most 16 beats can be used, 352800 samples at 120 bpm and 44.1 kHz. Below 40 bpm 16 beats
    // outlast the 24-second ring, and the captured length sets the limit.
    const double span = std::floor (16.0 * beatSamples());
    return span < (double) captured ? (int) span : captured;
}

int FreezeProcessor::regionCount() const noexcept
{
    if (! frozen)
        return 1;
    const int length = loopLength;
    if (length > 0 && capturedSamples > 0)
    {
        // With a span of 352800 and a loop of 88200 samples there are 4 regions. The cap of 64
        // equals 16 beats in quarter-beat loops.
        const int q = captureSpanSamples() / length;
        if (q >= 1)
            return juce::jmin (q, 64);
    }
    return 1;
}

int FreezeProcessor::spanBeyondLoop() const noexcept
{
    if (! frozen || capturedSamples <= 0)
        return 0;
    return juce::jmax (captureSpanSamples() - loopLength, 0);
}

double FreezeProcessor::anchorBeats() const noexcept
{
    if (! frozen || ! anchorValid)
        return -1.0;
    return wrapBeats (anchorPpq);
}

void FreezeProcessor::updateWindow (int region, float fineBeats) noexcept
{
    // Must be above zero, because the region limit divides by it.
    const int length = loopLength;
    const int region1 = region < 1 ? 1 : juce::jmin (juce::jmax (capturedSamples / length, 1), region);
    activeRegion = region1;

    // Offsets beyond the ring make no sense; the limit keeps the rounding defined.
    const double limit = (double) ringSize;
    const int64_t fine = std::isfinite (fineBeats)
                             ? (int64_t) std::llrint (juce::jlimit (-limit, limit, (double) fineBeats * beatSamples()))
                             : 0;
    // Region 3 with half a beat of fine offset gives 2 * 88200 + 11025 = 187425 samples back from
    // the newest window. The next line keeps the whole window inside the usable span.
    int64_t target = (int64_t) (region1 - 1) * length + fine;
    target = target < 0 ? 0 : juce::jmin<int64_t> (target, juce::jmax (captureSpanSamples() - length, 0));

    // A move that arrives during a crossfade is not stored; a later call computes the target again
    // and applies it once the fade has finished. Switching earlier would replace the window still
    // fading out and cause a jump.
    if (target != windowOffset && windowFade >= 1.0f)
    {
        previousWindowOffset = windowOffset;
        windowOffset = (int) target;
        windowFade = 0.0f;
    }
}
