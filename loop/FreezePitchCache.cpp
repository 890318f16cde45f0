/*
 * Keeps pitch-shifted copies of the frozen loop in two slots, so that playback can switch to a
 * finished render. driveCacheRequests watches the loop and pitch block by block, and once the
 * pitch has settled requestPitchCache either posts a job to the render thread or, offline, renders
 * on the spot. renderPitchCache writes the slot that is not published and then publishes it
 * through atomics. historyGeneration ties each render to the history it was made from: a changed
 * number makes running renders give up and finished slots stop matching. renderPitchShift does the
 * shifting and also serves the WAV export.
 */
#include "loop/FreezeProcessor.h"

#include "pitch/PitchBackend.h"

#include <cmath>
#include <limits>

namespace
{
// Stands for "no pitch yet": it is far enough from real values that the 0.01 semitone comparisons
// report a change.
constexpr float noPitch = -999.0f;

// Looks for exact zeros only; one tiny sample is enough to count as sound.
bool isSilent (const juce::AudioBuffer<float>& buffer, int channels, int numSamples) noexcept
{
    for (int ch = 0; ch < channels; ++ch)
    {
        const float* data = buffer.getReadPointer (ch);
        for (int i = 0; i < numSamples; ++i)
            if (data[i] != 0.0f)
                return false;
    }
    return true;
}
} // namespace

FreezeProcessor::CacheRenderThread::CacheRenderThread (FreezeProcessor& engine)
    : juce::Thread ("MorvelPitchCacheRender"), owner (engine)
{
}

void FreezeProcessor::CacheRenderThread::run()
{
    while (! threadShouldExit())
    {
        // Each flag is cleared before its work starts, so a request arriving meanwhile sets it
        // again and gets its own round. History tasks go before cache renders.
        if (owner.historyTaskPending.exchange (false))
            owner.runHistoryTask();
        else if (owner.cacheJobPending.exchange (false))
        {
            PitchCacheJob job;
            if (owner.readJob (job) && job.length > 0 && std::abs (job.semitones) >= 0.01f)
                owner.renderPitchCache (job, false);
        }
        else
            wakeEvent.wait (-1);
    }
}

// Publishes the job without a lock. The version is odd while the fields change, for example 6, 7,
// 8, and a reader that meets 7 or sees the number move discards what it read. This works for one
// writer at a time. The pending flag comes last, when the job is complete.
void FreezeProcessor::postJob (const PitchCacheJob& job) noexcept
{
    cacheJobVersion.fetch_add (1);
    cacheJob.semitones.store (job.semitones, std::memory_order_relaxed);
    cacheJob.length.store (job.length, std::memory_order_relaxed);
    cacheJob.window.store (job.window, std::memory_order_relaxed);
    cacheJob.freezeStart.store (job.freezeStart, std::memory_order_relaxed);
    cacheJob.sampleRate.store (job.sampleRate, std::memory_order_relaxed);
    cacheJob.generation.store (job.generation, std::memory_order_relaxed);
    cacheJobVersion.fetch_add (1);
    cacheJobPending.store (true);
}

// False when the job was being rewritten meanwhile: a newer one is then pending.
bool FreezeProcessor::readJob (PitchCacheJob& job) const noexcept
{
    const unsigned before = cacheJobVersion.load();
    job.semitones = cacheJob.semitones.load (std::memory_order_relaxed);
    job.length = cacheJob.length.load (std::memory_order_relaxed);
    job.window = cacheJob.window.load (std::memory_order_relaxed);
    job.freezeStart = cacheJob.freezeStart.load (std::memory_order_relaxed);
    job.sampleRate = cacheJob.sampleRate.load (std::memory_order_relaxed);
    job.generation = cacheJob.generation.load (std::memory_order_relaxed);
    return (before & 1u) == 0 && cacheJobVersion.load() == before;
}

// Withdraws the published copy from matching; the slot's samples and record stay as they are.
void FreezeProcessor::unpublish() noexcept
{
    cachePublished.store (false);
    publishedSlot.store (-1);
}

// Makes the next request differ from the last one, so that requestPitchCache does not drop it as a
// repeat.
void FreezeProcessor::forgetLastRequest() noexcept
{
    lastRequestedPitch = noPitch;
    lastRequestedLength = -1;
    lastRequestedWindow = -1;
    lastRequestedSampleRate = 0.0;
}

bool FreezeProcessor::cacheSlotMatches (float semitones, int length) const noexcept
{
    return slotMatches (publishedSlot.load(), semitones, length);
}

