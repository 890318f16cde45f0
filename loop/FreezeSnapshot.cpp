/*
 * Copies a frozen loop's dry and wet history out of the rings and writes a stored copy back,
 * converting the sample rate when it differs. Readers take no lock: they compare a write counter
 * before and after copying and repeat when it moved. A restore waits in the pending fields while
 * the ring has no size; otherwise it shuts out audio calls, takes the engine lock and rewrites
 * rings and loop fields inside one history write. Blocks hold two planar float channels, oldest
 * frame first, ending at the capture point. An anchor must be restored after its snapshot, which
 * clears it.
 */
#include "loop/FreezeProcessor.h"

#include <cmath>
#include <limits>
#include <thread>
#include <vector>

namespace
{
int64_t stereoBlockBytes (int64_t frames) noexcept
{
    return frames * 2 * (int64_t) sizeof (float);
}

// Resamples one channel so that its last output frame falls on its last input frame.
// The interpolator reads two samples behind its input; it is primed with the first two
// samples and the input is held at its last value, so nothing is delayed or faded.
void resampleChannel (const float* source, int64_t frames, float* destination, int outFrames, double speed)
{
    std::vector<float> padded ((size_t) frames + 3);
    std::copy (source, source + frames, padded.begin());
    std::fill (padded.begin() + frames, padded.end(), source[frames - 1]);

    juce::LagrangeInterpolator interpolator;
    float scratch[2];
    const float* in = padded.data();
    auto available = (int) juce::jmin<int64_t> ((int64_t) padded.size(), std::numeric_limits<int>::max());
    const auto consume = [&] (double ratio, float* out, int count) {
        const int used = interpolator.process (ratio, in, out, count, available, 0);
        in += used;
        available -= used;
    };
    const int primed = juce::jmin (2, (int) frames);
    consume (1.0, scratch, primed);
    // Four frames from 50000 to 30000 give two outputs 1.667 input frames apart: the first must
    // sit at 3 - 1.667 = 1.333 for the second to land on frame 3.
    const double firstPosition = juce::jmax (0.0, (double) (frames - 1) - (double) (outFrames - 1) * speed);
    if (firstPosition > 0.0)
        consume (firstPosition, scratch, 1);
    consume (speed, destination, outFrames);
}

// Frames at the new rate that fit within the span of the old ones, the last on the last.
int resampledFrames (int64_t frames, double fromRate, double toRate) noexcept
{
    // 48000 frames from 48000 to 44100 give floor (47999 * 0.91875) + 1 = 44100.
    const double out = std::floor ((double) (frames - 1) * toRate / fromRate) + 1.0;
    // Written as a negation so that a NaN also ends up as one frame.
    if (! (out >= 1.0))
        return 1;
    return out > (double) (std::numeric_limits<int>::max() / 2) ? 0 : (int) out;
}

void resamplePlanar (const float* channel0, const float* channel1, int64_t frames, juce::MemoryBlock& destination,
                     int& outFrames, double fromRate, double toRate)
{
    outFrames = resampledFrames (frames, fromRate, toRate);
    destination.setSize ((size_t) stereoBlockBytes (outFrames), false);
    auto* out = static_cast<float*> (destination.getData());
    const double speed = fromRate / toRate;
    resampleChannel (channel0, frames, out, outFrames, speed);
    resampleChannel (channel1, frames, out + outFrames, outFrames, speed);
}
} // namespace

// Outputs are emptied before the checks, so a rejected input leaves zero frames and an empty
// block. A source larger than needed is accepted, with channel 1 read right after the first frames
// samples.
void FreezeProcessor::resampleHistory (const juce::MemoryBlock& source, int frames, juce::MemoryBlock& destination,
                                       int& outFrames, double fromRate, double toRate)
{
    outFrames = 0;
    destination.reset();
    const bool ratesValid = fromRate > 0.0 && toRate > 0.0 && std::isfinite (fromRate) && std::isfinite (toRate);
    if (frames <= 0 || ! ratesValid || (int64_t) source.getSize() < stereoBlockBytes (frames))
        return;
    const auto* data = static_cast<const float*> (source.getData());
    resamplePlanar (data, data + frames, frames, destination, outFrames, fromRate, toRate);
}

void FreezeProcessor::captureStateSnapshot (juce::MemoryBlock& dry, juce::MemoryBlock& wet, bool& isFrozen, int& start,
                                            int& contentLength, int& length, int& windowBack, int& position) const
{
    SnapshotShape shape;
    const auto look = measureSnapshot (shape, &dry, &wet);
    isFrozen = shape.frozen;
    start = shape.freezeStart;
    contentLength = shape.contentLength;
    length = shape.loopLength;
    windowBack = shape.windowBack;
    position = shape.writePos;
    // The copy may mix old and new audio here, so it is discarded and reported as not frozen; the
    // numbers already handed out mean nothing then.
    if (look == SnapshotLook::changed)
    {
        isFrozen = false;
        dry.reset();
        wet.reset();
    }
}

