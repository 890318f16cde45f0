/*
 * Sets up the processor's parameters, engines and buffers, and sends each host block down the
 * processing or the bypass path. The constructor fills the parameter cache; prepareToPlay then
 * sizes the rings, ramps and scratch buffers that the block methods use. processBlock hands whole
 * blocks or short pieces to processInternal, while processBlockBypassed delays the input by the
 * reported latency and keeps the alignment lines fed. Requests to the host wait in atomics until
 * publishHostUpdates takes them, and a small spin lock guards the LFO routes.
 */
#include "processor/MorvelAudioProcessor.h"
#include "dsp/SharedDsp.h"
#include "editor/MorvelAudioProcessorEditor.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>
#include <thread>

namespace
{
// Ensures that regionFineBeats reads the region and its offset as one value without a hidden lock.
static_assert (std::atomic<MorvelAudioProcessor::RegionFineOffset>::is_always_lock_free);

// The parameters the audio path never reads through getParamSlot: the LFO parameters (read
// through lfoDepthValues and the LFO bank) and twelve that no audio stage uses. Every other
// id gets its cache slot at construction, so the audio thread never inserts one.
constexpr const char* idsOutsideTheCache[] = {
    morvel::ids::lfo1Depth, morvel::ids::lfo1Shape, morvel::ids::lfo1Sync, morvel::ids::lfo1Phase,
    morvel::ids::lfo2Depth, morvel::ids::lfo2Shape, morvel::ids::lfo2Sync, morvel::ids::lfo2Phase,
    morvel::ids::lfo3Depth, morvel::ids::lfo3Shape, morvel::ids::lfo3Sync, morvel::ids::lfo3Phase,
    morvel::ids::echoPitchFormant, morvel::ids::echoGlideInterval, morvel::ids::echoGlideTime,
    morvel::ids::echoGlideDrift, morvel::ids::spaceScatterRate, morvel::ids::spaceScatterDepth,
    morvel::ids::reverseStutter, morvel::ids::driveWeight, morvel::ids::driveSubAmount, morvel::ids::driveSubTone,
    morvel::ids::freezeWash, morvel::ids::freezeDrift,
};
static_assert (std::size (idsOutsideTheCache) == 24);

constexpr float initialEnvelope[6][2] { { 0.0f, 1.0f }, { 0.02f, 0.15f }, { 0.12f, 0.35f },
                                        { 0.7f, 0.4f }, { 0.92f, 0.6f }, { 1.0f, 1.0f } };

// A linear ramp of the given length at a value, with nothing in progress.
void prepareRamp (juce::SmoothedValue<float>& ramp, double seconds, double sampleRate, float value)
{
    // For example, 0.012 s at 48000 Hz gives 576 samples.
    ramp.reset ((int) std::floor (seconds * sampleRate));
    ramp.setCurrentAndTargetValue (value);
}
} // namespace

MorvelAudioProcessor::MorvelAudioProcessor() : MorvelAudioProcessor (false) {}

MorvelAudioProcessor::MorvelAudioProcessor (DemoInstance) : MorvelAudioProcessor (true) {}

MorvelAudioProcessor::MorvelAudioProcessor (bool demoInstance)
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      parameters (*this, nullptr, "PARAMETERS", morvel::createParameterLayout())
{
    isDemoInstance = demoInstance;
    // The initial order 0..5 is itself a valid permutation.
    for (int i = 0; i < 6; ++i)
        fxOrder[(size_t) i].store (i);
    for (size_t i = 0; i < envelopePoints.size(); ++i)
    {
        envelopePoints[i].x.store (initialEnvelope[i][0]);
        envelopePoints[i].y.store (initialEnvelope[i][1]);
    }

    initialisePresetLibrary();

    // Reserving room for all parameters up front keeps later insertions from growing the table.
    paramCache.reserve (morvel::numParameters);
    // std::find compares the pointers here, not the text, so the list above has to use the same id
    // constants as hostOrder.
    for (const char* id : morvel::ids::hostOrder)
        if (std::find (std::begin (idsOutsideTheCache), std::end (idsOutsideTheCache), id) == std::end (idsOutsideTheCache))
            paramCache.emplace (id, ParamSlot { juce::String (id), parameters.getRawParameterValue (id), 0.0f });

    // These three are left out of the cache, so their pointers are kept directly, indexed by LFO
    // number as in the routes.
    lfoDepthValues = { parameters.getRawParameterValue (morvel::ids::lfo1Depth),
                       parameters.getRawParameterValue (morvel::ids::lfo2Depth),
                       parameters.getRawParameterValue (morvel::ids::lfo3Depth) };
    loopPlayingParameter = parameters.getParameter (morvel::ids::loopPlaying);
    hostUpdatePoll.startTimer (10);
    loopEngine.setHistoryTask ([this] { refreshHistoryTexts(); });
}