bool FreezeProcessor::slotMatches (int slot, float semitones, int length) const noexcept
{
    if (! cachePublished.load() || slot < 0)
        return false;
    const auto& record = cacheSlots[(size_t) slot];
    // A slot counts only if pitch, length, window, rate and generation all agree; the pitch may be
    // off by less than 0.01 semitones.
    return record.valid && std::abs (record.semitones - semitones) < 0.01f && record.length == length
           && record.window == windowOffset && record.sampleRate == sampleRate
           && record.generation == historyGeneration.load();
}

void FreezeProcessor::switchOfflineMode() noexcept
{
    if (offlineRequested == offline.load())
        return;
    if (offlineRequested)
    {
        // A background render gives up at its next chunk, so the lock is free soon.
        historyGeneration.fetch_add (1);
        const juce::ScopedLock lock (engineLock);
        offline.store (true);
        cacheJobPending.store (false);
        forgetLastRequest();
        inlineRenderPending = true;
    }
    else
        offline.store (false);
}

void FreezeProcessor::requestPitchCache (float semitones)
{
    const int size = ringSize;
    const int length = juce::jmin (size, (int) loopLength);
    const double rate = sampleRate;
    // Loops under 0.35 s get no cached copy (16800 samples at 48 kHz), nor do pitches within 0.01
    // semitones of zero. The state is reset so that a later request starts afresh.
    if (! frozen || loopLength <= 0 || rate * 0.35 > length || std::abs (semitones) <= 0.01f)
    {
        unpublish();
        pitchSettleCountdown = 0;
        lastSeenPitch = 0.0f;
        forgetLastRequest();
        return;
    }
    // The last render found its slot still in use and wrote nothing, so the same request has to be
    // let through again.
    if (cacheRenderSkipped.exchange (false))
        forgetLastRequest();

    const int window = windowOffset;
    if (std::abs (semitones - lastSeenPitch) > 0.01f)
    {
        lastSeenPitch = semitones;
        // A moving pitch restarts the wait of 0.18 s, 8640 samples at 48 kHz, so a knob turn does
        // not start a render for each value it passes.
        pitchSettleCountdown = (int) (rate * 0.18);
        const int slot = publishedSlot.load();
        if (cachePublished.load() && slot >= 0 && std::abs (cacheSlots[(size_t) slot].semitones - semitones) > 0.01f)
            unpublish();
    }
    if (cacheSlotMatches (semitones, length))
    {
        pitchSettleCountdown = 0;
        return;
    }
    if (pitchSettleCountdown > 0)
        return;
    // The same request is not sent twice while its render runs or after it failed. The generation
    // is not compared here: driveCacheRequests forgets the last request when it changes.
    if (std::abs (lastRequestedPitch - semitones) < 0.01f && lastRequestedLength == length
        && lastRequestedWindow == window && lastRequestedSampleRate == rate)
        return;

    const PitchCacheJob job { semitones, length, window, (int) freezeStart, rate, historyGeneration.load() };
    // Offline the call returns after the render has finished; otherwise the job is handed over and
    // the caller goes on at once.
    if (offline.load())
        renderPitchCache (job, true);
    else
    {
        postJob (job);
        if (renderThread != nullptr)
            renderThread->wakeEvent.signal();
    }
    lastRequestedPitch = semitones;
    lastRequestedSampleRate = rate;
    lastRequestedLength = length;
    lastRequestedWindow = window;
}

void FreezeProcessor::driveCacheRequests (const PitchBlock& pitch, bool reverse, int numSamples)
{
    const LoopCacheKey key { frozen, juce::jmin ((int) ringSize, (int) loopLength), windowOffset, reverse,
                             historyGeneration.load() };
    if (key != cacheKey)
    {
        // Has to be read before lastSeenPitch is overwritten below.
        const bool pitchMoved = std::abs (pitch.total - lastSeenPitch) > 0.01f;
        unpublish();
        pitchSettleCountdown = (int) (sampleRate * 0.18);
        // With no pitch remembered, requestPitchCache takes the current one as new and starts the
        // full wait.
        lastSeenPitch = noPitch;
        forgetLastRequest();
        if (offline.load() && ! pitchMoved)
        {
            lastSeenPitch = pitch.total;
            // Offline with an unchanged pitch, the wait lasts just as long as the old copy needs
            // to fade out. A blend of 1 with a step of 0.001 gives 1000 samples.
            pitchSettleCountdown = cacheBlend > 0.0f ? (int) std::ceil (cacheBlend / cacheBlendStep) : 0;
        }
        cacheKey = key;
    }
    // Counted down before the request, so the render starts in the block in which the wait ends.
    if (pitchSettleCountdown > 0)
        pitchSettleCountdown = juce::jmax (0, pitchSettleCountdown - numSamples);
    requestPitchCache (pitch.total);
}

