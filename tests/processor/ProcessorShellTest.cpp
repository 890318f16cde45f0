/*
 * Drives a MorvelAudioProcessor through its public calls, much as a host would, and checks bus
 * layouts, transport, latency, sample-exact delay, parameter lookup and shared state. The delay
 * tests feed the signal from signalAt, carry a running sample index across blocks and compare the
 * output with the signal one latency earlier. The LFO tests see how a block was cut indirectly,
 * through the position the processor leaves in hostPpq. Preparing sets the latency, so tests that
 * need it call prepareToPlay before they read or override it, and before they process audio.
 */
#include "processor/MorvelAudioProcessor.h"
#include "tests/processor/CoreTestRig.h"
#include "tests/support/AllocationCounter.h"
#include "tests/support/ParameterTable.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>
#include <string>
#include <vector>

namespace
{
using Position = juce::AudioPlayHead::PositionInfo;

using morvel::test::FakePlayHead;
using morvel::test::hostAt;
using morvel::test::setPlain;

// A deterministic, never-repeating test signal: sample i of channel ch.
float signalAt (int64_t i, int ch)
{
    // The value depends on nothing but i and ch, so a test can recompute the expected output for
    // any past sample instead of storing its input. The sine stays within 0.5 and the second term
    // adds less than 0.01 for i of 0 or more. Callers test for a negative index first and expect
    // silence there.
    return (float) std::sin (0.0123 * (double) i + ch) * 0.5f + (float) ((i * 7919 + ch * 104729) % 1000) * 1.0e-5f;
}

TEST (ProcessorShell, ReportsItsMetadata)
{
    MorvelAudioProcessor p;
    EXPECT_EQ (p.getName(), "QUIRN");
    EXPECT_EQ (p.getNumPrograms(), 1);
    EXPECT_EQ (p.getCurrentProgram(), 0);
    EXPECT_TRUE (p.getProgramName (0).isEmpty());
    EXPECT_EQ (p.getTailLengthSeconds(), std::numeric_limits<double>::infinity());
    EXPECT_FALSE (p.acceptsMidi());
    EXPECT_FALSE (p.producesMidi());
    EXPECT_TRUE (p.hasEditor());
    EXPECT_EQ (p.getTotalNumInputChannels(), 2);
    EXPECT_EQ (p.getTotalNumOutputChannels(), 2);
    EXPECT_EQ (p.getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (p.getBus (false, 0)->getName(), "Output");
}

TEST (ProcessorShell, AcceptsStereoOutWithStereoOrMonoInOnly)
{
    using Set = juce::AudioChannelSet;
    // The flag is the expected answer of both calls below: the query, and the attempt to apply the
    // layout.
    struct Case { const char* name; Set in, out; bool accepted; };
    const Case cases[] {
        { "stereo in, stereo out", Set::stereo(), Set::stereo(), true },
        { "mono in, stereo out", Set::mono(), Set::stereo(), true },
        { "stereo in, mono out", Set::stereo(), Set::mono(), false },
        { "mono in, mono out", Set::mono(), Set::mono(), false },
        { "disabled in, stereo out", Set::disabled(), Set::stereo(), false },
        { "stereo in, disabled out", Set::stereo(), Set::disabled(), false },
        { "5.1 in, stereo out", Set::create5point1(), Set::stereo(), false },
        { "stereo in, 5.1 out", Set::stereo(), Set::create5point1(), false },
    };

    // One processor serves all the cases, so a layout is tried on top of whichever one was last
    // accepted, not on a fresh instance.
    MorvelAudioProcessor p;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (c.in);
        layout.outputBuses.add (c.out);
        EXPECT_EQ (p.checkBusesLayoutSupported (layout), c.accepted);
        EXPECT_EQ (p.setBusesLayout (layout), c.accepted);
    }
}

TEST (TransportFromPlayHead, FillsWhatTheHostGivesAndDefaultsTheRest)
{
    // A plain pair lets the table hold signatures with a zero in either place, or none at all,
    // before they are turned into the JUCE type.
    struct Sig { int num, den; };
    struct Case
    {
        const char* name;
        bool hasPosition;
        juce::Optional<double> bpm, ppq;
        juce::Optional<Sig> sig;
        bool playing;
        // The initialisers give tempo, position in quarter notes, quarter notes per bar, then the
        // playing, tempo-valid and position-valid flags.
        TransportState expected;
    };
    // A bar is num * 4 / den quarter notes long: 6/8 gives 6 * 4 / 8 = 3 and 7/8 gives 3.5. A zero
    // in either part falls back to 4, which also avoids a division by zero. A tempo that is
    // absent, 0 or negative becomes 120 with its flag cleared, while the position stays usable;
    // the two flags are independent.
    const Case cases[] {
        { "6/8", true, 90.0, 3.5, Sig { 6, 8 }, true, { 90.0, 3.5, 3.0, true, true, true } },
        { "7/8", true, 140.0, 1.0, Sig { 7, 8 }, false, { 140.0, 1.0, 3.5, false, true, true } },
        { "3/4", true, 100.0, 0.0, Sig { 3, 4 }, true, { 100.0, 0.0, 3.0, true, true, true } },
        { "0/4 keeps 4", true, 100.0, 2.0, Sig { 0, 4 }, true, { 100.0, 2.0, 4.0, true, true, true } },
        { "4/0 keeps 4", true, 100.0, 2.0, Sig { 4, 0 }, true, { 100.0, 2.0, 4.0, true, true, true } },
        { "no signature", true, 100.0, 2.0, {}, true, { 100.0, 2.0, 4.0, true, true, true } },
        { "tempo absent", true, {}, 5.0, Sig { 4, 4 }, true, { 120.0, 5.0, 4.0, true, false, true } },
        { "tempo 0", true, 0.0, 5.0, Sig { 4, 4 }, true, { 120.0, 5.0, 4.0, true, false, true } },
        { "tempo below 0", true, -30.0, 5.0, Sig { 4, 4 }, false, { 120.0, 5.0, 4.0, false, false, true } },
        { "position absent", true, 128.0, {}, Sig { 4, 4 }, true, { 128.0, 0.0, 4.0, true, true, false } },
        { "no position at all", false, {}, {}, {}, false, {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        FakePlayHead head;
        if (c.hasPosition)
        {
            Position p;
            p.setBpm (c.bpm);
            p.setPpqPosition (c.ppq);
            // An absent signature must stay unset on the position, and dereferencing the empty
            // optional would be invalid.
            if (c.sig.hasValue())
                p.setTimeSignature (juce::AudioPlayHead::TimeSignature { c.sig->num, c.sig->den });
            p.setIsPlaying (c.playing);
            head.position = p;
        }

        const auto t = TransportState::fromPlayHead (&head);
        EXPECT_DOUBLE_EQ (t.bpm, c.expected.bpm);
        EXPECT_DOUBLE_EQ (t.ppq, c.expected.ppq);
        EXPECT_DOUBLE_EQ (t.beatsPerBar, c.expected.beatsPerBar);
        EXPECT_EQ (t.isPlaying, c.expected.isPlaying);
        EXPECT_EQ (t.bpmValid, c.expected.bpmValid);
        EXPECT_EQ (t.ppqValid, c.expected.ppqValid);
    }

    // A missing play head gives the same fallback tempo as a play head without a position, so
    // callers need no null check of their own.
    const auto none = TransportState::fromPlayHead (nullptr);
    EXPECT_DOUBLE_EQ (none.bpm, 120.0);
    EXPECT_FALSE (none.bpmValid || none.ppqValid || none.isPlaying);
}

TEST (TransportFromPlayHead, ReachesTheEditorFields)
{
    MorvelAudioProcessor p;
    FakePlayHead head;
    p.setPlayHead (&head);
    p.prepareToPlay (48000.0, 512);
    juce::AudioBuffer<float> block (2, 512);
    juce::MidiBuffer midi;

    head.position = hostAt (97.0, 12.25, true);
    block.clear();
    p.processBlock (block, midi);
    EXPECT_DOUBLE_EQ (p.hostBpm.load(), 97.0);
    EXPECT_TRUE (p.hostPlaying.load());
    // Exact equality also shows that the block went through in one piece: with 32-sample pieces
    // the last would start at sample 480 and leave a slightly later position.
    EXPECT_DOUBLE_EQ (p.hostPpq.load(), 12.25);

    // Without a valid tempo the editor sees 0, while the audio path runs at 120.
    Position stopped;
    // A tempo of 0 is present but not usable, which is a different case from one that was never
    // set. The playing flag is left at its default of false.
    stopped.setBpm (0.0);
    stopped.setPpqPosition (3.0);
    head.position = stopped;
    p.processBlock (block, midi);
    EXPECT_DOUBLE_EQ (p.hostBpm.load(), 0.0);
    EXPECT_FALSE (p.hostPlaying.load());
    EXPECT_DOUBLE_EQ (p.hostPpq.load(), 3.0);
    // The processor keeps a raw pointer, and head, declared after p, is destroyed first. Detaching
    // it here keeps p from holding a dangling pointer while it is torn down.
    p.setPlayHead (nullptr);
}

// What one callback of forEachSubBlock received, reduced to plain numbers: where the piece starts
// in the block and how long it is, both in samples, and the position passed with it.
struct Piece
{
    int offset;
    int length;
    double ppq;
};

// Runs forEachSubBlock over a silent stereo block and records the pieces in call order. The block
// dies on return, so the result holds offsets rather than buffers or pointers into it.
std::vector<Piece> splitBlock (int numSamples, const TransportState& t, double sampleRate)
{
    juce::AudioBuffer<float> block (2, numSamples);
    block.clear();
    std::vector<Piece> pieces;
    morvel::forEachSubBlock (block, t, sampleRate, [&] (juce::AudioBuffer<float>& piece, const TransportState& pt) {
        // Each piece refers to the block's own samples.
        const auto offset = (int) (piece.getReadPointer (0) - block.getReadPointer (0));
        // The offset was measured on channel 0; the other channel must be shifted by the same
        // amount, or the two sides would drift apart within a block.
        EXPECT_EQ (piece.getReadPointer (1), block.getReadPointer (1) + offset);
        EXPECT_EQ (piece.getNumChannels(), 2);
        pieces.push_back ({ offset, piece.getNumSamples(), pt.ppq });
    });
    return pieces;
}

TEST (SubBlocks, CutsIntoPiecesOf32WithTheRemainderLast)
{
    struct Case { int numSamples; int pieces; int lastLength; };
    // For example 100 = 3 * 32 + 4 gives four pieces with 4 samples in the last. An exact multiple
    // such as 1024 gives 32 full pieces and no empty one at the end.
    for (const Case c : { Case { 32, 1, 32 }, { 33, 2, 1 }, { 100, 4, 4 }, { 1024, 32, 32 }, { 1, 1, 1 } })
    {
        SCOPED_TRACE (c.numSamples);
        const auto pieces = splitBlock (c.numSamples, {}, 48000.0);
        // A wrong count has to stop the test here, because back() on an empty vector is undefined.
        ASSERT_EQ ((int) pieces.size(), c.pieces);
        for (size_t i = 0; i < pieces.size(); ++i)
            EXPECT_EQ (pieces[i].offset, (int) i * 32);
        EXPECT_EQ (pieces.back().length, c.lastLength);
    }
}

TEST (SubBlocks, AdvanceThePositionOnlyWhileTheHostPlays)
{
    TransportState playing { 120.0, 8.0, 4.0, true, true, true };
    auto pieces = splitBlock (1024, playing, 48000.0);
    // 96 samples at 120 BPM and 48 kHz are 0.004 quarter notes.
    EXPECT_NEAR (pieces[3].ppq, 8.004, 1.0e-12);
    EXPECT_DOUBLE_EQ (pieces[0].ppq, 8.0);

    TransportState stopped = playing;
    stopped.isPlaying = false;
    for (const auto& piece : splitBlock (1024, stopped, 48000.0))
        EXPECT_DOUBLE_EQ (piece.ppq, 8.0);

    // A position without a tempo advances at 120 BPM.
    TransportState noTempo { 120.0, 2.0, 4.0, true, false, true };
    // Piece 10 starts at sample 320, and 120 BPM is 2 quarter notes per second, hence 320 * 2 /
    // 44100 on top of the starting position.
    EXPECT_NEAR (splitBlock (1024, noTempo, 44100.0)[10].ppq, 2.0 + 320.0 * 2.0 / 44100.0, 1.0e-12);

    // Tempo and playing flag are both good here, yet without a valid position there is nothing to
    // advance from, so the later pieces stay at 0 as well.
    TransportState noPosition { 90.0, 0.0, 4.0, true, true, false };
    EXPECT_DOUBLE_EQ (splitBlock (1024, noPosition, 48000.0)[5].ppq, 0.0);
}

// The last piece's position reaches hostPpq, which tells how the block was cut.
class LfoSubBlocking : public ::testing::Test
{
protected:
    // Leaves a rolling transport at position 8 and one link from LFO index 0 to the grain size.
    // Indices count from 0 while the depth ids count from 1, so index 0 goes with lfo1Depth. The
    // prepared maximum of 2048 covers the longest block used below.
    void SetUp() override
    {
        p.setPlayHead (&head);
        head.position = hostAt (120.0, 8.0, true);
        p.prepareToPlay (48000.0, 2048);
        p.addLfoRoute (morvel::ids::grainSize, 0);
    }
    // Runs before the members are destroyed, so the processor has let go of head by the time head
    // disappears.
    void TearDown() override { p.setPlayHead (nullptr); }

    // Returns the start position of the last piece, not its end. The fake host never moves on by
    // itself, so successive calls all start from 8 and can be compared directly.
    double lastPiecePpq (int numSamples)
    {
        juce::AudioBuffer<float> block (2, numSamples);
        block.clear();
        juce::MidiBuffer midi;
        p.processBlock (block, midi);
        return p.hostPpq.load();
    }

    // At 120 BPM there are 2 quarter notes per second, so offset 992 maps to 8 + 992 * 2 / 48000,
    // about 8.0413.
    static double ppqAt (int offset) { return 8.0 + offset * 2.0 / 48000.0; }

    MorvelAudioProcessor p;
    FakePlayHead head;
};

TEST_F (LfoSubBlocking, ALinkWithDepthZeroDoesNotCut)
{
    EXPECT_DOUBLE_EQ (lastPiecePpq (1024), 8.0);
}

TEST_F (LfoSubBlocking, ALinkWithDepthCutsFromTheNextBlock)
{
    setPlain (p, morvel::ids::lfo1Depth, 0.5f);
    // 1024 samples make 32 pieces, the last starting at 31 * 32 = 992. For 33 samples the last
    // piece is the single sample at offset 32, and 32 samples form one piece, which cannot be told
    // from an uncut block.
    EXPECT_NEAR (lastPiecePpq (1024), ppqAt (992), 1.0e-12);
    EXPECT_NEAR (lastPiecePpq (33), ppqAt (32), 1.0e-12);
    EXPECT_DOUBLE_EQ (lastPiecePpq (32), 8.0);
}

TEST_F (LfoSubBlocking, DepthOnAnUnlinkedLfoDoesNotCut)
{
    // Depth and link are both needed for cutting. This first half has a depth on an LFO without a
    // link; the second half removes the link of LFO index 0 and then gives that LFO a depth.
    setPlain (p, morvel::ids::lfo2Depth, 1.0f);
    EXPECT_DOUBLE_EQ (lastPiecePpq (1024), 8.0);
    p.removeLfoRoute (morvel::ids::grainSize, 0);
    setPlain (p, morvel::ids::lfo1Depth, 1.0f);
    EXPECT_DOUBLE_EQ (lastPiecePpq (1024), 8.0);
}

TEST_F (LfoSubBlocking, ABusyRouteLockKeepsTheLastDecision)
{
    setPlain (p, morvel::ids::lfo1Depth, 0.5f);
    // This block makes the audio path decide to cut, and that is the decision it must hold on to
    // while the lock is taken.
    EXPECT_NEAR (lastPiecePpq (1024), ppqAt (992), 1.0e-12);

    p.lfoRouteLock.store (1); // the message thread is editing the links
    // Depth 0 would normally end the cutting at once, so a last piece still at 992 shows that the
    // decision was kept and not worked out again.
    setPlain (p, morvel::ids::lfo1Depth, 0.0f);
    EXPECT_NEAR (lastPiecePpq (1024), ppqAt (992), 1.0e-12);

    p.lfoRouteLock.store (0);
    // With the lock free again the next block looks at the links afresh, finds no depth and runs
    // in one piece.
    EXPECT_DOUBLE_EQ (lastPiecePpq (1024), 8.0);
}

TEST (LfoRoutes, AnLfoAppearsOnceAndEmptyEntriesVanish)
{
    MorvelAudioProcessor p;
    const juce::String id (morvel::ids::grainSize);
    p.addLfoRoute (id, 0);
    p.addLfoRoute (id, 1);
    p.addLfoRoute (id, 0);
    // Adding a linked LFO again moves it to the end instead of duplicating it: {0}, then {0, 1},
    // then {1, 0}. The version still rises on the third call, because the order changed.
    EXPECT_EQ (p.lfoRoutes.at (id), (std::vector<int> { 1, 0 }));
    EXPECT_EQ (p.lfoRouteVersion.load(), 3);

    p.removeLfoRoute ("echo_mix", 0);
    // Removing a link that does not exist changes nothing, so the version stays put and a reader
    // comparing versions sees no change.
    EXPECT_EQ (p.lfoRouteVersion.load(), 3);

    p.removeLfoRoute (id, 1);
    p.removeLfoRoute (id, 0);
    // The key goes away with its last LFO, so the map holds no empty list. The two removals take
    // the version from 3 to 5, and the lock is free after the edits.
    EXPECT_EQ (p.lfoRoutes.count (id), 0u);
    EXPECT_EQ (p.lfoRouteVersion.load(), 5);
    EXPECT_EQ (p.lfoRouteLock.load(), 0);
}

TEST (Latency, IsTheVinylLatencyWhileThePitchStageIsIdle)
{
    // 5 ms rounded half to even; a rate of 0 or below is taken as 44.1 kHz throughout.
    struct Case { double sampleRate; int latency; };
    // 44100 * 0.005 is 220.5, and half to even gives 220 where ordinary rounding would give 221.
    // 22050 * 0.005 is 110.25, which rounds to 110 either way.
    for (const Case c : { Case { 48000.0, 240 }, { 44100.0, 220 }, { 96000.0, 480 }, { 22050.0, 110 },
                          { 0.0, 220 }, { -48000.0, 220 } })
    {
        SCOPED_TRACE (c.sampleRate);
        MorvelAudioProcessor p;
        p.prepareToPlay (c.sampleRate, 512);
        EXPECT_EQ (p.getLatencySamples(), c.latency);
    }
}

// Keeps a copy of the details from every general change callback, so a test can count the
// notifications and look at their flags afterwards. Single parameter changes are ignored.
class ChangeRecorder : public juce::AudioProcessorListener
{
public:
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override { changes.push_back (details); }

    std::vector<juce::AudioProcessorListener::ChangeDetails> changes;
};

TEST (Latency, TheHostHearsOnlyOfRealChanges)
{
    MorvelAudioProcessor p;
    ChangeRecorder recorder;
    p.addListener (&recorder);
    // Counts over the whole recording so far, so the expected numbers below are running totals,
    // not counts per call.
    auto latencyChanges = [&] {
        return std::count_if (recorder.changes.begin(), recorder.changes.end(), [] (auto& d) { return d.latencyChanged; });
    };

    p.prepareToPlay (48000.0, 512);
    EXPECT_EQ (latencyChanges(), 1);
    p.prepareToPlay (48000.0, 256);
    // A new block size at the same rate leaves the latency at 240, so the host is not told again.
    // The move to 44.1 kHz brings it to 220 and causes the second notification.
    EXPECT_EQ (latencyChanges(), 1);
    p.prepareToPlay (44100.0, 256);
    EXPECT_EQ (latencyChanges(), 2);
    EXPECT_EQ (p.getLatencySamples(), 220);
    p.removeListener (&recorder);
}

TEST (ProcessorShell, NotifyHostAllChangedRaisesAllFourFlags)
{
    MorvelAudioProcessor p;
    ChangeRecorder recorder;
    p.addListener (&recorder);
    p.notifyHostAllChanged();
    // All four flags must arrive in one callback, not in four separate ones. The assertion also
    // guards front() against an empty list.
    ASSERT_EQ (recorder.changes.size(), 1u);
    const auto& d = recorder.changes.front();
    EXPECT_TRUE (d.latencyChanged && d.parameterInfoChanged && d.programChanged && d.nonParameterStateChanged);
    p.removeListener (&recorder);
}

// Runs a continuous signal through processed and bypassed blocks of varying lengths and
// checks that the output is the input delayed by exactly the reported latency: always in
// bypassed blocks, and in processed blocks once the processed path's own delay lines, which
// the bypassed blocks do not feed, have been refilled after a bypassed stretch.
class BypassAlignment : public ::testing::TestWithParam<double>
{
};

TEST_P (BypassAlignment, OutputIsTheInputDelayedByTheLatencyAcrossSwitches)
{
    MorvelAudioProcessor p;
    p.prepareToPlay (GetParam(), 512);
    const int latency = p.getLatencySamples();
    // A latency of 0 would make the comparison below hold for a plain pass-through and prove
    // nothing about the delay.
    ASSERT_GT (latency, 0);

    struct Step { int length; bool bypassed; };
    // Several steps are shorter than the latency, such as 37, 1 and 64 samples, so a delayed
    // sample may come from input that arrived several blocks and several switches earlier.
    const Step steps[] { { 512, false }, { 100, true }, { 512, true }, { 37, false }, { 1, true },
                         { 512, false }, { 300, true }, { 64, false }, { 512, true }, { 250, false } };

    juce::MidiBuffer midi;
    // Never reset between rounds, so the input is one unbroken signal and silence is expected just
    // once, at the very beginning.
    int64_t t = 0;
    for (int round = 0; round < 3; ++round)
        for (const auto& step : steps)
        {
            juce::AudioBuffer<float> block (2, step.length);
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < step.length; ++i)
                    block.setSample (ch, i, signalAt (t + i, ch));

            if (step.bypassed)
                p.processBlockBypassed (block, midi);
            else
                p.processBlock (block, midi);

            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < step.length; ++i)
                {
                    // With a latency of 240, sample 239 maps to -1 and must be silent, while
                    // sample 240 must equal input sample 0. The comparison is exact and covers
                    // each sample of both block kinds, including the first one after a switch.
                    const int64_t source = t + i - latency;
                    const float expected = source < 0 ? 0.0f : signalAt (source, ch);
                    ASSERT_EQ (block.getSample (ch, i), expected) << "sample " << t + i << " channel " << ch
                                                                  << (step.bypassed ? " bypassed" : " processed");
                }
            t += step.length;
        }
}

INSTANTIATE_TEST_SUITE_P (Rates, BypassAlignment, ::testing::Values (44100.0, 48000.0, 96000.0));

// With the vinyl engine switched in (every knob at 0 it is a plain delay of its latency),
// leaving the host's bypass continues from the input just before, not from what the
// engine's delay line held when the bypass began.
TEST (Bypass, LeavingItWithVinylInContinuesTheInput)
{
    MorvelAudioProcessor p;
    // Values here are normalised from 0 to 1. The vinyl bypass is among the parameters set to 0,
    // which keeps the engine switched in, and the full mix set next lets the output come from the
    // engine.
    for (const char* id : { morvel::ids::vinylDetune, morvel::ids::vinylChorus, morvel::ids::vinylDegrade,
                            morvel::ids::vinylTape, morvel::ids::vinylAmount, morvel::ids::vinylBypass })
        p.parameters.getParameter (id)->setValueNotifyingHost (0.0f);
    p.parameters.getParameter (morvel::ids::vinylMix)->setValueNotifyingHost (1.0f);
    p.prepareToPlay (48000.0, 512);
    const int latency = p.getLatencySamples();

    juce::MidiBuffer midi;
    int64_t t = 0;
    // Captures t by reference, so successive calls continue the same signal. The block is
    // processed in place, so what it returns is the output.
    auto run = [&] (bool bypassed) {
        juce::AudioBuffer<float> block (2, 512);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 512; ++i)
                block.setSample (ch, i, signalAt (t + i, ch));
        if (bypassed)
            p.processBlockBypassed (block, midi);
        else
            p.processBlock (block, midi);
        t += 512;
        return block;
    };