MorvelAudioProcessor::~MorvelAudioProcessor()
{
    // The task reaches members that go before the loop engine does.
    loopEngine.setHistoryTask ({});
}

void MorvelAudioProcessor::prepareToPlay (double newSampleRate, int maxBlock)
{
    // Every component gets the same sanitised rate: a host rate of 0 or below would
    // otherwise size rings and ramps to nothing.
    sampleRate = newSampleRate > 0.0 ? newSampleRate : 44100.0;
    const double sr = sampleRate;

    grainEngine.prepare (sr, maxBlock);
    echoEngine.prepare (sr);
    spaceEngine.prepare (sr);
    vinylEngine.prepare (sr);
    reverseEngine.prepare (sr);
    driveEngine.prepare (sr);

    // The two capture engines are allocated on the first call only; later calls keep them and just
    // prepare them again.
    if (wetCaptureVinyl == nullptr)
        wetCaptureVinyl = std::make_unique<VinylEngine>();
    if (wetCaptureDrive == nullptr)
        wetCaptureDrive = std::make_unique<DriveEngine>();
    wetCaptureVinyl->prepare (sr);
    wetCaptureDrive->prepare (sr);

    loopEngine.prepare (sr, maxBlock);
    // A restored loop that still waits for its history keeps the stored buffer; otherwise the
    // buffer is dropped.
    if (! loopEngine.restorePending)
    {
        const juce::ScopedLock lock (storedFreezeBufferLock);
        storedFreezeBuffer = {};
    }

    lfoBank.prepare (sr);
    halftimeEngine.prepare (sr, maxBlock);
    fxPitchShifter.prepare (sr, maxBlock, false, false);
    masterFilter.prepare (sr);
    for (auto& shifter : echoPitchShifters)
    {
        shifter.prepare (sr, maxBlock, false, true);
        shifter.fadeInAfterReset = true;
    }

    const float fxPitch = parameters.getRawParameterValue (morvel::ids::fxPitch)->load();
    // The shifter counts towards the latency only when the pitch is more than 0.01 away from 0, in
    // either direction.
    const int pitchLatency = std::abs (fxPitch) > 0.01f ? fxPitchShifter.latencySamples : 0;
    reportedPitchLatency = pitchLatency;
    vinylLatency = vinylEngine.latencySamples;
    reportedVinylLatency = vinylLatency;
    const bool vinylIn = parameters.getRawParameterValue (morvel::ids::vinylBypass)->load() <= 0.5f;
    // The fade starts at its final value, so the first block does not open with a crossfade.
    prepareRamp (vinylAlignFade, 0.012, sr, vinylIn ? 1.0f : 0.0f);
    for (auto& line : dryDelayLines)
        line.prepare (vinylLatency);
    // -1 means that no request is pending. An older request left here would let publishHostUpdates
    // replace the latency set on the next line.
    requestedLatency.store (-1, std::memory_order_relaxed);
    setLatencySamples (pitchLatency + vinylLatency);

    // Sized for the largest latency the processor can report.
    bypassRing.setSize (2, vinylLatency + fxPitchShifter.latencySamples + 1);
    // setSize does not clear the memory, and the bypass path reads samples from before the first
    // write.
    bypassRing.clear();
    bypassRingWritePos = 0;

    // A block size of 512 gives 4096 samples, and 4096 gives 8192. The lower bound also guarantees
    // the 2048-sample pieces used while bypassed.
    const int scratchSize = 2 * std::max (2048, maxBlock);
    for (auto* scratch : scratchBuffers())
        scratch->setSize (2, scratchSize, false, false, true);

    // The delay is 50 ms: 2400 samples at 48000 Hz. With blocks of 512 the ring then holds 512 +
    // 2400 + 64 = 2976 samples.
    spiralDelay = (int) (sr * 0.05f);
    spiralRingLength = maxBlock + spiralDelay + 64;
    for (auto& channel : spiralRing)
        channel.assign ((size_t) spiralRingLength, 0.0f);
    spiralWritePos = 0;

    displayMonoScratch.resize ((size_t) scratchSize, 0.0f);
    presetFadeGains.assign ((size_t) scratchSize, 1.0f);
    pathFadeGains.assign ((size_t) scratchSize, 1.0f);

    // -1 equals none of the PathMode values, so no mode counts as current yet.
    pathModeCurrent = -1;
    pathFadeState = 0;
    pathFadeGain = 1.0f;

    // At 48000 Hz a peak covers 93 samples, so 1024 peaks span about two seconds. The lower bound
    // of 1 keeps the run from being empty at very low rates.
    samplesPerPeak = std::max (1, (int) (2.0 * sr / 1024.0));
    peakRunMax = peakRunMin = 0.0f;
    peakRunCount = 0;
    peakWriteIndex.store (0, std::memory_order_relaxed);
    for (size_t i = 0; i < peakMax.size(); ++i)
    {
        peakMax[i].store (0.0f, std::memory_order_relaxed);
        peakMin[i].store (0.0f, std::memory_order_relaxed);
    }
    displayRingWriteIndex.exchange (0);

    // The engine mixes start from 0, while the main mix below starts at its parameter's value and
    // so does not glide in.
    for (auto& ramp : wetMixSmoothers)
        prepareRamp (ramp, 0.012, sr, 0.0f);
    for (auto& ramp : dryMixSmoothers)
        prepareRamp (ramp, 0.012, sr, 0.0f);
    prepareRamp (spiralFeedbackSmoother, 0.02, sr, 0.0f);
    prepareRamp (loopSendSmoother, 0.05, sr, 0.0f);
    prepareRamp (parallelNormSmoother, 0.012, sr, 1.0f);
    prepareRamp (serialNormSmoother, 0.012, sr, 1.0f);
    prepareRamp (mixSmoother, 0.012, sr, parameters.getRawParameterValue (morvel::ids::mix)->load());

    // Both coefficients depend on the sample rate; at 48000 Hz they are about 0.178 and 0.9974.
    // The filter states are cleared with them, since old values belong to the previous run.
    spiralLpCoeff = 1.0f - std::exp (-9424.778f / (float) sr);
    spiralHpCoeff = 1.0f - 125.66371f / (float) sr;
    for (int ch = 0; ch < 2; ++ch)
        spiralHpIn[ch] = spiralHpOut[ch] = spiralLowPass1[ch] = spiralLowPass2[ch] = 0.0f;

    // Taken from the parameter, so a switch that is already on counts as the previous state.
    prevLoopPlaying = parameters.getRawParameterValue (morvel::ids::loopPlaying)->load() > 0.5f;
    prevHostPlaying = false;
}

