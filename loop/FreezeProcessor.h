#pragma once

#include "pitch/PitchShifter.h"
#include "processor/RelaxedAtomic.h"

#include "dsp/SharedDsp.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>

// The loop engine. It keeps rolling 24-second dry and wet histories, freezes them at the
// next bar line when LOOP is switched on (at once while the host is stopped), plays the
// last loopBeats beats of the frozen history in time with the host, pitched through a
// live shifter until a background thread has rendered a pitched copy of the whole loop,
// and hands its captured history out as a snapshot for the saved state.
//
// Threads: captureDry, process and captureWet run on the audio thread; prepare, the
// snapshot operations and the destructor on the message thread; pitched copies are
// rendered on "MorvelPitchCacheRender", which also runs the history task. Fields the
// editor reads without a lock are RelaxedAtomic; a reader may see a value one block old.
class FreezeProcessor
{
public:
    // One point of the loop's volume curve: x along the loop 0..1, y the inverted gain.
    struct EnvelopePoint
    {
        float x = 0.0f, y = 0.0f;
    };
    using EnvelopePoints = std::array<EnvelopePoint, 6>;
    static constexpr EnvelopePoints defaultEnvelope { { { 0.0f, 1.0f }, { 0.02f, 0.15f }, { 0.12f, 0.35f },
                                                        { 0.7f, 0.4f }, { 0.92f, 0.6f }, { 1.0f, 1.0f } } };

    // Loop lengths in beats (quarter notes) for freeze_length 0..6.
    static constexpr std::array<float, 7> lengthLadder { 0.25f, 0.5f, 1.0f, 2.0f, 4.0f, 8.0f, 16.0f };

    // What the processor hands the engine for one block.
    struct BlockParams
    {
        bool loopOn = false;     // freeze_enabled
        bool playFree = false;   // loop_playing while the host is stopped
        bool reverse = false;    // freeze_reverse
        int lengthIndex = 4;     // freeze_length, 0..6
        float drift = 0.5f;      // slow position drift, 0..1 (the product always passes 0.5)
        float pitch = 0.0f;      // freeze_pitch in semitones, -12..12
        float blend = 0.5f;      // freeze_blend: 0 dry history, 1 wet history
        bool envelopeOn = false; // freeze_adsr_enabled
        EnvelopePoints envelope = defaultEnvelope;
        double bpm = 120.0;      // host tempo; below 20 counts as 120
        double ppq = 0.0;        // host position at the block start, quarter notes
        bool playSynced = false; // loop_playing while the host plays
        int region = 1;          // loop-length window of the history, 1 = newest
        bool positionValid = false; // the host plays and reports a position
        float fineBeats = 0.0f;  // fine offset of that window, beats
        int historyDelay = 0;    // samples the history written this block lags the host (vinyl alignment)
    };

    // Read position of the playback: phase in loop fractions, advance per sample,
    // window length and ring index of the window's first sample.
    struct PlaybackCursor
    {
        double phase = 0.0;
        double increment = 0.0;
        int length = 0;
        int start = 0;
    };

    // The loop's 8-pole high-pass: four cascaded trapezoidal state-variable sections
    // with Butterworth damping, blended in and out over 30 ms.
    struct LoopLowCut
    {
        double sampleRate = 44100.0;
        float cutoff = 350.0f;
        float mixStep = 0.0f;
        float mix = 0.0f;
        std::array<morvel::dsp::Svf::Coefficients, 4> sections {};
        morvel::dsp::Svf state[2][4] {}; // channel, section
    };

    // What one cache slot holds: a pitched copy of which loop.
    struct PitchCacheSlot
    {
        float semitones = 0.0f;
        int length = 0;        // loop length in samples
        int window = 0;        // windowOffset the loop was cut from
        double sampleRate = 0.0;
        int generation = 0;    // historyGeneration of the history it was cut from
        bool valid = false;
    };

    // A render request.
    struct PitchCacheJob
    {
        float semitones = 0.0f;
        int length = 0;
        int window = 0;
        int freezeStart = 0;
        double sampleRate = 0.0;
        int generation = 0;
    };