    // The processed blocks fill the engine's delay line with signal. The 8 bypassed blocks then
    // move the input on by 4096 samples, far more than the latency of 240, so leftovers in that
    // line no longer match the current input.
    for (int b = 0; b < 40; ++b)
        run (false);
    for (int b = 0; b < 8; ++b)
        run (true);
    const int64_t start = t;
    const auto after = run (false);
    float worst = 0.0f;
    // Just the first latency samples matter: their source lies before the switch, so they show
    // whether the delay line was brought up to date.
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < latency; ++i)
            worst = std::max (worst, std::abs (after.getSample (ch, i) - signalAt (start + i - latency, ch)));
    // A small tolerance instead of equality, yet tight against a signal that swings to about 0.5
    // either way.
    EXPECT_LT (worst, 0.02f);
}

TEST (Bypass, WithNoLatencyTheOutputIsTheInput)
{
    MorvelAudioProcessor p;
    p.prepareToPlay (48000.0, 512);
    // Must come after prepareToPlay, which would set the latency back to 240.
    p.setLatencySamples (0);
    juce::AudioBuffer<float> block (2, 256);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 256; ++i)
            block.setSample (ch, i, signalAt (i, ch));
    juce::MidiBuffer midi;
    p.processBlockBypassed (block, midi);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 256; ++i)
            ASSERT_EQ (block.getSample (ch, i), signalAt (i, ch));
}