void MorvelAudioProcessor::releaseResources()
{
    clearEngineHistory();
    driveEngine.reset();
    lfoBank.reset();
    masterFilter.reset();
    spiralWritePos = 0;
}

void MorvelAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    if (buffer.getNumChannels() == 0 || buffer.getNumSamples() == 0)
        return;

    const auto transport = TransportState::fromPlayHead (getPlayHead());

    // While an LFO modulates something, 32-sample pieces keep the modulation smooth.
    if (buffer.getNumSamples() > morvel::subBlockSize && isLfoLinkActive())
        morvel::forEachSubBlock (buffer, transport, sampleRate,
                                 [this] (juce::AudioBuffer<float>& piece, const TransportState& t) { processInternal (piece, t); });
    else
        processInternal (buffer, transport);
}

// True when at least one route names an LFO whose depth is above 0. If another thread holds the
// route lock, the previous answer is returned instead of waiting.
bool MorvelAudioProcessor::isLfoLinkActive()
{
    if (! tryLockLfoRoutes())
        return lfoActiveCache;

    bool active = false;
    for (const auto& [id, lfos] : lfoRoutes)
        for (const int lfo : lfos)
            if (lfo >= 0 && lfo < 3 && lfoDepthValues[(size_t) lfo]->load (std::memory_order_relaxed) > 0.0f)
                active = true;

    lfoActiveCache = active;
    unlockLfoRoutes();
    return active;
}

