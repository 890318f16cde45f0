#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "dsp/DriveEngine.h"
#include "dsp/EchoEngine.h"
#include "dsp/GrainEngine.h"
#include "dsp/HalftimeEngine.h"
#include "dsp/MasterFilter.h"
#include "dsp/ReverseEngine.h"
#include "dsp/SpaceEngine.h"
#include "dsp/VinylEngine.h"
#include "processor/DryDelayLine.h"
#include "processor/EffectChain.h"
#include "loop/FreezeProcessor.h"
#include "processor/LfoBank.h"
#include "processor/LfoSlots.h"
#include "processor/Parameters.h"
#include "pitch/PitchShifter.h"
#include "processor/PresetTree.h"
#include "processor/Transport.h"
#include "storage/HistoryTextCache.h"
#include "storage/PresetEntry.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <unordered_map>
#include <vector>

// One entry of the parameter cache through which the audio path reads parameters.
struct ParamSlot
{
    juce::String id;
    std::atomic<float>* value = nullptr; // null when no parameter has this id
    float lfoOffset = 0.0f;              // added to the value by the audio path
};

// The effect's audio processor: buses, the 99 parameters, every engine, the loop engine,
// the LFOs and the display data the editor reads.
class MorvelAudioProcessor : public juce::AudioProcessor,
                             public juce::AsyncUpdater
{
public:
    MorvelAudioProcessor();
    // The guided tour's second instance: isDemoInstance from the start. It reads the preset
    // folders as they are and writes nothing to the user's folders (no factory sync, folder
    // creation, favourites, saves, deletes or rescans).
    struct DemoInstance {};
    explicit MorvelAudioProcessor (DemoInstance);
    ~MorvelAudioProcessor() override;

    const juce::String getName() const override { return "QUIRN"; }
    void prepareToPlay (double sampleRate, int maximumBlockSize) override;
    void releaseResources() override;
    // Seeds the engines' random sources (the grains' scatter), so that an offline render
    // repeats exactly. Not while the audio thread runs.
    void seedRandomness (juce::int64 seed) noexcept { grainEngine.setRandomSeed (seed); }
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    void processBlockBypassed (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;

    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override { return true; }

    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}

    void getStateInformation (juce::MemoryBlock&) override;
    void setStateInformation (const void*, int) override;

    bool isBusesLayoutSupported (const BusesLayout&) const override;

    void handleAsyncUpdate() override;

    // The cache slot of a parameter id constant (from morvel::ids, keyed by its address).
    // Audio thread only; the ids the audio path uses are entered at construction.
    ParamSlot& getParamSlot (const char* id);

    // The stored fine offset in beats when it belongs to region and is finite, else 0.
    float regionFineBeats (int region) const noexcept;

    // Tells the host that latency, parameter info, program and other state may have changed.
    void notifyHostAllChanged();

    // Preset library (storage/PresetLibrary.cpp, storage/Favourites.cpp). presetLock guards
    // presets and presetBanks and is always taken before favouritesLock, never after it.
    void scanPresets();
    bool readPresetFile (const juce::File& file, const juce::String& bankLabel, bool shipped,
                         const juce::String& key, int bankIndex);
    void sortPresets();
    bool rescanPresetsIfChanged();
    // Index of the saved preset in presets, or -1 when nothing was saved.
    int saveUserPreset (const juce::String& name, int category1, int category2,
                        const juce::String& author, const juce::String& overwriteKey);
    bool deleteUserPreset (int index);
    int findPresetByKey (const juce::String& key) const;
    bool isUserPreset (int index) const;
    int findUserPresetByKey (const juce::String& key) const;
    juce::String findUserPresetKeyByName (const juce::String& name, int preferredIndex) const;
    void loadFavourites();
    void toggleFavourite (int index, bool on);

    // The preset part of the state (processor/PresetTree.cpp).
    static bool isPresetParameter (const juce::String& id);
    juce::ValueTree buildPresetTree() const;
    int fxEnableMask() const;
    std::array<int, 6> currentFxOrder() const; // fxOrder as plain values

    // The note length in beats of an echo_time choice index (clamped to 0..9).
    static float echoTimeBeats (int index) noexcept;

    // Message thread: links LFO lfo (0..2) to the knob label of engine (0..5, 6 input level,
    // 7 output level); a label without a mapping sets the slot without a route.
    void setLfoTarget (int lfo, int engine, const juce::String& label);
    // Message thread: unlinks LFO lfo (0..2).
    void clearLfoTarget (int lfo);
    // The parameter id (or "__dry_in__" / "__wet_out__") that a knob label of an engine
    // modulates; empty for none.
    static juce::String lfoTargetParamId (int engine, const juce::String& label);

    // Message thread: links and unlinks LFO lfo (0..2) to a parameter or pseudo id.
    void addLfoRoute (const juce::String& id, int lfo);
    void removeLfoRoute (const juce::String& id, int lfo);

    // Message thread: loads a "PARAMS" preset tree without a click. The output fades out,
    // the engines are reset, the tree is applied in silence and the output fades back in.
    void setPendingPresetTree (const juce::ValueTree& tree);
    // Message thread, before any block is processed: applies a "PARAMS" preset tree at once,
    // without the fade (the tour's demo starts on its preset this way).
    void applyPresetTreeNow (const juce::ValueTree& tree);

    // Message thread: tells the host what the audio thread asked for since the last call
    // (a new latency, an autoplay switch of loop_playing). A 10 ms timer calls it; callers
    // that drive the processor without a message loop may call it after each block.
    void publishHostUpdates();

    // Mixes engineOutput into the block and the sums: advances the engine's wet and dry
    // ramps by the block; inserts replace a share of the block, sends add on top of it.
    // spiralVinylTarget (or null) receives the vinyl engine's mixed output in SPIRAL.
    static void mixEngineOutput (morvel::ChainMix& mix, const juce::AudioBuffer<float>& engineOutput,
                                 juce::SmoothedValue<float>& wet, juce::SmoothedValue<float>& dry, bool insert,
                                 juce::AudioBuffer<float>* spiralVinylTarget);

    // The echo's PITCH pre-stage, in place: intervalIndex 0..4 shifts by -12, +7, +12, +19 or
    // +24 semitones, 5 mixes +7 and +12 (x 0.72); warm adds two one-poles at 5 kHz.
    void processEchoPitchStage (juce::AudioBuffer<float>& buffer, int intervalIndex, bool warm);

    struct EnvelopePoint
    {
        std::atomic<float> x { 0.0f };
        std::atomic<float> y { 0.0f }; // inverted gain: the loop gain at the point is 1 - y
    };

    // A fine offset in beats and the region it belongs to, always stored and read as one word.
    struct RegionFineOffset
    {
        float beats = 0.0f;
        int region = 0;
    };

    static constexpr int displayRingSize = 2048;
    static constexpr int peakCount = 1024;

    juce::AudioProcessorValueTreeState parameters;

    // Transport of the last (sub-)block, for the editor.
    std::atomic<double> hostBpm { 0.0 };
    std::atomic<bool> hostPlaying { false };
    std::atomic<double> hostPpq { 0.0 };

    LfoBank lfoBank { parameters };

    // LFO links: parameter or pseudo id to LFO indices, guarded by the spin lock lfoRouteLock
    // (0 free, 1 held), which the audio thread only ever tries once.
    std::map<juce::String, std::vector<int>> lfoRoutes;
    std::atomic<int> lfoRouteLock { 0 };
    std::atomic<int> lfoRouteVersion { 0 };

    FreezeProcessor loopEngine;

    // Engine index at each chain position (0 grain, 1 echo, 2 space, 3 vinyl, 4 reverse, 5 drive).
    std::array<std::atomic<int>, 6> fxOrder {};
    std::array<int, 6> lastValidFxOrder { 0, 1, 2, 3, 4, 5 };

    std::atomic<float> outputRms { 0.0f };
    std::atomic<float> outputPeak { 0.0f };

    // The LFO links; read them on any thread, change them through setLfoTarget and clearLfoTarget.
    LfoSlotTable lfoSlots;

    // The loop's volume curve; points 0 and 5 are the fixed ends.
    std::array<EnvelopePoint, 6> envelopePoints;

    std::atomic<int> selectedPreset { -1 };
    std::atomic<int> loopShape { 0 };       // 0..7
    std::atomic<float> uiScale { 1.0f };    // editor scale, 0.75..1.5
    bool isDemoInstance = false;
    std::atomic<int> loopRegion { 1 };      // 1 (most recent) .. 64
    std::atomic<RegionFineOffset> regionFineOffset { RegionFineOffset {} };

    // Preset library state: indices into presets, rebuilt by key whenever the list changes.
    juce::BigInteger favourites;          // bit i: presets[i] is a favourite
    juce::SpinLock favouritesLock;
    std::vector<PresetEntry> presets;     // sorted by name
    std::vector<PresetBank> presetBanks;  // the three built-in banks, then those found on disk
    juce::CriticalSection presetLock;
    std::atomic<int> presetListVersion { 0 };
    std::atomic<juce::uint64> presetFingerprint { 0 };

    // The last encoding of the loop history in the saved state, reused while the loop is
    // unchanged (storage/PluginState.cpp): made on the loop engine's render thread after
    // every change of the loop, or by a save that finds none for the loop as it stands.
    morvel::HistoryTextCache flacHistoryCache;

    // Display data: written last by every processed block, read by the editor without locks.
    std::array<std::atomic<float>, peakCount> peakMax {};
    std::array<std::atomic<float>, peakCount> peakMin {};
    std::atomic<int64_t> peakWriteIndex { 0 };
    std::atomic<bool> displayUpdated { false };
    std::atomic<float> inputLevel { 0.0f };
    std::array<std::atomic<float>, displayRingSize> displayRing {};
    std::atomic<int64_t> displayRingWriteIndex { 0 };

private:
    explicit MorvelAudioProcessor (bool demoInstance);
    void initialisePresetLibrary();
    void applyPresetParameters (const juce::ValueTree& tree);

    // The saved state's loop (storage/PluginState.cpp): the FREEZE_BUFFER element of the
    // current loop, invalid without one; and the restore of one, true when a loop was
    // restored or is held for the next prepare.
    juce::ValueTree writeFreezeBuffer();
    bool restoreFreezeBuffer (const juce::ValueTree& root, const juce::ValueTree& freezeBuffer);
    // The history texts of the loop as it stands and its shape: flacHistoryCache's when they
    // were made for it, else those of the encoding under way for it, else encoded now, and
    // stored there. Null without a loop, when the loop kept changing, when a text could not
    // be made or when shouldStop (asked before each text) answered true. Not the audio thread.
    std::shared_ptr<const morvel::HistoryTexts> loopHistoryTexts (FreezeProcessor::SnapshotShape& shape,
                                                                  const std::function<bool()>& shouldStop);
    // The loop engine's history task: brings flacHistoryCache up to date with the loop.
    void refreshHistoryTexts();

    struct ResolvedLfoRoute
    {
        float* target = nullptr;
        int lfo[3] {};
        int count = 0;
    };

    enum class PresetFadeState { Idle = 0, FadingOut = 1, Silent = 2, WaitingForApply = 3, FadingIn = 4 };

    using Ramp = juce::SmoothedValue<float>;

    // What the stages of one processInternal call share.
    struct BlockContext
    {
        int numSamples = 0;
        int numChannels = 0;
        float alignStart = 0.0f, alignEnd = 0.0f; // the vinyl alignment fade over the block
        bool alignActive = false;                 // alignStart > 0 or alignEnd > 0
        bool pathFadeActive = false;
        const float* fadeGains = nullptr;         // this block's fade gains, null when none
        const juce::AudioBuffer<float>* dryReference = nullptr;
        bool loopSendAdded = false;
        float loopSendStart = 0.0f, loopSendEnd = 0.0f; // s0 and s1 of the loop send
        int loopSendChannels = 0, loopSendSamples = 0;
        int sendActiveCount = 0;
        bool vinylInSpiral = false;
        std::array<int, 6> order { 0, 1, 2, 3, 4, 5 };
    };

    struct PresetFadeBlock
    {
        bool active = false;
        bool atSilence = false;
    };

    // Calls one member function on the message thread at each timer tick, so that the audio
    // thread never has to post a message or call into the host's notification paths, which
    // take locks.
    class MessageThreadPoll : public juce::Timer
    {
    public:
        MessageThreadPoll (MorvelAudioProcessor& p, void (MorvelAudioProcessor::*f)()) : owner (p), call (f) {}
        void timerCallback() override { (owner.*call)(); }

    private:
        MorvelAudioProcessor& owner;
        void (MorvelAudioProcessor::*call)();
    };

    void processInternal (juce::AudioBuffer<float>& buffer, const TransportState& transport);
    // Empties what earlier blocks left in the engines (drive excepted), the pitch stages and
    // the SPIRAL ring; shared by releaseResources and the preset change's reset.
    void clearEngineHistory();
    void resetAllEngines();
    PresetFadeBlock runPresetFade (int numSamples);
    void runPathFade (int numSamples, const PresetFadeBlock& presetFade, BlockContext& block);
    void followTransport (const TransportState& transport, int numSamples, bool& playFree, bool& playSynced);
    void feedLoopEngine (juce::AudioBuffer<float>& buffer, const TransportState& transport, bool playFree,
                         bool playSynced, const BlockContext& block);
    void sendLoopIntoChain (juce::AudioBuffer<float>& buffer, BlockContext& block);
    morvel::EngineSettings readEngineSettings (const TransportState& transport);
    void runEffectChain (juce::AudioBuffer<float>& buffer, const morvel::EngineSettings& settings, BlockContext& block);
    void runEngine (int engine, const juce::AudioBuffer<float>& input, const morvel::EngineSettings& settings,
                    const BlockContext& block, juce::AudioBuffer<float>* vinylDryOut);
    void resetEngineGoneInactive (int engine);
    void runParallelInserts (juce::AudioBuffer<float>& buffer, const morvel::EngineSettings& settings,
                             const BlockContext& block);
    void cleanEngineOutput (int engine, const BlockContext& block);
    void spiralTap (juce::AudioBuffer<float>& buffer, const BlockContext& block);
    void spiralWrite (const BlockContext& block);
    void captureWetSignal (const morvel::EngineSettings& settings, const BlockContext& block);
    void fillWetCaptureScratch (const BlockContext& block);
    void applyLfoModulation (const float* outputs);
    void reportLatency();
    void writeDisplayData (const juce::AudioBuffer<float>& buffer, int numSamples, int numChannels);
    void applyPendingPresetTree();
    void pollPresetApply();

    float plainValue (const char* id) { return getParamSlot (id).value->load (std::memory_order_relaxed); }
    float modulatedValue (const char* id)
    {
        auto& slot = getParamSlot (id);
        return slot.value->load (std::memory_order_relaxed) + slot.lfoOffset;
    }
    bool isOn (const char* id) { return plainValue (id) > 0.5f; }
    int choiceIndex (const char* id) { return (int) plainValue (id); }

    void duplicateMonoInput (juce::AudioBuffer<float>& buffer);
    void processBypassDelay (juce::AudioBuffer<float>& buffer, bool bypassed);
    void feedAlignmentLinesWhileBypassed (const juce::AudioBuffer<float>& buffer);
    bool isLfoLinkActive();
    // lfoRouteLock: tried once by the audio thread, waited for by the message thread.
    bool tryLockLfoRoutes() noexcept;
    void lockLfoRoutes();
    void unlockLfoRoutes() noexcept;
    std::array<juce::AudioBuffer<float>*, 18> scratchBuffers();

    std::unordered_map<const char*, ParamSlot> paramCache;

    std::array<ResolvedLfoRoute, 16> resolvedLfoRoutes {};
    int resolvedLfoRouteCount = 0;
    int resolvedLfoRouteVersion = 0;
    size_t resolvedLfoCacheEntries = 0;
    bool resolvedLfoRoutesBuilt = false;
    float dryInOffset = 0.0f;
    float wetOutOffset = 0.0f;

    GrainEngine grainEngine;
    EchoEngine echoEngine;
    SpaceEngine spaceEngine;
    VinylEngine vinylEngine;
    ReverseEngine reverseEngine;
    DriveEngine driveEngine;

    // Colour the wet-capture signal; created by the first prepareToPlay.
    std::unique_ptr<VinylEngine> wetCaptureVinyl;
    std::unique_ptr<DriveEngine> wetCaptureDrive;

    HalftimeEngine halftimeEngine;
    PitchShifter fxPitchShifter;
    MasterFilter masterFilter;

    int reportedPitchLatency = -1;
    std::array<std::atomic<float>*, 3> lfoDepthValues {};
    bool lfoActiveCache = false;
    Ramp vinylAlignFade;
    int vinylLatency = 0;
    int reportedVinylLatency = -1;

    // Align the dry copy, the loop output, the SPIRAL path and the finished block.
    std::array<DryDelayLine, 4> dryDelayLines;

    juce::AudioBuffer<float> dryCopy, alignedDry, alignedLoop, loopSendBuffer, engineOutput, chainInputCopy, wetSum;

    juce::AudioBuffer<float> bypassRing;
    int bypassRingWritePos = 0;

    std::array<PitchShifter, 2> echoPitchShifters;
    bool echoPitchWasOn = false;
    int echoPitchPrevInterval = -1;
    float echoPitchFade = 0.0f;

    juce::AudioBuffer<float> echoPitchBuffer, echoPitchCopy, insertSum, dustLayer;
    bool dustActive = false;
    juce::AudioBuffer<float> spiralFeedSource, vinylAlignedInput, spiralVinylPart, spiralRest, spiralRestDelayed,
        wetCaptureScratch;
    float wetCaptureGain = 1.0f;
    juce::AudioBuffer<float> outputAlignDelayed;

    float echoWarmState[2][2] {};
    std::vector<float> displayMonoScratch;
    float peakRunMax = 0.0f;
    float peakRunMin = 0.0f;
    int peakRunCount = 0;
    int samplesPerPeak = 256;

    std::array<std::vector<float>, 2> spiralRing;
    int spiralRingLength = 0;
    int spiralWritePos = 0;
    int spiralDelay = 0;
    std::array<Ramp, 6> wetMixSmoothers;
    Ramp spiralFeedbackSmoother;
    std::array<Ramp, 6> dryMixSmoothers;
    Ramp loopSendSmoother, parallelNormSmoother, serialNormSmoother, mixSmoother;
    float spiralHpCoeff = 0.0f;
    float spiralLpCoeff = 0.0f;
    float spiralHpIn[2] {}, spiralHpOut[2] {}, spiralLowPass1[2] {}, spiralLowPass2[2] {};
    float spiralLoudness = 0.0f;
    float spiralLoudTime = 0.0f;
    float spiralDuckGain = 1.0f;
    bool engineActive[6] {};
    float loopLayerGain = 0.0f;
    float prevLoopLayerGain = 0.0f;
    float loopLayerAddGain = 0.0f;

    bool prevLoopPlaying = true;
    bool prevHostPlaying = false;
    int autoplayStopCountdown = -1;
    int prevLengthIndex = -1;
    bool prevFrozen = false;

    std::atomic<bool> regionRestored { false };

    float inputGainPrev = 1.0f;
    float outputGainPrev = 1.0f;

    std::atomic<bool> presetFadeRequest { false };
    PresetFadeState presetFadeState = PresetFadeState::Idle;
    float presetFadeGain = 1.0f;
    std::vector<float> presetFadeGains;
    int pathModeCurrent = -1;
    int pathFadeState = 0;
    float pathFadeGain = 1.0f;
    std::vector<float> pathFadeGains;
    bool spiralWasOn = false;
    float presetFadeStep = 0.0f;
    int presetWaitSamples = 0;

    double sampleRate = 44100.0;

    juce::ValueTree pendingPresetTree;
    std::atomic<bool> pendingPresetFlag { false };
    std::atomic<bool> presetApplyRequested { false };
    std::atomic<bool> presetApplyDone { false };
    std::atomic<bool> presetApplyWaiting { false };
    std::atomic<int> presetGeneration { 0 };
    int presetRequestGeneration = 0;

    juce::ValueTree storedFreezeBuffer;
    juce::CriticalSection storedFreezeBufferLock;
    // Serialises changes of the LFO links and their routes (message thread and state restores).
    juce::CriticalSection lfoSlotWriteLock;

    // loop_playing, which the transport follow switches and the host records.
    juce::RangedAudioParameter* loopPlayingParameter = nullptr;
    // Polls the audio thread's apply request while a handed-over tree waits.
    MessageThreadPoll presetApplyPoll { *this, &MorvelAudioProcessor::pollPresetApply };

    // Requests from the audio thread for publishHostUpdates: -1 none.
    std::atomic<int> requestedLatency { -1 };
    std::atomic<int> requestedLoopPlaying { -1 };
    // Serves publishHostUpdates every 10 ms.
    MessageThreadPoll hostUpdatePoll { *this, &MorvelAudioProcessor::publishHostUpdates };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MorvelAudioProcessor)
};
