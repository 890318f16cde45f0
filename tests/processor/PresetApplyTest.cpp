#include "tests/processor/CoreTestRig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <vector>

namespace
{
using morvel::test::CoreRig;
using morvel::test::getPlain;
namespace ids = morvel::ids;

constexpr int block = 256;
constexpr int latency = 240; // the vinyl engine's, while it is out

// The fade gain at every processed sample, read back from the output of a DC input of 1:
// with every engine out and mix at 1, stages 14 and 24 apply the gain twice and the output
// comes 240 samples later.
std::vector<float> fadeGains (const juce::AudioBuffer<float>& out)
{
    std::vector<float> gains ((size_t) (out.getNumSamples() - latency));
    for (size_t t = 0; t < gains.size(); ++t)
        gains[t] = std::sqrt (std::max (0.0f, out.getSample (0, (int) t + latency)));
    return gains;
}

// The first sample at or after from whose gain is 0 (or 1 for reachingOne), -1 if none.
int firstAt (const std::vector<float>& gains, int from, float value)
{
    for (size_t t = (size_t) from; t < gains.size(); ++t)
        if (gains[t] == value)
            return (int) t;
    return -1;
}

// A linear ramp of 1/1200 per sample (25 ms at 48 kHz) over [start, start + 1200).
void expectRamp (const std::vector<float>& gains, int start, float from, float direction, const char* what)
{
    for (int i = 0; i < 1150; ++i)
        ASSERT_NEAR (gains[(size_t) (start + i)], from + direction * (float) (i + 1) / 1200.0f, 2.0e-3f)
            << what << " at " << start + i;
}

class PresetFade : public ::testing::Test
{
protected:
    // Runs the rig; before each block the message thread may serve the apply request.
    std::vector<float> run (int numSamples, bool serveRequests, const std::function<void (int64_t)>& extra = {})
    {
        const auto out = rig.run (numSamples, morvel::test::constant (1.0f), block, [&] (int64_t start) {
            if (extra)
                extra (start);
            if (serveRequests)
                rig.p.handleAsyncUpdate();
        });
        return fadeGains (out);
    }

    // The current preset tree with grain_size changed: a parameter the output does not hear
    // while the grain engine is out, so the output still shows the fade alone.
    juce::ValueTree treeWithGrainSize (float plainSize)
    {
        auto tree = rig.p.buildPresetTree();
        auto* size = rig.p.parameters.getParameter (ids::grainSize);
        tree.setProperty (ids::grainSize, (double) size->convertTo0to1 (plainSize), nullptr);
        return tree;
    }

    float grainSize() { return getPlain (rig.p, ids::grainSize); }