TEST (MonoInput, IsDuplicatedIntoTheSecondChannelInBothPaths)
{
    MorvelAudioProcessor p;
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (juce::AudioChannelSet::mono());
    layout.outputBuses.add (juce::AudioChannelSet::stereo());
    // The layout has to be in place before preparing, and the test is meaningless if it was
    // refused.
    ASSERT_TRUE (p.setBusesLayout (layout));
    p.prepareToPlay (48000.0, 512);
    const int latency = p.getLatencySamples();

    juce::MidiBuffer midi;
    int64_t t = 0;
    for (const bool bypassed : { false, true, false, true })
    {
        juce::AudioBuffer<float> block (2, 512);
        for (int i = 0; i < 512; ++i)
        {
            block.setSample (0, i, signalAt (t + i, 0));
            // The value lies beyond what signalAt can reach, so any leak of it into the output
            // stands out.
            block.setSample (1, i, 0.9f); // what a host leaves in the unused channel
        }
        if (bypassed)
            p.processBlockBypassed (block, midi);
        else
            p.processBlock (block, midi);

        // A processed block after a bypassed one continues the bypassed output.
        for (int i = 0; i < 512; ++i)
        {
            const int64_t source = t + i - latency;
            const float expected = source < 0 ? 0.0f : signalAt (source, 0);
            // Both outputs are compared with the channel 0 signal. The sample index and the
            // processor carry over through all four blocks, so the switches must join without a
            // gap.
            ASSERT_EQ (block.getSample (0, i), expected) << t + i;
            ASSERT_EQ (block.getSample (1, i), expected) << t + i;
        }
        t += 512;
    }
}