// Returns the slot it published, or -1 when nothing was written. The engine lock is held
// throughout, so renders run one at a time.
int FreezeProcessor::renderPitchCache (const PitchCacheJob& job, bool inlineRender)
{
    const juce::ScopedLock lock (engineLock);

    auto* thread = juce::Thread::getCurrentThread();
    // A caller that is not a juce::Thread gives null here and can only be stopped by a new
    // generation.
    const auto asked = [thread] { return thread != nullptr && thread->threadShouldExit(); };
    const auto stale = [this, &job] { return historyGeneration.load() != job.generation; };

    const int size = ringSize;
    if (asked() || stale() || (! inlineRender && offline.load()) || size <= 0 || job.length <= 0)
        return -1;
    const int len = juce::jmin (size, job.length);
    if (len <= 0 || job.sampleRate * 0.35 > len)
        return -1;

    // The published slot is never written, nor the one the playback still fades out.
    const int published = publishedSlot.load();
    // Published 0 gives 1, published 1 gives 0. With nothing published slot 0 is taken, unless
    // playback is still using it.
    int target = published == 0 ? 1 : 0;
    if (published < 0 && cacheSlotInUse.load() == 0)
        target = 1;

    // The loop as the playback reads it, seam crossfade included, so that the copy wraps
    // as smoothly as the live loop does.
    const int first = wrap ((int64_t) job.freezeStart - job.window - len);
    const int seam = juce::jmin (len / 4, (int) seamLength);
    const bool preRoll = (int64_t) job.window + seam + len <= capturedSamples;
    juce::AudioBuffer<float> copies[2] = { juce::AudioBuffer<float> (2, len), juce::AudioBuffer<float> (2, len) };
    const int set = frozenSet();
    for (int wet = 0; wet < 2; ++wet)
    {
        const auto& history = historyStore->buffers[(size_t) (set * 2 + wet)];
        for (int ch = 0; ch < 2; ++ch)
        {
            float* out = copies[wet].getWritePointer (ch);
            for (int i = 0; i < len; ++i)
                out[i] = readLoopSample (history, ch, first, (double) i, len, seam, preRoll);
        }
    }
    // The history may have changed while it was being copied, so the copies count only if the
    // generation is still the same afterwards.
    if (stale())
        return -1;

    const auto abort = [&] { return asked() || stale(); };
    // Dry and wet are shifted separately, which leaves their blend open for playback.
    for (auto& copy : copies)
        if (! renderPitchShift (copy, job.semitones, job.sampleRate, abort))
            return -1;
    // The slots are not enlarged here; a loop that does not fit them is given up.
    if (stale() || len > cacheDry[(size_t) target].getNumSamples() || len > cacheWet[(size_t) target].getNumSamples())
        return -1;

    // The background render gives playback about 100 ms to let go of the slot. An inline render
    // holds up its caller, so it does not wait.
    if (! inlineRender)
        for (int wait = 0; wait < 100 && cacheSlotInUse.load() == target; ++wait)
        {
            if (asked() || stale())
                return -1;
            juce::Thread::sleep (1);
        }
    if (cacheSlotInUse.load() == target)
    {
        // Tells requestPitchCache and renderPitchCacheInline to try again later.
        cacheRenderSkipped.store (true);
        return -1;
    }

    for (int ch = 0; ch < 2; ++ch)
    {
        cacheDry[(size_t) target].copyFrom (ch, 0, copies[0], ch, 0, len);
        cacheWet[(size_t) target].copyFrom (ch, 0, copies[1], ch, 0, len);
    }
    // The order matters: samples, record, slot number, then the flag that slotMatches checks
    // first, so a reader that sees the flag finds a complete slot.
    cacheSlots[(size_t) target] = { job.semitones, len, job.window, job.sampleRate, job.generation, true };
    publishedSlot.store (target);
    cachePublished.store (true);
    return target;
}