    CoreRig rig;
};

TEST_F (PresetFade, WithoutAnApplyTheSilenceEndsAfterAQuarterSecond)
{
    rig.p.setPendingPresetTree (treeWithGrainSize (0.3f));
    const auto gains = run (16000, false);

    expectRamp (gains, 0, 1.0f, -1.0f, "fade-out");
    const int silentAt = firstAt (gains, 0, 0.0f);
    EXPECT_NEAR (silentAt, 1199, 1);

    // Silent reached in block 4; block 5 asks for the apply and waits; the wait ends in the
    // first block whose count passes (int) (0.25 x 48000) = 12000 samples: 47 blocks later.
    const int fadeInAt = (4 + 1 + 46) * block;
    for (int t = silentAt; t < fadeInAt; ++t)
        ASSERT_EQ (gains[(size_t) t], 0.0f) << t;
    expectRamp (gains, fadeInAt, 0.0f, 1.0f, "fade-in");
    EXPECT_NEAR (firstAt (gains, fadeInAt, 1.0f), fadeInAt + 1199, 1);
    EXPECT_NEAR (grainSize(), 0.6745f, 1.0e-6f); // nothing was applied: still the default
}

TEST_F (PresetFade, AnApplyInsideTheWaitEndsTheSilenceAtTheNextBlock)
{
    rig.p.setPendingPresetTree (treeWithGrainSize (0.3f));

    std::optional<int64_t> changedBefore;
    const auto gains = run (6000, true, [&] (int64_t start) {
        if (! changedBefore && grainSize() < 0.5f)
            changedBefore = start;
    });

    // Block 5 raised the request, the message thread served it before block 6, and block 6
    // starts the fade-in.
    ASSERT_TRUE (changedBefore.has_value());
    EXPECT_EQ (*changedBefore, 7 * block); // seen by the hook of the block after the apply
    EXPECT_NEAR (grainSize(), 0.3f, 1.0e-6f);
    const int fadeInAt = 6 * block;
    for (int t = firstAt (gains, 0, 0.0f); t < fadeInAt; ++t)
        ASSERT_EQ (gains[(size_t) t], 0.0f) << t;
    EXPECT_GT (gains[(size_t) fadeInAt], 0.0f);
}

TEST_F (PresetFade, ParametersChangeOnlyInSilence)
{
    rig.p.setPendingPresetTree (treeWithGrainSize (0.3f));

    // The parameter may change only between two blocks that both process silence.
    std::vector<int64_t> changes;
    float last = grainSize();
    const auto gains = run (6000, false, [&] (int64_t start) {
        rig.p.handleAsyncUpdate();
        if (grainSize() != last)
            changes.push_back (start);
        last = grainSize();
    });

    ASSERT_EQ (changes.size(), 1u);
    const int at = (int) changes.front();
    for (int t = at - block; t < at; ++t)
        ASSERT_EQ (gains[(size_t) t], 0.0f) << "before the apply, at " << t;
    EXPECT_NEAR (gains[(size_t) at], 1.0f / 1200.0f, 1.0e-6f);
}

TEST_F (PresetFade, AStateRestoreFadesBackInWithinTheBlockThatFindsSilence)
{
    juce::MemoryBlock state;
    rig.p.getStateInformation (state);
    rig.p.setStateInformation (state.getData(), (int) state.getSize());
    const auto gains = run (4000, true);

    expectRamp (gains, 0, 1.0f, -1.0f, "fade-out");
    const int silentAt = firstAt (gains, 0, 0.0f);
    // Silent in block 4; block 5 resets the engines, finds no tree and fades in at once.
    for (int t = silentAt; t < 5 * block; ++t)
        ASSERT_EQ (gains[(size_t) t], 0.0f) << t;
    expectRamp (gains, 5 * block, 0.0f, 1.0f, "fade-in");
}

TEST_F (PresetFade, ARequestDuringTheFadeInRestartsFromThePresentGain)
{
    rig.p.setPendingPresetTree (treeWithGrainSize (0.3f));
    const int secondAt = 9 * block; // the fade-in began at block 6
    const auto gains = run (6000, true, [&] (int64_t start) {
        if (start == secondAt)
            rig.p.setPendingPresetTree (treeWithGrainSize (0.6f));
    });

    const float present = gains[(size_t) secondAt - 1];
    EXPECT_NEAR (present, 3.0f * block / 1200.0f, 2.0e-3f);
    for (int i = 0; i < 400; ++i)
        ASSERT_NEAR (gains[(size_t) (secondAt + i)], std::max (0.0f, present - (float) (i + 1) / 1200.0f), 2.0e-3f) << i;
    EXPECT_NEAR (grainSize(), 0.6f, 1.0e-6f);
}

TEST_F (PresetFade, APathModeChangeInTheSilenceSwitchesWithoutAPathFade)
{
    rig.p.setPendingPresetTree (treeWithGrainSize (0.5f));
    const auto gains = run (6000, true, [&] (int64_t start) {
        if (start == 5 * block)
            rig.set (ids::pathMode, 1.0f);
    });
    // The fade-in from block 6 is the preset fade alone: no 10 ms dip of a path fade.
    expectRamp (gains, 6 * block, 0.0f, 1.0f, "fade-in");
    for (size_t t = 6 * block + 1200; t < gains.size(); ++t)
        ASSERT_EQ (gains[t], 1.0f) << t;
}

TEST_F (PresetFade, APathModeChangeDuringTheFadeOutMultipliesBothFades)
{
    rig.run (block, morvel::test::silence()); // past the first block, which adopts a mode at once
    rig.elapsed = 0;
    rig.p.setPendingPresetTree (treeWithGrainSize (0.5f));
    const auto gains = run (1024, false, [&] (int64_t start) {
        if (start == 0)
            rig.set (ids::pathMode, 2.0f);
    });
    // Preset fade 1 - (t+1)/1200 times path fade max(1 - (t+1)/480, 0), until the path
    // fade switches the mode at block 2.
    for (int t = 0; t < 2 * block; ++t)
    {
        const float preset = 1.0f - (float) (t + 1) / 1200.0f;
        const float path = std::max (0.0f, 1.0f - (float) (t + 1) / 480.0f);
        ASSERT_NEAR (gains[(size_t) t], preset * path, 2.0e-3f) << t;
    }
}

// The message-thread side of the apply.
class PresetTreeApply : public ::testing::Test
{
protected:
    // Hands the tree over and runs blocks, serving the request, until the fade is done.
    void load (const juce::ValueTree& tree)
    {
        rig.p.setPendingPresetTree (tree);
        rig.run (8192, morvel::test::silence(), block, [&] (int64_t) { rig.p.handleAsyncUpdate(); });
    }