    // The loop as it stood at the end of a block; any change drops the cached copy.
    struct LoopCacheKey
    {
        bool frozen = false;
        int length = 0;
        int window = 0;
        bool reverse = false;
        int generation = 0;

        bool operator== (const LoopCacheKey& o) const noexcept
        {
            return frozen == o.frozen && length == o.length && window == o.window && reverse == o.reverse
                   && generation == o.generation;
        }
        bool operator!= (const LoopCacheKey& o) const noexcept { return ! (*this == o); }
    };

    class CacheRenderThread;

    FreezeProcessor();
    ~FreezeProcessor();

    // Message thread, while the audio thread does not process. Sizes the 24 s rings
    // (reallocated only when the size changes; a loop is kept across a rate change).
    void prepare (double newSampleRate, int blockSize);

    // Audio thread, every block before process: records the block into the dry ring.
    void captureDry (const juce::AudioBuffer<float>& block);
    // Audio thread, every block: LOOP switch, capture, and the loop into loopOutput.
    void process (const juce::AudioBuffer<float>& block, const BlockParams& params);
    // Audio thread, every block after process: records the block into the wet ring.
    void captureWet (const juce::AudioBuffer<float>& block);

    // History lengths in samples; any thread.
    int captureSpanSamples() const noexcept;
    int regionCount() const noexcept;
    int spanBeyondLoop() const noexcept;
    // Host position in beats modulo 16 at which a loop cycle begins; -1 without one.
    double anchorBeats() const noexcept;

    // The four history buffers: two sets of {dry, wet}, two channels of ringSize samples each.
    // Replaced as a whole when the ring size changes, never resized in place.
    struct HistoryStore
    {
        std::array<juce::AudioBuffer<float>, 4> buffers;
    };

    // One look at the frozen history for a thread other than the audio thread (the waveform,
    // the export, the saved state). It holds the buffers it reads, so a prepare that
    // replaces them meanwhile frees nothing under it, and every index wraps by the size of
    // the buffers it holds.
    class FrozenHistory
    {
    public:
        int size = 0;            // ring samples of the buffers held
        int freezeStart = 0;     // ring index of the capture point; the newest sample is one before
        int capturedSamples = 0; // history available at the capture

        int wrap (int64_t index) const noexcept
        {
            const int64_t r = index % size;
            return (int) (r < 0 ? r + size : r);
        }
        // The dry (wet false) or wet history at any ring index.
        float sample (bool wet, int channel, int64_t index) const noexcept
        {
            return morvel::loadSharedSample (data (wet, channel) + wrap (index));
        }
        // size samples of one channel, to be read with morvel::loadSharedSample.
        const float* data (bool wet, int channel) const noexcept
        {
            return store->buffers[(size_t) (set * 2 + (wet ? 1 : 0))].getReadPointer (channel);
        }

    private:
        friend class FreezeProcessor;
        std::shared_ptr<const HistoryStore> store;
        int set = 0;
    };

    // Calls read with the frozen history, up to attempts times, until one call saw it
    // unchanged from start to end (no capture, restore or ring reallocation in between);
    // true then. False without a loop or when it changed during every attempt: read may
    // then have seen torn content, never memory outside the buffers it held. Never makes
    // the audio thread wait. Any thread but the audio thread.
    bool readFrozenHistory (const std::function<void (const FrozenHistory&)>& read, int attempts = 3) const;

    // The dry and wet histories as frozen by the last capture or restore: two channels
    // of ringSize samples, the newest at freezeStart - 1. Audio thread, or while it and
    // prepare are idle; other threads read through readFrozenHistory.
    const juce::AudioBuffer<float>& frozenDry() const noexcept { return historyStore->buffers[(size_t) frozenSet() * 2]; }
    const juce::AudioBuffer<float>& frozenWet() const noexcept
    {
        return historyStore->buffers[(size_t) frozenSet() * 2 + 1];
    }

    // What a state snapshot reports besides the history itself.
    struct SnapshotShape
    {
        bool frozen = false;
        int freezeStart = 0, contentLength = 0, loopLength = 0, windowBack = 0, writePos = 0;
    };
    // The shape captureStateSnapshot would report now, without copying the history; frozen
    // false without a loop or when the history changed during every look. Not the audio thread.
    SnapshotShape stateSnapshotShape() const;