// Measures without copying. Anything short of a whole read reports not frozen, so callers must
// check frozen before using the other fields.
FreezeProcessor::SnapshotShape FreezeProcessor::stateSnapshotShape() const
{
    SnapshotShape shape;
    if (measureSnapshot (shape, nullptr, nullptr) != SnapshotLook::whole)
        shape.frozen = false;
    return shape;
}

// The shape, and with dry and wet the history copied into them (left untouched when the
// first look finds no loop).
FreezeProcessor::SnapshotLook FreezeProcessor::measureSnapshot (SnapshotShape& shape, juce::MemoryBlock* dry,
                                                                juce::MemoryBlock* wet) const
{
    // The window and the history around it, from fields that a capture, a restore or a
    // reallocation may change meanwhile; the read repeats until one saw them hold still.
    const auto measure = [&] (int size, int capturePoint, int captured) {
        shape.freezeStart = capturePoint;
        shape.loopLength = loopLength;
        shape.writePos = writePos;
        const int length = shape.loopLength;
        const int span = captureSpanSamples();
        // With size 8192, length 1000, span 1500, seamLength 64 and 5000 captured, the content is
        // 1500 + 64 = 1564 frames. It stays at least as long as the loop unless the ring itself is
        // smaller.
        shape.contentLength = juce::jmin (size, juce::jmax (length, juce::jmin (captured, juce::jmax (span, length) + seamLength)));
        const int offset = windowOffset;
        // The window plus its offset has to stay inside the content: with 1564 frames and a loop
        // of 1000, an offset of 800 becomes 564.
        shape.windowBack = offset < 0 ? 0 : juce::jmin (offset, juce::jmax (shape.contentLength - length, 0));
    };

    shape.frozen = frozen;
    measure (ringSize, freezeStart, capturedSamples);
    // This unguarded look spares callers the copy when nothing is frozen; its numbers are measured
    // again under the counter below.
    if (! (shape.frozen && shape.loopLength > 0 && shape.contentLength > 0))
        return SnapshotLook::none;

    const bool steady = readFrozenHistory ([&] (const FrozenHistory& history) {
        measure (history.size, history.freezeStart, history.capturedSamples);
        const int contentLength = shape.contentLength;
        if (shape.loopLength <= 0 || contentLength <= 0 || dry == nullptr || wet == nullptr)
            return;
        juce::MemoryBlock* blocks[2] = { dry, wet };
        // The oldest frame lies contentLength before the capture point: start 100 with 1564 frames
        // in a ring of 8192 gives -1464, which wraps to 6728.
        const int first = history.wrap ((int64_t) shape.freezeStart - contentLength);
        for (int b = 0; b < 2; ++b)
        {
            blocks[b]->setSize ((size_t) stereoBlockBytes (contentLength), false);
            auto* out = static_cast<float*> (blocks[b]->getData());
            for (int ch = 0; ch < 2; ++ch)
            {
                const float* in = history.data (b == 1, ch);
                int p = first;
                for (int f = 0; f < contentLength; ++f)
                {
                    out[(size_t) ch * (size_t) contentLength + (size_t) f] = morvel::loadSharedSample (in + p);
                    if (++p == history.size)
                        p = 0;
                }
            }
        }
    });
    return steady && shape.loopLength > 0 && shape.contentLength > 0 ? SnapshotLook::whole : SnapshotLook::changed;
}

void FreezeProcessor::setHistoryTask (std::function<void()> task)
{
    {
        const juce::ScopedLock lock (historyTaskLock);
        // The old task leaves in the parameter and is destroyed after the lock is released. Since
        // runHistoryTask calls under the same lock, another thread's swap waits until a running
        // task has finished.
        std::swap (historyTask, task);
    }
    requestHistoryTask();
}

void FreezeProcessor::runHistoryTask()
{
    const juce::ScopedLock lock (historyTaskLock);
    if (historyTask)
        historyTask();
}

void FreezeProcessor::requestHistoryTask() noexcept
{
    historyTaskPending.store (true);
    if (auto* thread = historyTaskThread.load())
        thread->wakeEvent.signal();
}

void FreezeProcessor::watchHistory() noexcept
{
    const bool isFrozen = frozen;
    // Length counts as 0 while unfrozen, so changes to it then do not trigger the task.
    const HistoryWatch now { isFrozen, historyGeneration.load(), isFrozen ? (int) loopLength : 0 };
    if (now != watchedHistory)
    {
        watchedHistory = now;
        requestHistoryTask();
    }
}

