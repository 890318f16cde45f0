/*
 * Saves a frozen loop from one FreezeProcessor and restores it, mostly into another, then checks
 * that audio, positions and playback survive. makeLoop produces a rig with a captured loop,
 * Snapshot::of copies the engine's state, and restoreInto hands the audio and its numbers back
 * before the anchor. An engine that has not been prepared keeps the restored state pending until
 * prepare runs; a prepared one takes it at once, resampling if the saved rate differs. Blocks
 * whose size does not match the claimed frame count must leave the engine untouched, while
 * out-of-range positions are brought inside the ring.
 */
#include "tests/loop/FreezeTestRig.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>

using morvel::test::FreezeRig;

namespace
{
constexpr double pi = juce::MathConstants<double>::pi;

// Holds the saved state as plain values, so a test can change one of them, such as sampleRate or
// anchor, between saving and restoring.
struct Snapshot
{
    // Float samples stored one channel after the other: contentLength frames of channel 0, then
    // the same number of channel 1. A stereo frame therefore takes 8 bytes in each block.
    juce::MemoryBlock dry, wet;
    bool frozen = false;
    // All counted in frames at sampleRate. contentLength is the stored history, which can be
    // longer than the loop; windowBack is how far the played window lies behind the newest stored
    // window.
    int freezeStart = 0, contentLength = 0, loopLength = 0, windowBack = 0, writePos = 0;
    double sampleRate = 0.0;
    float loopBeats = 0.0f;
    // In beats. A negative value means there is no anchor to restore, and restoreInto then skips
    // that call.
    double anchor = -1.0;

    // captureStateSnapshot fills only the audio and the frame counts, so the rate, the loop's
    // beats and the anchor are read from the engine separately. Without the rate a restore could
    // not scale the frame counts.
    static Snapshot of (const FreezeProcessor& engine)
    {
        Snapshot s;
        engine.captureStateSnapshot (s.dry, s.wet, s.frozen, s.freezeStart, s.contentLength, s.loopLength,
                                     s.windowBack, s.writePos);
        s.sampleRate = engine.sampleRate;
        s.loopBeats = engine.loopBeats;
        s.anchor = engine.anchorBeats();
        return s;
    }