    float normalised (const char* id) { return rig.p.parameters.getParameter (id)->getValue(); }

    CoreRig rig;
};

TEST_F (PresetTreeApply, MissingOrNonFiniteValuesTakeTheDefault)
{
    rig.set (ids::mix, 0.3f);
    rig.set (ids::grainSize, 0.2f);
    rig.set (ids::echoFeedback, 0.1f);
    auto tree = rig.p.buildPresetTree();
    tree.removeProperty (ids::mix, nullptr);
    tree.setProperty (ids::grainSize, "nan", nullptr);
    tree.setProperty (ids::echoFeedback, std::numeric_limits<double>::infinity(), nullptr);
    load (tree);

    for (const char* id : { ids::mix, ids::grainSize, ids::echoFeedback })
        EXPECT_FLOAT_EQ (normalised (id), rig.p.parameters.getParameter (id)->getDefaultValue()) << id;
}

TEST_F (PresetTreeApply, ParametersOutsideThePresetSetAreIgnored)
{
    auto tree = rig.p.buildPresetTree();
    tree.setProperty (ids::freezeLength, 0.0, nullptr);
    tree.setProperty (ids::fxPitch, 1.0, nullptr);
    tree.setProperty (ids::loopAutoplay, 0.0, nullptr);
    load (tree);
    EXPECT_EQ (getPlain (rig.p, ids::freezeLength), 4.0f);
    EXPECT_EQ (getPlain (rig.p, ids::fxPitch), 0.0f);
    EXPECT_EQ (getPlain (rig.p, ids::loopAutoplay), 1.0f);
}

TEST_F (PresetTreeApply, TheEffectOrder)
{
    auto orderOf = [this] {
        std::array<int, 6> order {};
        for (size_t i = 0; i < 6; ++i)
            order[i] = rig.p.fxOrder[i].load();
        return order;
    };
    auto withOrder = [this] (std::initializer_list<int> slots) {
        auto tree = rig.p.buildPresetTree();
        auto order = tree.getChildWithName ("FX_ORDER");
        int j = 0;
        for (const int e : slots)
            order.setProperty ("slot" + juce::String (j++), e, nullptr);
        return tree;
    };

    load (withOrder ({ 5, 4, 3, 2, 1, 0 }));
    EXPECT_EQ (orderOf(), (std::array<int, 6> { 5, 4, 3, 2, 1, 0 }));

    // A repeated engine leaves the order as it was.
    load (withOrder ({ 0, 1, 1, 3, 4, 5 }));
    EXPECT_EQ (orderOf(), (std::array<int, 6> { 5, 4, 3, 2, 1, 0 }));

    // Out-of-range slots are clamped to 0..5.
    load (withOrder ({ 9, 0, 1, 2, 3, 4 }));
    EXPECT_EQ (orderOf(), (std::array<int, 6> { 5, 0, 1, 2, 3, 4 }));
    load (withOrder ({ -3, 1, 2, 3, 4, 0 }));
    EXPECT_EQ (orderOf(), (std::array<int, 6> { 5, 0, 1, 2, 3, 4 }));

    // Without FX_ORDER: the default order.
    auto tree = rig.p.buildPresetTree();
    tree.removeChild (tree.getChildWithName ("FX_ORDER"), nullptr);
    load (tree);
    EXPECT_EQ (orderOf(), (std::array<int, 6> { 0, 1, 2, 3, 4, 5 }));
}

TEST_F (PresetTreeApply, TheLfoLinks)
{
    rig.p.setLfoTarget (0, 0, "SIZE");
    rig.p.setLfoTarget (1, 2, "DECAY");
    rig.p.setLfoTarget (2, 6, "LEVEL");

    // Only LFO 1 named: LFOs 0 and 2 are unlinked.
    auto tree = rig.p.buildPresetTree();
    auto routing = tree.getChildWithName ("LFO_ROUTING");
    routing.removeAllChildren (nullptr);
    juce::ValueTree link ("LFO");
    link.setProperty ("index", 1, nullptr).setProperty ("engine", 5, nullptr).setProperty ("param", "DRIVE", nullptr);
    routing.appendChild (link, nullptr);
    juce::ValueTree outOfRange ("LFO");
    outOfRange.setProperty ("index", 3, nullptr).setProperty ("engine", 1, nullptr).setProperty ("param", "MIX", nullptr);
    routing.appendChild (outOfRange, nullptr);
    load (tree);

    EXPECT_EQ (rig.p.lfoSlots[0].engine, -1);
    EXPECT_EQ (rig.p.lfoSlots[1].engine, 5);
    EXPECT_EQ (rig.p.lfoSlots[1].label, "DRIVE");
    EXPECT_EQ (rig.p.lfoSlots[2].engine, -1);
    ASSERT_EQ (rig.p.lfoRoutes.size(), 1u);
    EXPECT_EQ (rig.p.lfoRoutes.begin()->first, "drive_drive");

    // Without LFO_ROUTING every LFO is unlinked.
    tree.removeChild (routing, nullptr);
    load (tree);
    for (const auto& slot : *rig.p.lfoSlots.load())
        EXPECT_EQ (slot.engine, -1);
    EXPECT_TRUE (rig.p.lfoRoutes.empty());
}

TEST_F (PresetTreeApply, ABuiltTreeBringsTheSameStateBack)
{
    rig.set (ids::grainSize, 0.33f);
    rig.set (ids::echoTime, 7.0f);
    rig.set (ids::driveBypass, 0.0f);
    rig.set (ids::pathMode, 2.0f);
    rig.set (ids::lfo2Shape, 3.0f);
    rig.set (ids::loopFeedback, 0.31f);
    const int order[] { 3, 0, 5, 1, 4, 2 };
    for (size_t i = 0; i < 6; ++i)
        rig.p.fxOrder[i].store (order[i]);
    rig.p.setLfoTarget (0, 4, "FEEL");
    rig.p.setLfoTarget (2, 7, "LEVEL");
    const auto saved = rig.p.buildPresetTree();

    std::vector<float> before;
    for (auto* parameter : rig.p.getParameters())
        before.push_back (parameter->getValue());

    // Move everything away, then load the saved tree.
    for (auto* parameter : rig.p.getParameters())
        if (MorvelAudioProcessor::isPresetParameter (dynamic_cast<juce::RangedAudioParameter*> (parameter)->paramID))
            parameter->setValueNotifyingHost (parameter->getValue() < 0.5f ? 1.0f : 0.0f);
    for (size_t i = 0; i < 6; ++i)
        rig.p.fxOrder[i].store ((int) i);
    rig.p.setLfoTarget (0, 0, "MIX");
    rig.p.clearLfoTarget (2);
    load (saved);

    const auto& parameters = rig.p.getParameters();
    for (int i = 0; i < parameters.size(); ++i)
        EXPECT_NEAR (parameters[i]->getValue(), before[(size_t) i], 1.0e-6f) << parameters[i]->getName (64);
    for (size_t i = 0; i < 6; ++i)
        EXPECT_EQ (rig.p.fxOrder[i].load(), order[i]);
    EXPECT_EQ (rig.p.lfoSlots[0].engine, 4);
    EXPECT_EQ (rig.p.lfoSlots[0].label, "FEEL");
    EXPECT_EQ (rig.p.lfoSlots[1].engine, -1);
    EXPECT_EQ (rig.p.lfoSlots[2].engine, 7);
}

TEST_F (PresetTreeApply, AStateLoadBeforeTheApplyDropsIt)
{
    juce::MemoryBlock state;
    rig.p.getStateInformation (state);
    for (const bool requestedAlready : { false, true })
    {
        SCOPED_TRACE (requestedAlready);
        auto tree = rig.p.buildPresetTree();
        tree.setProperty (ids::mix, 0.0, nullptr);
        rig.p.setPendingPresetTree (tree);
        if (requestedAlready)
            rig.run (6 * block, morvel::test::silence()); // the request is raised, not served
        rig.p.setStateInformation (state.getData(), (int) state.getSize());
        rig.run (16000, morvel::test::silence(), block, [&] (int64_t) { rig.p.handleAsyncUpdate(); });
        EXPECT_EQ (getPlain (rig.p, ids::mix), 1.0f);
    }
}

// A state load that arrives while the audio thread waits for an apply ends that wait.
// Should the message thread miss the stale request it left behind, the next preset must
// still wait for its own fade instead of being applied at once at full level.
TEST_F (PresetTreeApply, AStaleRequestAfterAStateLoadDoesNotApplyTheNextPresetAtOnce)
{
    juce::MemoryBlock state;
    rig.p.getStateInformation (state);
    auto first = rig.p.buildPresetTree();
    first.setProperty (ids::mix, 0.5, nullptr);
    rig.p.setPendingPresetTree (first);
    rig.run (6 * block, morvel::test::silence()); // waiting for the apply, request raised
    rig.p.setStateInformation (state.getData(), (int) state.getSize());
    rig.run (16000, morvel::test::silence()); // the request is never served: back at full level

    auto second = rig.p.buildPresetTree();
    second.setProperty (ids::mix, 0.0, nullptr);
    rig.p.setPendingPresetTree (second);
    rig.p.handleAsyncUpdate(); // the first poll finds the stale request
    EXPECT_EQ (getPlain (rig.p, ids::mix), 1.0f);

    rig.run (8 * block, morvel::test::silence(), block, [&] (int64_t) { rig.p.handleAsyncUpdate(); });
    EXPECT_EQ (getPlain (rig.p, ids::mix), 0.0f);
}

TEST_F (PresetTreeApply, ALateApplyWaitsForASecondFade)
{
    auto tree = rig.p.buildPresetTree();
    tree.setProperty (ids::mix, 0.0, nullptr);
    rig.p.setPendingPresetTree (tree);
    rig.run (16000, morvel::test::silence()); // the audio thread gave up waiting

    rig.p.handleAsyncUpdate();
    EXPECT_EQ (getPlain (rig.p, ids::mix), 1.0f); // re-armed, not applied

    rig.run (8 * block, morvel::test::silence(), block, [&] (int64_t) { rig.p.handleAsyncUpdate(); });
    EXPECT_EQ (getPlain (rig.p, ids::mix), 0.0f);
}

TEST_F (PresetTreeApply, NothingIsAppliedWhileNoAudioIsProcessed)
{
    auto tree = rig.p.buildPresetTree();
    tree.setProperty (ids::mix, 0.0, nullptr);
    rig.p.setPendingPresetTree (tree);
    for (int i = 0; i < 10; ++i)
        rig.p.handleAsyncUpdate();
    EXPECT_EQ (getPlain (rig.p, ids::mix), 1.0f);

    load (tree);
    EXPECT_EQ (getPlain (rig.p, ids::mix), 0.0f);
}

TEST_F (PresetTreeApply, AnInvalidTreeIsIgnored)
{
    rig.p.setPendingPresetTree ({});
    const auto out = rig.run (4096, morvel::test::constant (0.5f));
    for (int i = latency; i < 4096; ++i)
        ASSERT_EQ (out.getSample (0, i), 0.5f) << i;
}
} // namespace