void MorvelAudioProcessor::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    // The order matters. The mono input is copied first so that both channels are fed, and the
    // alignment lines must read the buffer before processBypassDelay overwrites it with the
    // delayed signal.
    duplicateMonoInput (buffer);
    feedAlignmentLinesWhileBypassed (buffer);
    processBypassDelay (buffer, true);

    int first = 0;
    // A mono input counts as two channels because channel 1 now holds its copy. Without an input
    // bus first stays 0, and all output channels are cleared.
    if (getBusCount (true) > 0)
        first = getChannelCountOfBus (true, 0) == 1 ? 2 : getChannelCountOfBus (true, 0);

    if (! buffer.hasBeenCleared())
        for (int ch = first; ch < std::min (getTotalNumOutputChannels(), buffer.getNumChannels()); ++ch)
            buffer.clear (ch, 0, buffer.getNumSamples());
}

// The processed path delays its dry copy and, while the vinyl engine is out, its whole
// output by the vinyl latency; with the vinyl engine in, its own line holds that delay.
// Feeding those lines with the input while the host bypasses the effect means the first
// processed block afterwards continues from the input just before it, instead of
// replaying what the lines held before the bypass.
void MorvelAudioProcessor::feedAlignmentLinesWhileBypassed (const juce::AudioBuffer<float>& buffer)
{
    const int n = buffer.getNumSamples();
    const int c = std::min (buffer.getNumChannels(), 2);
    if (n <= 0 || c <= 0 || vinylLatency <= 0)
        return;

    // Pieces of 2048 always fit the scratch buffers, whatever block the host sends.
    constexpr int piece = 2048;
    for (int offset = 0; offset < n; offset += piece)
    {
        // A block of 5000 samples is handled as 2048, 2048 and 904.
        const int len = std::min (piece, n - offset);
        // The buffers were allocated larger in prepareToPlay, so these calls change only the
        // visible size and do not allocate.
        dryCopy.setSize (c, len, false, false, true);
        alignedDry.setSize (c, len, false, false, true);
        outputAlignDelayed.setSize (c, len, false, false, true);
        for (int ch = 0; ch < c; ++ch)
        {
            const auto* in = buffer.getReadPointer (ch, offset);
            auto* out = dryCopy.getWritePointer (ch);
            // Non-finite samples become 0 and the rest is limited to -4..4 before entering the
            // lines.
            for (int i = 0; i < len; ++i)
                out[i] = juce::jlimit (-4.0f, 4.0f, morvel::dsp::finiteOrZero (in[i]));
        }
        // Only the state left inside the lines matters; the delayed outputs are not read here.
        dryDelayLines[0].process (dryCopy, alignedDry, len, vinylLatency);
        dryDelayLines[3].process (dryCopy, outputAlignDelayed, len, vinylLatency);
        vinylEngine.processIdle (dryCopy, nullptr);
    }
}

void MorvelAudioProcessor::duplicateMonoInput (juce::AudioBuffer<float>& buffer)
{
    // A buffer marked as cleared is silent in both channels already, so it needs no copy.
    if (getBusCount (true) > 0 && getChannelCountOfBus (true, 0) == 1 && buffer.getNumChannels() >= 2
        && buffer.getNumSamples() >= 1 && ! buffer.hasBeenCleared())
        buffer.copyFrom (1, 0, buffer, 0, 0, buffer.getNumSamples());
}