TEST (ProcessorShell, NonFiniteInputNeverReachesTheOutput)
{
    MorvelAudioProcessor p;
    p.prepareToPlay (48000.0, 512);
    juce::MidiBuffer midi;
    for (const bool bypassed : { false, true })
    {
        SCOPED_TRACE (bypassed ? "bypassed" : "processed");
        juce::AudioBuffer<float> block (2, 512);
        // Three rounds are 1536 samples, well past the latency of 240, so input that was merely
        // delayed and not cleaned would show up in the output.
        for (int round = 0; round < 3; ++round)
        {
            // The pattern repeats NaN, infinity, 0.25, so bad samples always sit next to good
            // ones.
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < 512; ++i)
                    block.setSample (ch, i, i % 3 == 0 ? std::numeric_limits<float>::quiet_NaN()
                                                       : (i % 3 == 1 ? std::numeric_limits<float>::infinity() : 0.25f));
            if (bypassed)
                p.processBlockBypassed (block, midi);
            else
                p.processBlock (block, midi);
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < 512; ++i)
                    ASSERT_TRUE (std::isfinite (block.getSample (ch, i)));
        }
    }
}

TEST (ProcessorShell, EmptyBlocksAreLeftAlone)
{
    MorvelAudioProcessor p;
    p.prepareToPlay (48000.0, 512);
    juce::MidiBuffer midi;
    // The two buffers are empty in different ways, channels without samples and samples without
    // channels, so a check on just one of the counts would miss the other.
    juce::AudioBuffer<float> noSamples (2, 0);
    p.processBlock (noSamples, midi);
    juce::AudioBuffer<float> noChannels (0, 64);
    p.processBlock (noChannels, midi);
    EXPECT_DOUBLE_EQ (p.hostBpm.load(), 0.0);
}