bool FreezeProcessor::renderPitchCacheInline (float semitones, bool reverse)
{
    const int length = juce::jmin ((int) ringSize, (int) loopLength);
    if (! offline.load() || ! frozen || std::abs (semitones) <= 0.01f || sampleRate * 0.35 > length)
        return false;
    const int generation = historyGeneration.load();
    if (! cacheSlotMatches (semitones, length))
        renderPitchCache ({ semitones, length, windowOffset, freezeStart, sampleRate, generation }, true);
    // Asks the slot itself instead of using the return value, which covers a render that was given
    // up for whatever reason.
    if (! cacheSlotMatches (semitones, length))
    {
        // The slot to write was still fading out; the next block tries again.
        if (cacheRenderSkipped.exchange (false))
            inlineRenderPending = true;
        return false;
    }
    lastSeenPitch = lastRequestedPitch = semitones;
    lastRequestedSampleRate = sampleRate;
    lastRequestedLength = length;
    lastRequestedWindow = windowOffset;
    pitchSettleCountdown = 0;
    // Playback starts fully on the cached copy, with no fade from the live one. The key and the
    // last request are set as if driveCacheRequests had made them, so the next block does not
    // withdraw the copy.
    cacheBlend = 1.0f;
    cacheKey = { true, length, windowOffset, reverse, generation };
    return true;
}

// Shifts loop in place. Empty or silent input succeeds unchanged; on failure or abort loop still
// holds its old samples, as writing starts after the last check.
bool FreezeProcessor::renderPitchShift (juce::AudioBuffer<float>& loop, float semitones, double rate,
                                        const std::function<bool()>& shouldAbort)
{
    const int n = loop.getNumSamples();
    const int channels = juce::jmin (loop.getNumChannels(), 2);
    if (n <= 0 || channels <= 0 || isSilent (loop, channels, n))
        return true;

    // The offline render is time-aligned, so only whole repetitions need discounting: two
    // of them let the shifter settle before the copy that is kept.
    const int fade = juce::jmax (1, juce::jmin ((int) (rate * 0.008), juce::jmax (1, n / 8)));
    const int reps = 2;
    // Three copies plus the fade, added up in 64 bits so that a very long loop is refused instead
    // of overflowing.
    const int64_t total64 = (int64_t) (reps + 1) * n + fade;
    if (total64 > std::numeric_limits<int>::max())
        return false;
    const auto total = (int) total64;

    juce::AudioBuffer<float> input (2, total), output (2, total);
    for (int ch = 0; ch < 2; ++ch)
    {
        const float* src = loop.getReadPointer (juce::jmin (ch, channels - 1));
        float* dest = input.getWritePointer (ch);
        // The last round copies only the fade's length, the start of a fourth repetition.
        for (int i = 0; i < total; i += n)
            std::copy (src, src + juce::jmin (n, total - i), dest + i);
    }
    if (! morvel::pitch::renderOffline (input.getArrayOfReadPointers(), output.getArrayOfWritePointers(), 2, total,
                                        semitones, rate, shouldAbort))
        return false;
    if (shouldAbort && shouldAbort())
        return false;

    // output[start + k] plays loop[k]; what follows the copy's end is crossfaded into its
    // start so the wrap continues the shifter's own output.
    const int start = juce::jmin (total - fade - n, reps * n);
    for (int ch = 0; ch < channels; ++ch)
    {
        float* dest = loop.getWritePointer (ch);
        const float* shifted = output.getReadPointer (ch);
        std::copy (shifted + start, shifted + start + n, dest);
        // These samples follow the loop's last one in the shifter's output. The fade starts almost
        // entirely on them, so the wrap carries on where the end left off.
        const float* after = shifted + start + n;
        double ab = 0.0, aa = 0.0, bb = 0.0;
        for (int k = 0; k < fade; ++k)
        {
            ab += (double) dest[k] * after[k];
            aa += (double) dest[k] * dest[k];
            bb += (double) after[k] * after[k];
        }
        // Near silence there is nothing to correlate, and 1 gives the plain crossfade.
        double corr = aa > 1.0e-20 && bb > 1.0e-20 ? ab / std::sqrt (aa * bb) : 1.0;
        corr = juce::jlimit (-0.6, 1.0, corr);
        // Correlated material gets a plain raised-cosine crossfade, uncorrelated an equal-power one.
        for (int k = 0; k < fade; ++k)
        {
            const double t = (k + 1.0) / (fade + 1.0);
            const double wIn = 0.5 * (1.0 - std::cos (juce::MathConstants<double>::pi * t));
            const double wOut = 1.0 - wIn;
            // Scales the mix to an even level. Halfway both weights are 0.5: a correlation of 1
            // gives p = 1 and no boost, 0 gives 0.5 and a boost of 1.41. The limit of -0.6 keeps p
            // at 0.2 there, a boost of 2.24, where -1 would bring it to zero.
            const double p = juce::jmax (1.0e-6, wIn * wIn + wOut * wOut + 2.0 * wIn * wOut * corr);
            dest[k] = (float) ((wOut * after[k] + wIn * dest[k]) / std::sqrt (p));
        }
    }
    return true;
}