    // Copies the loop and the history around it (planar float blocks); message thread.
    void captureStateSnapshot (juce::MemoryBlock& dry, juce::MemoryBlock& wet, bool& isFrozen, int& start,
                               int& contentLength, int& length, int& windowBack, int& position) const;
    // Restores a snapshot; held until prepare when the engine is not prepared yet.
    // Blocks must hold exactly max(length, contentLength) planar stereo frames.
    void restoreStateSnapshot (const juce::MemoryBlock& dry, const juce::MemoryBlock& wet, bool isFrozen,
                               int start, int length, int position, double storedSampleRate, float storedLoopBeats,
                               int contentLength, int windowBack);
    // Restores the anchor position, 0 <= beats < 16; message thread after a restore.
    void restoreAnchorBeats (double beats);
    // Drops a held restore (a state load without a loop).
    void cancelPendingRestore();
    // Runs task on the render thread after every change of what a state snapshot holds (a
    // capture, a restore, a ring reallocation, a cleared loop, a new loop length) and once
    // when set; never on the audio thread. Replacing the task, or clearing it with an empty
    // one, waits for a running call to return. Not the audio thread.
    void setHistoryTask (std::function<void()> task);
    // Resamples planar stereo history from one rate to another, aligned to the last frame.
    static void resampleHistory (const juce::MemoryBlock& source, int frames, juce::MemoryBlock& destination,
                                 int& outFrames, double fromRate, double toRate);

    // One sample of the loop window at ring index start, fractional offset inside it,
    // with the seam crossfade (from the history before the window when preRoll).
    float readLoopSample (const juce::AudioBuffer<float>& history, int channel, int start, double offset,
                          int length, int seam, bool preRoll) const noexcept;
    // Loop gain at position x (0..1) of the volume curve.
    static float envelopeValue (float x, const EnvelopePoints& points) noexcept;
    // The low cut's sections for cutoff (Hz, 10 .. 0.45 x the filter's rate).
    static void designLowCut (LoopLowCut& filter, float cutoff) noexcept;
    void processLowCut (juce::AudioBuffer<float>& buffer, int numSamples, bool enabled) noexcept;

    // Renders one cycle of the loop as it plays, with the later stages applied offline, into
    // a new 32-bit float stereo WAV file in the export folder (loop/FreezeExport.cpp).
    // Returns its full path; empty when no loop is held, the file was not fully written or
    // shouldAbort (when set) answered true during the render. Any thread but the audio
    // thread, which may keep running.
    juce::String exportLoopToWav (bool reverse, float pitch, float blend, float wash, float drift, bool envelopeOn,
                                  const EnvelopePoints& points, float layer, bool halftime, float fxPitch,
                                  float masterFilter, bool lowCut, const std::function<bool()>& shouldAbort = {});
    // The offline stages of the export, in place on the first two channels.
    static void exportLowCut (juce::AudioBuffer<float>& buffer, double sampleRate, float cutoffHz);
    static void exportHalftime (juce::AudioBuffer<float>& buffer, double sampleRate, int segmentLength);
    static void exportMasterFilter (juce::AudioBuffer<float>& buffer, double sampleRate, float value);

    // Replaces a two-channel loop in place by its pitch-shifted copy, seamless at the loop
    // point; false (loop unchanged) when shouldAbort answered true. Allocates; any thread.
    static bool renderPitchShift (juce::AudioBuffer<float>& loop, float semitones, double rate,
                                  const std::function<bool()>& shouldAbort);
    // Audio thread, once per block: asks for a pitched copy once the pitch has settled.
    void requestPitchCache (float semitones);
    // Renders and publishes a slot; returns it, or -1 when the render gave up or was skipped.
    int renderPitchCache (const PitchCacheJob& job, bool inlineRender);
    // Offline mode: renders on the calling thread unless a matching slot is published.
    bool renderPitchCacheInline (float semitones, bool reverse);
    bool cacheSlotMatches (float semitones, int length) const noexcept;