// An odd count means a write is under way and uses up one attempt. The callback may run several
// times, and on mixed data, so it must start afresh each time and its results count only when this
// returns true.
bool FreezeProcessor::readFrozenHistory (const std::function<void (const FrozenHistory&)>& read, int attempts) const
{
    for (int attempt = 0; attempt < attempts; ++attempt)
    {
        const unsigned writes = historyWrites.load (std::memory_order_acquire);
        if ((writes & 1u) != 0)
        {
            std::this_thread::yield();
            continue;
        }
        if (! frozen)
            return false;

        FrozenHistory history;
        // Holding the shared pointer keeps these buffers alive even if a reallocation replaces the
        // store during the read.
        history.store = std::atomic_load (&historyStore);
        history.set = frozenSet();
        history.size = history.store->buffers[0].getNumSamples();
        history.freezeStart = freezeStart;
        history.capturedSamples = capturedSamples;
        if (history.size <= 0 || history.store->buffers[3].getNumSamples() != history.size)
            return false;
        read (history);

        // The fence keeps the history reads ahead of the second counter load. A count of 6 before
        // and after proves the copy; 8 means a write passed through and the read is repeated.
        std::atomic_thread_fence (std::memory_order_acquire);
        if (historyWrites.load (std::memory_order_relaxed) == writes)
            return true;
    }
    return false;
}

void FreezeProcessor::restoreStateSnapshot (const juce::MemoryBlock& dry, const juce::MemoryBlock& wet, bool isFrozen,
                                            int start, int length, int position, double storedSampleRate,
                                            float storedLoopBeats, int contentLength, int windowBack)
{
    if (! isFrozen || length <= 0)
        return;

    // Sizes in 64 bits: a block must hold exactly the frames it claims, two planar channels.
    const int64_t frames = juce::jmax<int64_t> (length, contentLength);
    // A contentLength below length, such as 0, means the block holds just the loop: 1000 frames
    // then need 8000 bytes.
    const int64_t bytes = stereoBlockBytes (frames);
    if ((int64_t) dry.getSize() != bytes || (int64_t) wet.getSize() != bytes)
        return;

    if (ringSize <= 0)
    {
        pendingDry = dry;
        pendingWet = wet;
        pendingFrozen = isFrozen;
        pendingFreezeStart = start;
        pendingLoopLength = length;
        pendingWritePos = position;
        pendingSampleRate = storedSampleRate;
        pendingLoopBeats = storedLoopBeats;
        pendingContentLength = contentLength;
        pendingWindowBack = windowBack;
        pendingAnchorBeats = -1.0;
        restorePending = true;
        return;
    }

    applyRestore (dry, wet, start, length, position, storedSampleRate, storedLoopBeats, contentLength, windowBack);
}

void FreezeProcessor::cancelPendingRestore()
{
    restorePending = false;
    pendingDry.reset();
    pendingWet.reset();
    pendingAnchorBeats = -1.0;
}

// Keeps the audio thread out of the engine while the message thread rewrites its state:
// audio calls that start meanwhile skip their block, calls under way are waited for.
class FreezeProcessor::AudioExclusion
{
public:
    explicit AudioExclusion (FreezeProcessor& e) : engine (e)
    {
        // Raised before audioBusy is tested; in the opposite order an audio call could slip in
        // between the two.
        engine.restoreBusy.store (true);
        while (engine.audioBusy.load())
            std::this_thread::yield();
    }
    ~AudioExclusion() { engine.restoreBusy.store (false); }

private:
    FreezeProcessor& engine;
};