TEST (RealTime, ProcessingAllocatesNothingAfterPrepare)
{
    MorvelAudioProcessor p;
    FakePlayHead head;
    head.position = hostAt (120.0, 4.0, true);
    p.setPlayHead (&head);
    p.prepareToPlay (48000.0, 1024);
    // Link and depth are set up before counting starts, since editing the links may allocate.
    // Index 2 belongs to lfo3Depth, and together they force the cut path.
    p.addLfoRoute (morvel::ids::echoMix, 2);
    setPlain (p, morvel::ids::lfo3Depth, 0.7f);

    juce::AudioBuffer<float> block (2, 1024), small (2, 1);
    juce::MidiBuffer midi;
    {
        // Its scope opens after the buffers exist, so their own allocations stay out of the count.
        morvel::test::AllocationCounter counter;
        for (int round = 0; round < 4; ++round)
        {
            block.clear();
            p.processBlock (block, midi);          // cut into 32-sample pieces
            p.processBlockBypassed (block, midi);
            p.processBlock (small, midi);
        }
        // A taken lock sends the audio path down its other branch, which must not allocate either.
        p.lfoRouteLock.store (1);
        p.processBlock (block, midi);
        p.lfoRouteLock.store (0);
        EXPECT_EQ (counter.count(), 0);
    }
    p.setPlayHead (nullptr);
}