    // Published for the editor, the export and the state code.
    morvel::RelaxedAtomic<double> sampleRate { 44100.0 };
    morvel::RelaxedAtomic<int> ringSize { 0 };
    morvel::RelaxedAtomic<int> writePos { 0 };
    morvel::RelaxedAtomic<bool> frozen { false };
    morvel::RelaxedAtomic<int> freezeStart { 0 };
    morvel::RelaxedAtomic<int> loopLength { 0 };
    morvel::RelaxedAtomic<float> playPosition { 0.0f }; // samples into the loop cycle
    morvel::RelaxedAtomic<int> seamLength { 0 };
    morvel::RelaxedAtomic<double> anchorPpq { 0.0 };
    morvel::RelaxedAtomic<bool> anchorValid { false };
    morvel::RelaxedAtomic<float> loopBeats { 4.0f };
    morvel::RelaxedAtomic<double> bpm { 120.0 };
    morvel::RelaxedAtomic<double> beatSamplesAtFreeze { 0.0 };
    morvel::RelaxedAtomic<int> tempoLoopLength { 0 };
    morvel::RelaxedAtomic<bool> loopActive { false };
    morvel::RelaxedAtomic<bool> capturePending { false };
    morvel::RelaxedAtomic<int> activeRegion { 1 };
    morvel::RelaxedAtomic<int> windowOffset { 0 };
    morvel::RelaxedAtomic<int> capturedSamples { 0 };
    // Incremented by every capture, ring reallocation, restore and by the destructor.
    std::atomic<int> historyGeneration { 0 };

    // Written by the processor before each process call (audio thread).
    bool lowCutEnabled = false;
    bool offlineRequested = false; // the host renders offline
    double phaseBeats = 0.0;
    float phaseFraction = 0.0f;

    // The loop signal of the current block, read by the processor after process.
    juce::AudioBuffer<float> loopOutput;
    bool loopOutputWritten = false;

    // A restore that waits for prepare (message thread).
    bool restorePending = false;

    // Hand-over of pitched copies between the render thread and the playback.
    std::atomic<int> publishedSlot { -1 };
    std::atomic<bool> cachePublished { false };
    std::atomic<int> cacheSlotInUse { -1 }; // slot the playback reads in this block
    std::atomic<bool> cacheJobPending { false };
    std::atomic<bool> offline { false };    // offline cache mode in force

    // Pitched playback state (audio thread; public for the tests that follow it).
    PitchShifter pitchShifter;
    double latencyCompensation = 0.0; // read-phase advance, loop fractions
    float cacheBlend = 0.0f;          // 0 live shifter .. 1 cached copy
    int blendState = 0;               // 0 idle, 1 measuring, 2 correlated fade, 3 held, 4 plain fade
    float cachePolarity = 1.0f;
    int pitchSettleCountdown = 0;
    float lastRequestedPitch = -999.0f;

private:
    class AudioExclusion;

    // What the pitch stages of one block share.
    struct PitchBlock
    {
        float total = 0.0f;   // loop pitch in semitones: user pitch plus tempo compensation
        int tempoLength = 0;
        bool useCache = false;
        bool cacheActive = false;
        int slot = -1;        // cache slot read in this block
        int restartSample = -1;
    };

    int frozenSet() const noexcept { return frozenHistorySet.load (std::memory_order_acquire); }
    juce::AudioBuffer<float>& liveRing (int wet) noexcept
    {
        return historyStore->buffers[(size_t) ((1 - frozenSet()) * 2 + wet)];
    }
    juce::AudioBuffer<float>& frozenRing (int wet) noexcept { return historyStore->buffers[(size_t) (frozenSet() * 2 + wet)]; }
    // Brackets a change of the frozen history or of the buffers (capture, restore, reallocation):
    // historyWrites is odd in between.
    void beginHistoryWrite() noexcept { historyWrites.fetch_add (1, std::memory_order_acq_rel); }
    void endHistoryWrite() noexcept { historyWrites.fetch_add (1, std::memory_order_release); }

