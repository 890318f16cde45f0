/*
 * Checks how the processor turns its live state into a preset tree, and what its construction
 * leaves on disk. The fixture gives each test a new processor whose preset folders are redirected
 * to a temporary root through environment variables. Tests change parameters, effect slots or LFO
 * links directly on the processor, then read back the built tree or the bypass mask. No audio is
 * run, so these results do not depend on block processing or fades.
 */
#include "processor/MorvelAudioProcessor.h"
#include "processor/PresetTree.h"
#include "tests/processor/CoreTestRig.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

namespace
{
// A processor over an empty temporary preset root.
class PresetTree : public testing::Test
{
protected:
    void SetUp() override
    {
        // The root and both variables must be in place before the processor is constructed,
        // because its constructor already creates the bank folders under the root.
        root = morvel::test::uniqueTempFolder ("quirn-preset-tree-");
        presetDir = std::make_unique<morvel::test::ScopedEnv> ("MORVEL_PRESET_DIR", root.getFullPathName().toRawUTF8());
        sharedDir = std::make_unique<morvel::test::ScopedEnv> ("MORVEL_FACTORY_SHARED_DIR", root.getChildFile ("none").getFullPathName().toRawUTF8());
        processor = std::make_unique<MorvelAudioProcessor>();
    }

    void TearDown() override
    {
        // The processor goes first, so that it no longer exists when its preset folder is deleted.
        processor.reset();
        root.deleteRecursively();
    }

    void setPlain (const char* id, float plain) { morvel::test::setPlain (*processor, id, plain); }

    juce::File root;
    std::unique_ptr<morvel::test::ScopedEnv> presetDir, sharedDir;
    std::unique_ptr<MorvelAudioProcessor> processor;
};
} // namespace

TEST_F (PresetTree, PresetParametersAre82OfThe99)
{
    int count = 0;
    juce::StringArray left;
    for (auto* parameter : processor->getParameters())
    {
        const auto id = dynamic_cast<juce::AudioProcessorParameterWithID*> (parameter)->paramID;
        if (MorvelAudioProcessor::isPresetParameter (id))
            ++count;
        else
            left.add (id);
    }
    EXPECT_EQ (count, 82);
    // Sorting makes the comparison independent of parameter-list order. The 17 names left over and
    // the 82 counted make up the 99.
    left.sort (false);
    EXPECT_EQ (left.joinIntoString (" "),
               "freeze_adsr_enabled freeze_blend freeze_drift freeze_enabled freeze_fx_send freeze_layer freeze_length "
               "freeze_mute freeze_pitch freeze_reverse freeze_wash fx_halftime fx_pitch loop_autoplay loop_lowcut "
               "loop_playing master_filter");
}

TEST_F (PresetTree, TreeHoldsValuesOrderAndLinks)
{
    setPlain (morvel::ids::echoFeedback, 0.95f);
    setPlain (morvel::ids::freezePitch, 7.0f);
    const int order[] = { 5, 4, 3, 2, 1, 0 };
    for (size_t i = 0; i < 6; ++i)
        processor->fxOrder[i].store (order[i]);
    processor->setLfoTarget (1, 2, "DECAY");

    const auto tree = processor->buildPresetTree();
    ASSERT_TRUE (tree.hasType ("PARAMS"));
    EXPECT_EQ (tree.getNumProperties(), 82);
    EXPECT_EQ (tree.getPropertyName (0).toString(), "grain_position"); // parameter-list order
    EXPECT_DOUBLE_EQ ((double) tree.getProperty ("echo_feedback"), 1.0);
    // Properties hold normalised values: the untouched default 0.6745 gives 0.6045 / 0.93 = 0.65.
    // The division is done in float and then widened, since a double calculation would differ by
    // more than this comparison tolerates.
    EXPECT_DOUBLE_EQ ((double) tree.getProperty ("grain_size"), (double) ((0.6745f - 0.07f) / 0.93f));
    EXPECT_FALSE (tree.hasProperty ("freeze_pitch"));

    const auto fx = tree.getChildWithName ("FX_ORDER");
    for (int slot = 0; slot < 6; ++slot)
        EXPECT_EQ ((int) fx.getProperty ("slot" + juce::String (slot)), order[slot]);

    const auto routing = tree.getChildWithName ("LFO_ROUTING");
    // Unlinked LFOs still get a child, with engine -1 and an empty param.
    ASSERT_EQ (routing.getNumChildren(), 3);
    for (int lfo = 0; lfo < 3; ++lfo)
    {
        const auto link = routing.getChild (lfo);
        EXPECT_TRUE (link.hasType ("LFO"));
        EXPECT_EQ ((int) link.getProperty ("index"), lfo);
        EXPECT_EQ ((int) link.getProperty ("engine"), lfo == 1 ? 2 : -1);
        EXPECT_EQ (link.getProperty ("param").toString(), lfo == 1 ? "DECAY" : "");
    }
}

TEST_F (PresetTree, EnableMaskFollowsTheBypassSwitches)
{
    EXPECT_EQ (processor->fxEnableMask(), 0); // all six start bypassed

    const char* bypass[] = { morvel::ids::grainBypass, morvel::ids::echoBypass, morvel::ids::spaceBypass,
                             morvel::ids::vinylBypass, morvel::ids::reverseBypass, morvel::ids::driveBypass };
    for (const auto* id : bypass)
        setPlain (id, 0.0f);
    // A bypass value of 0 sets the engine's bit. Grain is bit 0 and drive bit 5, so 63 - 1 = 62,
    // then 62 - 32 = 30.
    EXPECT_EQ (processor->fxEnableMask(), 63);
    setPlain (morvel::ids::grainBypass, 1.0f);
    EXPECT_EQ (processor->fxEnableMask(), 62);
    setPlain (morvel::ids::driveBypass, 1.0f);
    EXPECT_EQ (processor->fxEnableMask(), 30);
}

TEST_F (PresetTree, ConstructionPreparesThePresetLibrary)
{
    EXPECT_TRUE (root.getChildFile ("Factory").isDirectory());
    EXPECT_TRUE (root.getChildFile ("User").isDirectory());
    EXPECT_TRUE (root.getChildFile ("Expansions").isDirectory());
    // The three banks are listed even though they hold no presets, and -1 means that none is
    // selected.
    EXPECT_EQ (processor->presetBanks.size(), 3u);
    EXPECT_TRUE (processor->presets.empty());
    EXPECT_EQ (processor->selectedPreset.load(), -1);
}