TEST (ParamCache, HoldsEveryIdTheAudioPathReadsFromConstruction)
{
    // The ids the audio path does not read through the cache.
    const std::set<std::string> outside {
        "lfo1_depth", "lfo1_shape", "lfo1_sync", "lfo1_phase", "lfo2_depth", "lfo2_shape", "lfo2_sync", "lfo2_phase",
        "lfo3_depth", "lfo3_shape", "lfo3_sync", "lfo3_phase", "echo_pitch_formant", "echo_glide_interval",
        "echo_glide_time", "echo_glide_drift", "space_scatter_rate", "space_scatter_depth", "reverse_stutter",
        "drive_weight", "drive_sub_amount", "drive_sub_tone", "freeze_wash", "freeze_drift"
    };

    MorvelAudioProcessor p;
    const auto& table = morvel::test::parameterTable;
    // The two lists are walked with one index below, so they must agree in length first and then
    // in order, id by id.
    ASSERT_EQ (std::size (morvel::ids::hostOrder), table.size());

    int cached = 0;
    for (size_t i = 0; i < table.size(); ++i)
    {
        const char* id = morvel::ids::hostOrder[i];
        SCOPED_TRACE (id);
        ASSERT_STREQ (id, table[i].id);

        int64_t allocations = 0;
        ParamSlot* slot = nullptr;
        {
            // Wraps the lookup alone, so the strings built by the checks are not counted. A lookup
            // without allocation means the slot already existed; ids in the outside set are
            // expected to allocate on first use.
            morvel::test::AllocationCounter counter;
            slot = &p.getParamSlot (id);
            allocations = counter.count();
        }
        const bool expectCached = outside.count (id) == 0;
        EXPECT_EQ (allocations == 0, expectCached);
        cached += expectCached ? 1 : 0;

        EXPECT_EQ (slot->id, juce::String (id));
        // Compares addresses, not values: the slot must point at the parameter's live value, so
        // later changes are seen without another lookup.
        EXPECT_EQ (slot->value, p.parameters.getRawParameterValue (id));
        EXPECT_EQ (slot->lfoOffset, 0.0f);
        // Asked again, the same slot comes back.
        EXPECT_EQ (&p.getParamSlot (id), slot);
    }
    // A fixed total catches an outside set that no longer matches the table. An id added for the
    // audio path raises this number.
    EXPECT_EQ (cached, 75);

    static const char unknownId[] = "no_such_parameter";
    // An unknown id still yields a slot, but with a null value pointer, so a caller must check the
    // pointer before reading through it.
    EXPECT_EQ (p.getParamSlot (unknownId).value, nullptr);
}