// Writes the input to the ring whether bypassed or not, so that switching to bypass continues from
// the real preceding input. Only the bypassed case changes the buffer.
void MorvelAudioProcessor::processBypassDelay (juce::AudioBuffer<float>& buffer, bool bypassed)
{
    // An unprepared ring has length 0, and length 1 means there is no latency to hold. The buffer
    // then passes unchanged.
    const int length = bypassRing.getNumSamples();
    const int numSamples = buffer.getNumSamples();
    if (length < 2 || numSamples <= 0)
        return;

    // length - 1 is the longest delay the ring can hold before a sample is overwritten.
    const int delay = juce::jlimit (0, length - 1, getLatencySamples());
    for (int ch = 0; ch < std::min (buffer.getNumChannels(), 2); ++ch)
    {
        auto* ring = bypassRing.getWritePointer (ch);
        // Each channel starts from the same position; the member moves on once, after both are
        // done.
        int w = bypassRingWritePos;
        if (bypassed)
        {
            auto* data = buffer.getWritePointer (ch);
            for (int i = 0; i < numSamples; ++i)
            {
                // A host's non-finite samples stop here, in the bypassed path too.
                ring[w] = morvel::dsp::finiteOrZero (data[i]);
                // The read follows the write, so a delay of 0 returns the current sample. With
                // length 5, w = 1 and delay 3, r is -2 and wraps to 3.
                const int r = w - delay;
                data[i] = ring[r < 0 ? r + length : r];
                w = w + 1 == length ? 0 : w + 1;
            }
        }
        else
        {
            const auto* data = buffer.getReadPointer (ch);
            for (int i = 0; i < numSamples; ++i)
            {
                ring[w] = morvel::dsp::finiteOrZero (data[i]);
                w = w + 1 == length ? 0 : w + 1;
            }
        }
    }

    bypassRingWritePos = (bypassRingWritePos + numSamples) % length;
}

ParamSlot& MorvelAudioProcessor::getParamSlot (const char* id)
{
    if (auto found = paramCache.find (id); found != paramCache.end())
        return found->second;
    // Reached only for an id the constructor left out. Inserting allocates, so the audio thread
    // must not ask for such an id; the larger cache also makes applyLfoModulation resolve its
    // routes again.
    return paramCache.emplace (id, ParamSlot { juce::String (id), parameters.getRawParameterValue (id), 0.0f }).first->second;
}

float MorvelAudioProcessor::regionFineBeats (int region) const noexcept
{
    const auto stored = regionFineOffset.load (std::memory_order_relaxed);
    // An offset stored for region 2 reads as 0 when region 1 is asked for, and so does a
    // non-finite one.
    return stored.region == region && std::isfinite (stored.beats) ? stored.beats : 0.0f;
}

void MorvelAudioProcessor::notifyHostAllChanged()
{
    updateHostDisplay (ChangeDetails {}
                           .withLatencyChanged (true)
                           .withParameterInfoChanged (true)
                           .withProgramChanged (true)
                           .withNonParameterStateChanged (true));
}

float MorvelAudioProcessor::echoTimeBeats (int index) noexcept
{
    // 1/16 .. 1/1, then the dotted 1/16. .. 1/1.
    static constexpr float beats[] { 0.25f, 0.5f, 1.0f, 2.0f, 4.0f, 0.375f, 0.75f, 1.5f, 3.0f, 6.0f };
    // A dotted entry is 1.5 times the one five places before it: index 7 gives 1.5 beats, index 2
    // gives 1.
    return beats[juce::jlimit (0, 9, index)];
}

// Whoever gets true must call unlockLfoRoutes. The acquire order pairs with the release there, so
// the new holder sees every edit made under the lock.
bool MorvelAudioProcessor::tryLockLfoRoutes() noexcept
{
    int expected = 0;
    return lfoRouteLock.compare_exchange_strong (expected, 1, std::memory_order_acquire);
}