    void captureInto (juce::AudioBuffer<float>& ring, const juce::AudioBuffer<float>& block) noexcept;
    void refillRings (int target, bool force) noexcept;
    float readRing (const juce::AudioBuffer<float>& history, int channel, double position) const noexcept;
    int wrap (int64_t index) const noexcept;
    // A position in beats brought into the 16-beat cycle, 0 <= result < 16.
    static double wrapBeats (double beats) noexcept
    {
        double b = std::fmod (beats, 16.0);
        if (b < 0.0)
            b += 16.0;
        return b < 16.0 ? b : 0.0;
    }
    double beatSamples() const noexcept;
    int ladderLength (float beats, double beat) const noexcept;
    void updateWindow (int region, float fineBeats) noexcept;
    void capture (int sample, int numSamples, double ppqAtSample, double beatsPerSample, bool anchorKnown,
                  int historyDelay) noexcept;
    void resetForNewRing() noexcept;
    void renderBlock (const BlockParams& params, PitchBlock& pitch, int numSamples, int numChannels,
                      double beatsPerSample, double ppq, bool playing, int fadeDirection, float gainStart);
    void switchOfflineMode() noexcept;
    void chooseCacheSlot (PitchBlock& pitch, int numChannels, int numSamples) noexcept;
    bool takeInlineCopy (PitchBlock& pitch, bool reverse, int numChannels, int numSamples) noexcept;
    void driveCacheRequests (const PitchBlock& pitch, bool reverse, int numSamples);
    void finishPitchedBlock (PitchBlock& pitch, int numSamples, int numChannels);
    void blendLiveAndCache (const PitchBlock& pitch, int numSamples, int numChannels) noexcept;
    float cacheCorrelation() const noexcept;
    // Whether slot (publishedSlot as the caller read it) holds the loop as it stands, shifted by semitones.
    bool slotMatches (int slot, float semitones, int length) const noexcept;
    void unpublish() noexcept;
    void forgetLastRequest() noexcept;
    void postJob (const PitchCacheJob& job) noexcept;
    bool readJob (PitchCacheJob& job) const noexcept;
    void applyRestore (const juce::MemoryBlock& dry, const juce::MemoryBlock& wet, int start, int length,
                       int position, double storedSampleRate, float storedLoopBeats, int contentLength,
                       int windowBack);
    bool enterAudio() noexcept;
    void leaveAudio() noexcept;
    // How a look at the loop for a snapshot went: no loop at first sight, a loop that changed
    // during every read (or vanished), or one seen whole from start to end.
    enum class SnapshotLook
    {
        none,
        changed,
        whole
    };
    SnapshotLook measureSnapshot (SnapshotShape& shape, juce::MemoryBlock* dry, juce::MemoryBlock* wet) const;
    // Asks the render thread to run the history task; any thread, the audio thread included.
    void requestHistoryTask() noexcept;
    // Audio thread, end of every block: asks for the history task when the loop changed.
    void watchHistory() noexcept;
    void runHistoryTask();

    bool loopSwitchWasOn = false;
    float loopLevel = 0.0f;
    float loopLevelStep = 0.0f;
    float lastLoopBeats = 4.0f;
    int dryCaptureStart = 0;
    bool wasPlayingSynced = false;
    double expectedPpq = 0.0;
    bool expectedPpqValid = false;
    bool armed = false;
    bool captureNow = false;
    int previousWindowOffset = 0;
    LoopLowCut lowCut;
    float windowFade = 1.0f;
    float windowFadeStep = 0.0f;
    float jumpFade = 1.0f;
    float fadeStep = 0.0f;
    PlaybackCursor jumpFrom;
    PlaybackCursor lastCursor;
    bool sounding = false;
    float playGain = 1.0f;
    bool fadingOut = false;
    bool fadeRunning = false;
    bool resetAfterFade = false;
    int historyFilled = 0;
    float driftPhase = 0.0f;

    juce::CriticalSection engineLock;