TEST (RegionFineBeats, ReturnsTheOffsetOnlyForItsRegionAndWhenFinite)
{
    MorvelAudioProcessor p;
    EXPECT_EQ (p.regionFineBeats (1), 0.0f);

    struct Case { float beats; int region; int asked; float expected; };
    // The offset 1.5 stored for region 3 is returned when 3 is asked and reads as 0 when 2 is
    // asked. NaN and infinity read as 0 even for the right region.
    const Case cases[] { { 1.5f, 3, 3, 1.5f }, { 1.5f, 3, 2, 0.0f }, { -0.25f, 1, 1, -0.25f },
                         { std::numeric_limits<float>::quiet_NaN(), 2, 2, 0.0f },
                         { std::numeric_limits<float>::infinity(), 2, 2, 0.0f } };
    for (const auto& c : cases)
    {
        // Beats and region go in with one store, so a reader cannot pair the beats of one region
        // with the number of another.
        p.regionFineOffset.store ({ c.beats, c.region });
        EXPECT_EQ (p.regionFineBeats (c.asked), c.expected) << c.beats << " in " << c.region << " asked " << c.asked;
    }
}

TEST (EchoTimeBeats, MapsEveryChoiceAndClampsTheIndex)
{
    struct Case { int index; float beats; };
    // Indices 0 to 4 double from 0.25 to 4 beats, and 5 to 9 are the same lengths times 1.5, so
    // index 5 is 0.25 * 1.5 = 0.375. Below 0 the first entry is used, and above 9 the last.
    for (const Case c : { Case { -1, 0.25f }, { 0, 0.25f }, { 1, 0.5f }, { 2, 1.0f }, { 3, 2.0f }, { 4, 4.0f },
                          { 5, 0.375f }, { 6, 0.75f }, { 7, 1.5f }, { 8, 3.0f }, { 9, 6.0f }, { 12, 6.0f } })
        EXPECT_EQ (MorvelAudioProcessor::echoTimeBeats (c.index), c.beats) << c.index;
}