    // The integer arguments come in a different order here than in captureStateSnapshot:
    // loopLength directly follows freezeStart, and contentLength and windowBack come last.
    // Swapping two of them would still compile. The anchor goes in after the loop it belongs to.
    void restoreInto (FreezeProcessor& engine) const
    {
        engine.restoreStateSnapshot (dry, wet, frozen, freezeStart, loopLength, writePos, sampleRate, loopBeats,
                                     contentLength, windowBack);
        if (anchor >= 0.0)
            engine.restoreAnchorBeats (anchor);
    }
};

// A 1-bar loop at 120 BPM captured at ppq 0 with 12 beats of history, playing region 2.
FreezeRig makeLoop (double rate, FreezeRig::Signal dry, FreezeRig::Signal wet)
{
    FreezeRig rig (rate, 480);
    rig.dry = std::move (dry);
    rig.wet = std::move (wet);
    rig.params.lengthIndex = 4;
    rig.captureWhilePlaying (-12.0, 0.0);
    // Set after the capture to move playback one loop length back, giving windowBack a non-zero
    // value to save: (2 - 1) * 96000 = 96000 at 48 kHz.
    rig.params.region = 2;
    // Half a second is one beat at 120 BPM, well beyond the 20 ms window crossfade, so the new
    // window is settled before a snapshot is taken.
    rig.run ((int64_t) (rate * 0.5), 480);
    return rig;
}

TEST (FreezeSnapshot, SameRateRoundTripIsBitExact)
{
    auto source = makeLoop (48000.0, FreezeRig::dryIndex, FreezeRig::wetIndex);
    ASSERT_TRUE (source.engine->frozen);
    const auto snapshot = Snapshot::of (*source.engine);

    // 12 beats of history, 1 bar of loop: the span (12 beats here) plus a 20 ms seam,
    // limited to what was captured.
    EXPECT_EQ (snapshot.contentLength, 12 * 24000);
    EXPECT_EQ (snapshot.loopLength, 96000);
    EXPECT_EQ (snapshot.windowBack, 96000);
    EXPECT_DOUBLE_EQ (snapshot.anchor, 0.0);
    const auto* dry = static_cast<const float*> (snapshot.dry.getData());
    // frozenDryBefore counts back from the capture point, so 1 is the newest frame. It must be the
    // last one of each channel's half of the block, at contentLength - 1 and 2 * contentLength -
    // 1.
    EXPECT_EQ (dry[snapshot.contentLength - 1], source.frozenDryBefore (1));
    EXPECT_EQ (dry[2 * snapshot.contentLength - 1], source.frozenDryBefore (1, 1));

    // The target runs first, so the restore has to replace an engine state that is already in use,
    // not a fresh one.
    FreezeRig target (48000.0, 480);
    target.run (10000, 480);
    snapshot.restoreInto (*target.engine);
    // The snapshot carries no parameters. Without this copy the target would play with its own
    // region and length settings, and the comparison below would fail.
    target.params = source.params;
    target.sample = source.sample; // the same input from here on
    target.setTransport (source.ppqAt (source.sample), 120.0, true);

    EXPECT_TRUE (target.engine->frozen);
    EXPECT_EQ (target.engine->freezeStart.load(), source.engine->freezeStart.load());
    EXPECT_EQ (target.engine->loopLength.load(), 96000);
    EXPECT_EQ (target.engine->windowOffset.load(), 96000);
    EXPECT_EQ (target.engine->writePos.load(), source.engine->writePos.load());
    EXPECT_DOUBLE_EQ (target.engine->beatSamplesAtFreeze.load(), 24000.0);

    // Saving the restored engine again, before it runs on, compares the stored audio bit for bit
    // without playback in between. The size check comes first because memcmp reads the first
    // snapshot's length from both blocks.
    const auto again = Snapshot::of (*target.engine);
    ASSERT_EQ (again.dry.getSize(), snapshot.dry.getSize());
    EXPECT_EQ (std::memcmp (again.dry.getData(), snapshot.dry.getData(), snapshot.dry.getSize()), 0);
    EXPECT_EQ (std::memcmp (again.wet.getData(), snapshot.wet.getData(), snapshot.wet.getSize()), 0);

    // Both engines play the same loop at the same position, sample for sample.
    source.startRecording();
    // Two bars are recorded, so the comparison also covers the loop point.
    target.startRecording();
    source.run (2 * 96000, 480);
    target.run (2 * 96000, 480);
    ASSERT_EQ (source.output[0].size(), target.output[0].size());
    int differing = 0;
    for (size_t i = 0; i < source.output[0].size(); ++i)
        if (source.output[0][i] != target.output[0][i] || source.output[1][i] != target.output[1][i])
            ++differing;
    EXPECT_EQ (differing, 0);
}

// A state saved at 44.1 kHz restored at 48 kHz: lengths and positions scale by 48/44.1,
// the audio is resampled and stays aligned with the capture point.
TEST (FreezeSnapshot, RestoreAtAnotherRateResamples)
{
    // The channel number is added to the phase in radians, so swapped or merged channels would not
    // match the expected tone.
    const double frequency = 441.0;
    const auto tone = [frequency] (double rate) {
        return [frequency, rate] (int64_t i, int ch) {
            return 0.25f * (float) std::sin (2.0 * pi * frequency * (double) i / rate + ch);
        };
    };
    auto source = makeLoop (44100.0, tone (44100.0), tone (44100.0));
    const auto snapshot = Snapshot::of (*source.engine);
    // Usable as a sample index because the history has not yet wrapped round the ring: 12 beats at
    // 120 BPM are 6 s, or 264600 samples at 44.1 kHz.
    const int64_t captureIndex = source.engine->freezeStart; // sample index of the capture point

    FreezeRig target (48000.0, 480);
    snapshot.restoreInto (*target.engine);
    auto& e = *target.engine;
    // About 1.0884. The 88200-frame loop becomes 96000 and the capture point moves from 264600 to
    // 288000. The 264600 stored frames span 264599 steps, which scale to 287998.9, so 287999
    // frames fit.
    const double ratio = 48000.0 / 44100.0;
    EXPECT_TRUE (e.frozen);
    EXPECT_EQ (e.loopLength.load(), 96000);
    EXPECT_DOUBLE_EQ (e.beatSamplesAtFreeze.load(), 24000.0);
    EXPECT_EQ (e.freezeStart.load(), (int) std::llrint (snapshot.freezeStart * ratio) % e.ringSize);
    EXPECT_EQ (e.writePos.load(), (int) std::llrint (snapshot.writePos * ratio) % e.ringSize);
    EXPECT_EQ (e.windowOffset.load(), (int) std::llrint (snapshot.windowBack * ratio));
    // As many 48 kHz frames as fit within the span of the stored 44.1 kHz frames.
    EXPECT_EQ (e.capturedSamples.load(), (int) std::floor ((snapshot.contentLength - 1) * ratio) + 1);
    EXPECT_DOUBLE_EQ (e.anchorBeats(), 0.0);

    // The last frame is the capture point's predecessor; earlier frames go back 1/48000 s each.
    const double endTime = (double) (captureIndex - 1) / 44100.0;
    // Keeps the largest error over both channels, so a failure reports one number instead of
    // thousands.
    double worst = 0.0;
    // Steps of 7 frames fall on changing phases of the tone, whose period is about 108.8 frames at
    // 48 kHz. The few oldest frames are left out.
    for (int k = 1; k < e.capturedSamples - 4; k += 7)
        for (int ch = 0; ch < 2; ++ch)
        {
            // k = 1 gives endTime itself, the time of the newest stored frame.
            const double t = endTime - (k - 1) / 48000.0;
            const double expected = 0.25 * std::sin (2.0 * pi * frequency * t + ch);
            worst = std::max (worst, std::abs (target.frozenDryBefore (k, ch) - expected));
        }
    EXPECT_LT (worst, 1.0e-4);
}

TEST (FreezeSnapshot, RestoreWithinOneHertzDoesNotResample)
{
    auto source = makeLoop (48000.0, FreezeRig::dryIndex, FreezeRig::wetIndex);
    auto snapshot = Snapshot::of (*source.engine);
    // 0.9 Hz away from the engine's rate. Resampling would give floor(287999 * 48000 / 48000.9) +
    // 1 = 287994 frames, so an unchanged count of 288000 shows that the audio was copied as it
    // was.
    snapshot.sampleRate = 48000.9;
    FreezeRig target (48000.0, 480);
    snapshot.restoreInto (*target.engine);
    EXPECT_EQ (target.engine->capturedSamples.load(), snapshot.contentLength);
    EXPECT_EQ (target.frozenDryBefore (1), source.frozenDryBefore (1));
}

TEST (FreezeSnapshot, RateChangeInPrepareKeepsTheLoop)
{
    auto rig = makeLoop (44100.0, FreezeRig::dryIndex, FreezeRig::wetIndex);
    // Kept to show that the rate change counts as new history; the test requires only an increase,
    // not a particular step.
    const int generation = rig.engine->historyGeneration;
    rig.engine->prepare (48000.0, 480);
    EXPECT_GT (rig.engine->historyGeneration, generation);
    EXPECT_EQ (rig.engine->ringSize.load(), 48000 * 24);
    EXPECT_TRUE (rig.engine->frozen);
    EXPECT_FALSE (rig.engine->restorePending);
    EXPECT_EQ (rig.engine->loopLength.load(), 96000);
    EXPECT_EQ (rig.engine->windowOffset.load(), 96000);
    EXPECT_DOUBLE_EQ (rig.engine->anchorBeats(), 0.0);
}

TEST (FreezeSnapshot, HeldUntilPrepareThenPlaysFromItsAnchor)
{
    auto source = makeLoop (48000.0, FreezeRig::dryIndex, FreezeRig::wetIndex);
    auto snapshot = Snapshot::of (*source.engine);
    // Differs from the 0.0 that makeLoop produces, so finding 2.5 after prepare shows that the
    // anchor was held along with the audio.
    snapshot.anchor = 2.5;

    // Not prepared yet, so the restore can only be kept: restorePending is set and frozen stays
    // false until prepare supplies the rate.
    FreezeProcessor held;
    snapshot.restoreInto (held);
    EXPECT_TRUE (held.restorePending);
    EXPECT_FALSE (held.frozen);

    held.prepare (48000.0, 480);
    EXPECT_FALSE (held.restorePending);
    EXPECT_TRUE (held.frozen);
    EXPECT_EQ (held.loopLength.load(), 96000);
    EXPECT_DOUBLE_EQ (held.anchorBeats(), 2.5);
}

TEST (FreezeSnapshot, AnchorRestoreAcceptsOnlyPositionsWithin16Beats)
{
    auto rig = makeLoop (48000.0, FreezeRig::dryIndex, FreezeRig::wetIndex);
    // The accepted range is 0 up to but not including 16. One check after the three calls is
    // enough, since a wrongly accepted value would have replaced the 0.0 and a later refusal would
    // not bring it back.
    rig.engine->restoreAnchorBeats (16.0);
    rig.engine->restoreAnchorBeats (-0.5);
    rig.engine->restoreAnchorBeats (std::nan (""));
    EXPECT_DOUBLE_EQ (rig.engine->anchorBeats(), 0.0);
    rig.engine->restoreAnchorBeats (3.5);
    EXPECT_DOUBLE_EQ (rig.engine->anchorBeats(), 3.5);
}

TEST (FreezeSnapshot, LegacyBlockIsTheLoopItself)
{
    FreezeRig rig (48000.0, 480);
    const int frames = 50000;
    juce::MemoryBlock dry ((size_t) frames * 8), wet ((size_t) frames * 8);
    auto* d = static_cast<float*> (dry.getData());
    for (int i = 0; i < 2 * frames; ++i)
        d[i] = (float) i;
    // A contentLength of 0 marks this form: the frame count is then taken from loopLength, and the
    // window sits at the very end. Channel 1 starts at float 50000, so its newest value is 99999.
    rig.engine->restoreStateSnapshot (dry, wet, true, 1000, frames, 2000, 48000.0, 4.0f, 0, 0);
    EXPECT_EQ (rig.engine->loopLength.load(), frames);
    EXPECT_EQ (rig.engine->windowOffset.load(), 0);
    EXPECT_EQ (rig.frozenDryBefore (1), (float) (frames - 1));
    EXPECT_EQ (rig.frozenDryBefore (frames), 0.0f);
    EXPECT_EQ (rig.frozenDryBefore (1, 1), (float) (2 * frames - 1));
}

TEST (FreezeSnapshot, BlockLongerThanTheRingKeepsItsNewestFrames)
{
    FreezeRig rig (8000.0, 480);
    const int size = rig.engine->ringSize;
    // 1000 frames too many. The ramp's first 1000 values must be dropped, which makes 1000 the
    // oldest one left, at distance size from the capture point.
    const int frames = size + 1000;
    juce::MemoryBlock dry ((size_t) frames * 8), wet ((size_t) frames * 8);
    auto* d = static_cast<float*> (dry.getData());
    for (int i = 0; i < frames; ++i)
        d[i] = d[frames + i] = (float) i;
    rig.engine->restoreStateSnapshot (dry, wet, true, 500, 8000, 700, 8000.0, 4.0f, frames, 0);
    EXPECT_EQ (rig.engine->capturedSamples.load(), size);
    EXPECT_EQ (rig.frozenDryBefore (1), (float) (frames - 1));
    EXPECT_EQ (rig.frozenDryBefore (size), 1000.0f);
    EXPECT_EQ (rig.frozenDryBefore (size, 1), 1000.0f);
}

// Hostile or damaged snapshots: the engine stays exactly as it was.
struct HostileCase
{
    const char* name;
    // A matching block has exactly 8 bytes per claimed frame, so 8000 bytes go with 1000 frames.
    int64_t dryBytes, wetBytes;
    bool frozen;
    // The claimed frame count is contentLength, or loopLength where contentLength is 0.
    int loopLength, contentLength, freezeStart, writePos;
    double sampleRate;
};

class HostileSnapshot : public ::testing::TestWithParam<HostileCase>
{
};

TEST_P (HostileSnapshot, ChangesNothing)
{
    const auto& c = GetParam();
    // Both paths need the check: a prepared engine could overwrite its live loop, and an
    // unprepared one could keep the bad block for its next prepare.
    for (bool prepared : { true, false })
    {
        SCOPED_TRACE (prepared ? "prepared" : "not prepared");
        auto rig = makeLoop (8000.0, FreezeRig::dryIndex, FreezeRig::wetIndex);
        FreezeProcessor unprepared;
        auto& engine = prepared ? *rig.engine : unprepared;
        const auto before = Snapshot::of (engine);
        const int generation = engine.historyGeneration;

        // Zero-filled, so a block accepted by mistake would replace the recorded ramp with silence
        // and show up in the comparison.
        juce::MemoryBlock dry ((size_t) c.dryBytes, true), wet ((size_t) c.wetBytes, true);
        engine.restoreStateSnapshot (dry, wet, c.frozen, c.freezeStart, c.loopLength, c.writePos, c.sampleRate, 4.0f,
                                     c.contentLength, 0);

        EXPECT_EQ (engine.historyGeneration, generation);
        EXPECT_FALSE (engine.restorePending);
        const auto after = Snapshot::of (engine);
        EXPECT_EQ (after.frozen, before.frozen);
        EXPECT_EQ (after.loopLength, before.loopLength);
        EXPECT_EQ (after.freezeStart, before.freezeStart);
        EXPECT_EQ (after.writePos, before.writePos);
        EXPECT_EQ (after.windowBack, before.windowBack);
        ASSERT_EQ (after.dry.getSize(), before.dry.getSize());
        // An engine without a loop can give an empty block, whose data pointer may be null, and
        // memcmp must not be given a null pointer even for zero bytes.
        if (before.dry.getSize() > 0)
        {
            EXPECT_EQ (std::memcmp (after.dry.getData(), before.dry.getData(), before.dry.getSize()), 0);
        }
    }
}

// Each row breaks one condition. For example, a loop of 2000 frames needs 16000 bytes but gets
// 8000, and 8008 wet bytes are one frame more than the dry block has.
const HostileCase hostileCases[] = {
    { "negative_loop_length", 8000, 8000, true, -1000, 1000, 0, 0, 8000.0 },
    { "zero_loop_length", 8000, 8000, true, 0, 1000, 0, 0, 8000.0 },
    { "not_frozen", 8000, 8000, false, 1000, 1000, 0, 0, 8000.0 },
    { "blocks_shorter_than_claimed", 8000, 8000, true, 2000, 0, 0, 0, 8000.0 },
    { "blocks_longer_than_claimed", 16000, 16000, true, 1000, 0, 0, 0, 8000.0 },
    { "dry_and_wet_sizes_differ", 8000, 8008, true, 1000, 0, 0, 0, 8000.0 },
    { "huge_content_length", 8000, 8000, true, 1000, INT_MAX, 0, 0, 8000.0 },
    { "huge_loop_length", 8000, 8000, true, INT_MAX, 0, 0, 0, 8000.0 },
    // 0x20000002 frames x 8 bytes is 16 in 32-bit arithmetic.
    { "size_overflowing_32_bits_to_16", 16, 16, true, 1, 0x20000002, 0, 0, 8000.0 },
    { "empty_blocks", 0, 0, true, 1000, 1000, 0, 0, 8000.0 },
};

// The name becomes part of the test's name, so it has to be unique and made of letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P (FreezeProcessor, HostileSnapshot, ::testing::ValuesIn (hostileCases),
                          [] (const auto& info) { return std::string (info.param.name); });