    // Four history buffers in two sets of {dry, wet}: one set records (the live rings),
    // the other holds the frozen history. A capture swaps the sets' roles. A new ring size
    // brings a new store; readers on other threads take their own reference to it
    // (std::atomic_load), the audio and render threads use it in place (prepare runs while
    // the audio thread is idle, and replaces the store under engineLock, which renders hold).
    std::shared_ptr<HistoryStore> historyStore = std::make_shared<HistoryStore>();
    std::atomic<int> frozenHistorySet { 1 };
    // Odd while the frozen history or the store changes; readers compare it around a read.
    std::atomic<unsigned> historyWrites { 0 };

    bool refillActive = false;
    int refillOrigin = 0;
    int refillProgress = 0;
    int lastBlockSize = 0;

    // A restore in progress and the audio thread inside the engine: a restore waits for
    // the audio call to leave; an audio call that meets a restore skips the block.
    std::atomic<bool> restoreBusy { false };
    std::atomic<bool> audioBusy { false };

    // Pitch cache: two slots of dry and wet copies, sized with the rings.
    std::array<juce::AudioBuffer<float>, 2> cacheDry, cacheWet;
    std::array<PitchCacheSlot, 2> cacheSlots;
    juce::AudioBuffer<float> cacheOutput;
    juce::AudioBuffer<float> primeBuffer, seekBuffer;
    float cacheBlendStep = 0.0f;
    double liveEnergy = 0.0, cacheEnergy = 0.0, crossEnergy = 0.0;
    double energyCoefficient = 0.0;
    int measureCount = 0;
    int measureLength = 1;
    float heldCorrelation = 0.0f;
    int primeFadePos = -1;
    int primeFadeLength = 1;
    int fadingSlot = -1;
    int fadingSlotLength = 0;
    double fadingSlotPhase = 0.0;
    double fadingSlotIncrement = 0.0;

    // The job is handed over field by field; the version is odd while it is written.
    struct JobFields
    {
        std::atomic<float> semitones { 0.0f };
        std::atomic<int> length { 0 }, window { 0 }, freezeStart { 0 }, generation { 0 };
        std::atomic<double> sampleRate { 0.0 };
    };
    JobFields cacheJob;
    std::atomic<unsigned> cacheJobVersion { 0 };
    // A render that found its slot still playing gave up; the request is made again.
    std::atomic<bool> cacheRenderSkipped { false };
    float lastSeenPitch = 0.0f;
    int lastRequestedLength = -1;
    int lastRequestedWindow = -1;
    double lastRequestedSampleRate = 0.0;
    LoopCacheKey cacheKey;
    bool inlineRenderPending = false;
    std::unique_ptr<CacheRenderThread> renderThread;

    // The history task and its request; the lock is held while the task runs. The thread to
    // wake is published once it runs, for requests from any thread while prepare starts it.
    juce::CriticalSection historyTaskLock;
    std::function<void()> historyTask;
    std::atomic<bool> historyTaskPending { false };
    std::atomic<CacheRenderThread*> historyTaskThread { nullptr };
    // The loop as the audio thread last reported it to the history task.
    struct HistoryWatch
    {
        bool frozen = false;
        int generation = 0;
        int loopLength = 0;

        bool operator!= (const HistoryWatch& o) const noexcept
        {
            return frozen != o.frozen || generation != o.generation || loopLength != o.loopLength;
        }
    };
    HistoryWatch watchedHistory;

    juce::MemoryBlock pendingDry, pendingWet;
    bool pendingFrozen = false;
    int pendingFreezeStart = 0;
    int pendingLoopLength = 0;
    int pendingWritePos = 0;
    double pendingSampleRate = 0.0;
    float pendingLoopBeats = 0.0f;
    int pendingContentLength = 0;
    int pendingWindowBack = 0;
    double pendingAnchorBeats = -1.0;

    JUCE_DECLARE_NON_COPYABLE (FreezeProcessor)
};

// Renders pitched copies of the loop in the background, one job at a time (only the
// latest job posted is ever seen), and runs the history task when it is asked for, first.
class FreezeProcessor::CacheRenderThread : public juce::Thread
{
public:
    explicit CacheRenderThread (FreezeProcessor& engine);
    void run() override;

    FreezeProcessor& owner;
    juce::WaitableEvent wakeEvent;
};