TEST (ProcessorShell, StartsWithTheDefaultSharedState)
{
    MorvelAudioProcessor p;
    // The default order is the identity: position i holds effect i.
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ (p.fxOrder[(size_t) i].load(), i);

    // Pairs of x and y, with x rising from 0 to 1. The values are stored and read back unchanged,
    // so exact comparison works.
    const float points[6][2] { { 0.0f, 1.0f }, { 0.02f, 0.15f }, { 0.12f, 0.35f }, { 0.7f, 0.4f }, { 0.92f, 0.6f }, { 1.0f, 1.0f } };
    for (size_t i = 0; i < 6; ++i)
    {
        EXPECT_EQ (p.envelopePoints[i].x.load(), points[i][0]);
        EXPECT_EQ (p.envelopePoints[i].y.load(), points[i][1]);
    }
    EXPECT_EQ (p.selectedPreset.load(), -1);
    EXPECT_EQ (p.uiScale.load(), 1.0f);
    EXPECT_EQ (p.loopRegion.load(), 1);
    EXPECT_FALSE (p.isDemoInstance);
    for (const auto& slot : *p.lfoSlots.load())
    {
        EXPECT_EQ (slot.engine, -1);
        EXPECT_TRUE (slot.label.isEmpty());
    }
}

TEST (ProcessorShell, SurvivesReleaseAndPrepareCycles)
{
    // The same instance goes through all three rates, so anything left over from an earlier rate
    // would show in the next measurement.
    MorvelAudioProcessor p;
    juce::MidiBuffer midi;
    for (const double rate : { 44100.0, 96000.0, 48000.0 })
    {
        p.prepareToPlay (rate, 256);
        juce::AudioBuffer<float> block (2, 256);
        block.clear();
        block.setSample (0, 0, 1.0f);
        // An impulse comes out after exactly the latency of this rate.
        int64_t found = -1;
        // 2048 samples are more than the largest latency here, 480 at 96 kHz, where the impulse
        // appears in the second block at 256 + 224. If it never appears, found stays -1 and the
        // check fails.
        for (int64_t t = 0; t < 2048 && found < 0; t += 256)
        {
            p.processBlock (block, midi);
            for (int i = 0; i < 256; ++i)
                if (block.getSample (0, i) == 1.0f)
                    found = t + i;
            // Input and output share the buffer, so it must be silenced before the next pass, or
            // the output would be fed back in as input.
            block.clear();
        }
        EXPECT_EQ (found, p.getLatencySamples()) << rate;
        p.releaseResources();
    }
}
} // namespace