// Extreme but well-formed values are clamped into the ring rather than refused.
TEST (FreezeSnapshot, ExtremePositionsAndRatesStayInsideTheRing)
{
    struct Case { int freezeStart, writePos, windowBack; double rate; float loopBeats; };
    // Negative positions matter because % keeps the sign in C++, so a plain remainder would give
    // an index below zero. The rows also cover window offsets outside the stored audio, NaN as
    // rate and as beats, and very high rates.
    const Case cases[] = {
        { INT_MIN, INT_MAX, INT_MAX, 8000.0, 4.0f },
        { -7, -1, -5, 8000.0, std::nanf ("") },
        { 123, 456, 100, std::nan (""), 100.0f },
        { 5, 5, 0, 768000.0, 0.1f },
        { 5, 5, 0, 1.0e300, 4.0f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.freezeStart);
        FreezeRig rig (8000.0, 480);
        const int frames = 4000;
        juce::MemoryBlock dry ((size_t) frames * 8, true), wet ((size_t) frames * 8, true);
        rig.engine->restoreStateSnapshot (dry, wet, true, c.freezeStart, 1000, c.writePos, c.rate, c.loopBeats,
                                          frames, c.windowBack);
        auto& e = *rig.engine;
        ASSERT_TRUE (e.frozen);
        EXPECT_GE (e.freezeStart.load(), 0);
        EXPECT_LT (e.freezeStart.load(), e.ringSize.load());
        EXPECT_GE (e.writePos.load(), 0);
        EXPECT_LT (e.writePos.load(), e.ringSize.load());
        EXPECT_GE (e.windowOffset.load(), 0);
        // The window's oldest sample must still lie in stored audio. With 4000 frames and a
        // 1000-frame loop at the engine's own rate, the offset can be 3000 at most.
        EXPECT_LE (e.windowOffset + e.loopLength, e.capturedSamples.load());
        // Written as two comparisons that must hold, so NaN fails as well: both are false for it.
        EXPECT_TRUE (e.loopBeats >= 0.25f && e.loopBeats <= 16.0f);
        rig.params.loopOn = true;
        rig.setTransport (0.0, 120.0, true);
        rig.run (8000, 480);
        // A NaN that got into a position or a read speed would reach the output, even if the
        // integer checks above had passed.
        for (int i = 0; i < 480; ++i)
            ASSERT_TRUE (std::isfinite (e.loopOutput.getSample (0, i)));
    }
}

TEST (FreezeSnapshot, RestoreReplacesAWaitingCapture)
{
    FreezeRig rig (8000.0, 480);
    // Half a beat past a bar line, so switching the loop on cannot capture at once and has to wait
    // for ppq 4.
    rig.setTransport (0.5, 120.0, true);
    rig.params.loopOn = true;
    rig.step (480);
    ASSERT_TRUE (rig.engine->capturePending);

    const int frames = 4000;
    juce::MemoryBlock dry ((size_t) frames * 8, true), wet ((size_t) frames * 8, true);
    rig.engine->restoreStateSnapshot (dry, wet, true, 0, frames, 0, 8000.0, 4.0f, frames, 0);
    // Read after the restore, so that only a later capture could change it.
    const int generation = rig.engine->historyGeneration;
    // Four seconds are 8 beats at 120 BPM, which takes the host past ppq 4. A capture still
    // waiting would happen there, replace the restored loop and raise the generation.
    rig.run (8000 * 4, 480); // past the next bar line
    EXPECT_EQ (rig.engine->historyGeneration, generation);
    EXPECT_FALSE (rig.engine->capturePending);
}
} // namespace