void FreezeProcessor::applyRestore (const juce::MemoryBlock& dry, const juce::MemoryBlock& wet, int start, int length,
                                    int position, double storedSampleRate, float storedLoopBeats, int contentLength,
                                    int windowBack)
{
    historyGeneration.fetch_add (1);
    // Declared before the lock, so it is destroyed last: audio calls resume only after the engine
    // lock is released.
    const AudioExclusion exclusion (*this);
    const juce::ScopedLock lock (engineLock);
    // From here until endHistoryWrite a concurrent readFrozenHistory does not accept what it
    // reads, so rings and fields must change together inside this span.
    beginHistoryWrite();

    const int size = ringSize;
    int64_t frames = juce::jmax<int64_t> (length, contentLength);
    int fs = wrap (start);
    int wp = wrap (position);
    int64_t back = windowBack < 0 ? 0 : juce::jmin<int64_t> (frames, windowBack);
    int64_t len = length;
    const auto* dryData = static_cast<const float*> (dry.getData());
    const auto* wetData = static_cast<const float*> (wet.getData());
    const float* sources[2][2] = { { dryData, dryData + frames }, { wetData, wetData + frames } };

    juce::MemoryBlock convertedDry, convertedWet;
    const double rate = sampleRate;
    // Rates within 1 Hz of each other, and stored rates that are NaN or outside the range, are
    // copied frame for frame.
    if (storedSampleRate >= 8000.0 && storedSampleRate <= 768000.0 && std::abs (storedSampleRate - rate) > 1.0)
    {
        const double ratio = rate / storedSampleRate;
        // Only the newest frames can reach the ring once converted.
        const int64_t keep = juce::jmin<int64_t> (frames, (int64_t) std::ceil (size / ratio) + 8);
        const int64_t skip = frames - keep;
        int dryFrames = 0, wetFrames = 0;
        resamplePlanar (dryData + skip, dryData + frames + skip, keep, convertedDry, dryFrames, storedSampleRate, rate);
        resamplePlanar (wetData + skip, wetData + frames + skip, keep, convertedWet, wetFrames, storedSampleRate, rate);
        const int converted = juce::jmin (dryFrames, wetFrames);
        // A block holding just the loop keeps its converted count: 4 frames at double rate become
        // 7, and scaling the length to 8 would exceed them.
        len = contentLength <= length ? converted
                                      : juce::jlimit<int64_t> (1, converted, std::llrint ((double) length * ratio));
        back = std::llrint ((double) back * ratio);
        fs = wrap (std::llrint ((double) start * ratio));
        wp = wrap (std::llrint ((double) position * ratio));
        const auto* cd = static_cast<const float*> (convertedDry.getData());
        const auto* cw = static_cast<const float*> (convertedWet.getData());
        sources[0][0] = cd;
        sources[0][1] = cd + dryFrames;
        sources[1][0] = cw;
        sources[1][1] = cw + wetFrames;
        frames = converted;
    }

    const int n = (int) juce::jmin<int64_t> (size, frames);
    const int loopLen = len < 1 ? 1 : (int) juce::jmin<int64_t> (n, len);

    if (refillActive)
        refillRings (wrap ((int64_t) writePos - refillOrigin) + loopOutput.getNumSamples(), true);

    // A block longer than the ring keeps its newest frames: they end at the capture point.
    const int64_t firstFrame = frames - n;
    // Ending just before fs matches where measureSnapshot reads from. With 10000 frames and a ring
    // of 8192, firstFrame is 1808 and the whole ring is filled.
    const int first = wrap ((int64_t) fs - n);
    for (int b = 0; b < 2; ++b)
    {
        auto& history = frozenRing (b);
        for (int ch = 0; ch < 2; ++ch)
        {
            const float* in = sources[b][ch] + firstFrame;
            float* out = history.getWritePointer (ch);
            int p = first;
            for (int f = 0; f < n; ++f)
            {
                morvel::storeSharedSample (out + p, in[f]);
                if (++p == size)
                    p = 0;
            }
        }
    }

    frozen = true;
    loopSwitchWasOn = true;
    // A capture that was waiting would replace the restored loop at the next bar line.
    armed = captureNow = false;
    capturePending = false;
    freezeStart = fs;
    loopLength = loopLen;
    // A value outside the range or not finite leaves the current loopBeats in place.
    if (std::isfinite (storedLoopBeats) && storedLoopBeats >= 0.25f && storedLoopBeats <= 16.0f)
        loopBeats = storedLoopBeats;
    beatSamplesAtFreeze = loopBeats > 0.0f ? (double) loopLen / loopBeats : 0.0;
    writePos = wp;
    loopLevel = 1.0f;
    playPosition = 0.0f;
    phaseBeats = 0.0;
    anchorValid = false;
    activeRegion = 1;
    // Keeps later snapshots from reaching past the frames written here into older ring contents.
    capturedSamples = n;
    const int offset = back < 0 ? 0 : (int) juce::jmin<int64_t> (juce::jmax (n - loopLen, 0), back);
    windowOffset = offset;
    previousWindowOffset = offset;
    windowFade = 1.0f;
    unpublish();
    // Once more inside the write: a reader that took the first increment and then read the
    // history before it was rewritten must not find that generation current afterwards.
    historyGeneration.fetch_add (1);
    endHistoryWrite();
    // Requested after the write has ended, so a task reading the history is not turned away by
    // this write.
    requestHistoryTask();
}

// Accepts beats from 0 up to but not including 16. While a restore is pending the value waits with
// it; otherwise it takes effect only if a loop is frozen.
void FreezeProcessor::restoreAnchorBeats (double beats)
{
    if (! std::isfinite (beats) || beats < 0.0 || beats >= 16.0)
        return;
    if (restorePending)
    {
        pendingAnchorBeats = beats;
        return;
    }
    const AudioExclusion exclusion (*this);
    if (frozen)
    {
        anchorPpq = beats;
        anchorValid = true;
    }
}