// The lock is not re-entrant: a thread that already holds it would wait here forever.
void MorvelAudioProcessor::lockLfoRoutes()
{
    // Spins briefly, then yields between tries.
    for (int attempt = 0; ! tryLockLfoRoutes(); ++attempt)
        if (attempt >= 20)
            std::this_thread::yield();
}

void MorvelAudioProcessor::unlockLfoRoutes() noexcept
{
    lfoRouteLock.exchange (0, std::memory_order_release);
}

void MorvelAudioProcessor::addLfoRoute (const juce::String& id, int lfo)
{
    lockLfoRoutes();
    auto& lfos = lfoRoutes[id];
    // Removing the LFO first keeps it from appearing twice and counting double in the sum. Adding
    // 0 to {0, 2} gives {2, 0}.
    lfos.erase (std::remove (lfos.begin(), lfos.end(), lfo), lfos.end());
    lfos.push_back (lfo);
    // Raised before the unlock, so the next holder sees the new list and the new version together.
    lfoRouteVersion.fetch_add (1);
    unlockLfoRoutes();
}

void MorvelAudioProcessor::removeLfoRoute (const juce::String& id, int lfo)
{
    lockLfoRoutes();
    // An id without a route changes nothing and leaves the version alone, which avoids a needless
    // rebuild.
    if (auto entry = lfoRoutes.find (id); entry != lfoRoutes.end())
    {
        auto& lfos = entry->second;
        lfos.erase (std::remove (lfos.begin(), lfos.end(), lfo), lfos.end());
        // An entry without LFOs is dropped so that it takes no place in the resolved list.
        if (lfos.empty())
            lfoRoutes.erase (entry);
        lfoRouteVersion.fetch_add (1);
    }
    unlockLfoRoutes();
}

std::array<juce::AudioBuffer<float>*, 18> MorvelAudioProcessor::scratchBuffers()
{
    // prepareToPlay sizes exactly the buffers listed here; a scratch buffer left out would stay
    // empty.
    return { &dryCopy, &alignedDry, &alignedLoop, &loopSendBuffer, &engineOutput, &chainInputCopy,
             &wetSum, &insertSum, &spiralFeedSource, &vinylAlignedInput, &spiralVinylPart, &spiralRest,
             &spiralRestDelayed, &wetCaptureScratch, &dustLayer, &outputAlignDelayed, &echoPitchBuffer,
             &echoPitchCopy };
}

double MorvelAudioProcessor::getTailLengthSeconds() const
{
    // An endless tail tells the host not to stop processing when the input falls silent.
    return std::numeric_limits<double>::infinity();
}

juce::AudioProcessorEditor* MorvelAudioProcessor::createEditor()
{
    return new MorvelAudioProcessorEditor (*this);
}

bool MorvelAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    if (layouts.getMainOutputChannelSet() != juce::AudioChannelSet::stereo())
        return false;

    const auto in = layouts.getMainInputChannelSet();
    // Mono input is accepted because duplicateMonoInput can fill the second channel.
    return in == juce::AudioChannelSet::stereo() || in == juce::AudioChannelSet::mono();
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new MorvelAudioProcessor();
}

void MorvelAudioProcessor::publishHostUpdates()
{
    // The exchange takes the request and clears it in one step, so one that arrives afterwards
    // waits for the next call. The host hears only of a latency that differs from the current one.
    const int latency = requestedLatency.exchange (-1, std::memory_order_acq_rel);
    if (latency >= 0 && latency != getLatencySamples())
        setLatencySamples (latency);

    // -1 means no request, 0 stop and anything above 0 play.
    int playing = requestedLoopPlaying.load (std::memory_order_acquire);
    if (playing >= 0 && loopPlayingParameter != nullptr)
    {
        loopPlayingParameter->setValueNotifyingHost (playing > 0 ? 1.0f : 0.0f);
        // The audio thread may have asked again meanwhile; only the request served is cleared.
        requestedLoopPlaying.compare_exchange_strong (playing, -1, std::memory_order_acq_rel);
    }
}
