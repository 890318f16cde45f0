/*
 * Checks the parameters a newly built processor shows its host against a hand-kept table and a few
 * literal values. Each test gets its own processor, and the fixture finds single parameters in it
 * by id. The table walk covers order, identity, type, range and default row by row, and the later
 * tests pin down what hosts and code rely on: id constants, normalised values, snapping and choice
 * texts. Values pass between two scales here, the host's 0 to 1 and the plain one of the range, so
 * each check has to convert to the scale it compares in.
 */
#include "processor/MorvelAudioProcessor.h"
#include "processor/Parameters.h"
#include "tests/support/ParameterTable.h"

#include <gtest/gtest.h>

namespace
{
using namespace morvel::test;

const auto& table = parameterTable;

class ParameterLayout : public ::testing::Test
{
protected:
    MorvelAudioProcessor processor;

    juce::RangedAudioParameter& param (const char* id)
    {
        auto* p = processor.parameters.getParameter (id);
        EXPECT_NE (p, nullptr) << id;
        return *p;
    }
};

// Position counts as well as content: row i is compared with host index i, so swapping two
// parameters fails both rows even though the set is unchanged.
TEST_F (ParameterLayout, HostSeesTheTableInOrder)
{
    const auto& params = processor.getParameters();
    // Adding a parameter means changing the table, this 99 and numParameters together. The size
    // checks are ASSERTs because the loop below indexes the host's list by table row.
    ASSERT_EQ (table.size(), 99u);
    ASSERT_EQ (params.size(), (int) table.size());
    EXPECT_EQ (morvel::numParameters, params.size());

    for (size_t i = 0; i < table.size(); ++i)
    {
        const auto& row = table[i];
        SCOPED_TRACE (juce::String ((int) i) + " " + row.id);
        // The host's list holds plain AudioProcessorParameter pointers; the id and the range
        // conversions need the derived type.
        auto* withId = dynamic_cast<juce::RangedAudioParameter*> (params[(int) i]);
        ASSERT_NE (withId, nullptr);

        EXPECT_EQ (withId->getParameterIndex(), (int) i);
        EXPECT_EQ (withId->paramID, juce::String (row.id));
        // The argument is a maximum length, large enough here that no table name is cut short.
        EXPECT_EQ (withId->getName (1024), juce::String (row.name));
        EXPECT_EQ (withId->getVersionHint(), row.version);
        EXPECT_TRUE (withId->isAutomatable());
        EXPECT_TRUE (withId->getLabel().isEmpty());
        EXPECT_EQ (withId->getCategory(), juce::AudioProcessorParameter::genericParameter);

        switch (row.kind)
        {
            case Kind::Float:
            {
                auto* f = dynamic_cast<juce::AudioParameterFloat*> (withId);
                ASSERT_NE (f, nullptr);
                EXPECT_FLOAT_EQ (f->range.start, row.min);
                EXPECT_FLOAT_EQ (f->range.end, row.max);
                EXPECT_FLOAT_EQ (f->range.interval, row.interval);
                // A skew of 1 keeps the mapping linear, which the normalised defaults worked out
                // further down depend on.
                EXPECT_FLOAT_EQ (f->range.skew, 1.0f);
                EXPECT_NEAR (f->get(), row.def, 1.0e-6f);
                // The default is stored normalised, so it is converted back before it meets the
                // table's plain value.
                EXPECT_NEAR (f->convertFrom0to1 (withId->getDefaultValue()), row.def, 1.0e-6f);
                break;
            }
            case Kind::Choice:
            {
                auto* c = dynamic_cast<juce::AudioParameterChoice*> (withId);
                ASSERT_NE (c, nullptr);
                const auto& expected = choiceLists.at (row.list);
                ASSERT_EQ (c->choices.size(), (int) expected.size());
                for (size_t k = 0; k < expected.size(); ++k)
                    EXPECT_EQ (c->choices[(int) k], juce::String (expected[k]));
                // For a choice the table's default is an index into its list, held as a float.
                EXPECT_EQ (c->getIndex(), (int) row.def);
                EXPECT_EQ (c->getCurrentValueAsText(), juce::String (expected[(size_t) row.def]));
                break;
            }
            case Kind::Bool:
            {
                auto* b = dynamic_cast<juce::AudioParameterBool*> (withId);
                ASSERT_NE (b, nullptr);
                EXPECT_EQ (b->get(), row.def > 0.5f);
                EXPECT_FLOAT_EQ (withId->getDefaultValue(), row.def);
                break;
            }
        }
    }
}

TEST_F (ParameterLayout, IdConstantsSpellTheirIds)
{
    EXPECT_STREQ (morvel::ids::grainPosition, "grain_position");
    EXPECT_STREQ (morvel::ids::lfo1Depth, "lfo1_depth");
    EXPECT_STREQ (morvel::ids::loopLowcut, "loop_lowcut");
    EXPECT_EQ (processor.getParameters()[0], processor.parameters.getParameter (morvel::ids::grainPosition));
    EXPECT_EQ (processor.getParameters()[73], processor.parameters.getParameter (morvel::ids::lfo1Depth));
    // The table has 99 rows, so index 98 is the last one: these three lines tie the constants to
    // the first, an inner and the final position.
    EXPECT_EQ (processor.getParameters()[98], processor.parameters.getParameter (morvel::ids::loopLowcut));
}

TEST_F (ParameterLayout, NormalisedDefaultsSitWhereTheRangesPutThem)
{
    struct Case { const char* id; float normalised; };
    // (0.6745 - 0.07) / 0.93 = 0.65; centred ranges; index 4 of 0..6.
    const Case cases[] { { "grain_size", 0.65f }, { "echo_tone", 0.5f }, { "freeze_pitch", 0.5f },
                         { "fx_pitch", 0.5f }, { "freeze_length", 4.0f / 6.0f }, { "mix", 1.0f } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.id);
        // A choice normalises its index by the highest index, hence 4 / 6 for freeze_length.
        // Default and current value must agree because nothing has moved the parameter yet.
        EXPECT_NEAR (param (c.id).getDefaultValue(), c.normalised, 1.0e-6f);
        EXPECT_NEAR (param (c.id).getValue(), c.normalised, 1.0e-6f);
    }
}

TEST_F (ParameterLayout, NormalisedOneMeansTheRangeTop)
{
    EXPECT_FLOAT_EQ (param ("loop_feedback").convertFrom0to1 (1.0f), 0.4f);
    EXPECT_FLOAT_EQ (param ("echo_feedback").convertFrom0to1 (1.0f), 0.95f);
}

TEST_F (ParameterLayout, PitchesSnapToWholeSemitones)
{
    for (const char* id : { "freeze_pitch", "fx_pitch" })
    {
        SCOPED_TRACE (id);
        auto& p = param (id);
        struct Case { float asked; float expected; };
        for (const Case c : { Case { 3.4f, 3.0f }, { 3.6f, 4.0f }, { -6.7f, -7.0f }, { 11.9f, 12.0f } })
        {
            // The host call takes a normalised value, while the raw value read back is in plain
            // semitones. -6.7 giving -7 shows rounding to the nearest step; cutting off the
            // fraction would give -6.
            p.setValueNotifyingHost (p.convertTo0to1 (c.asked));
            EXPECT_FLOAT_EQ (processor.parameters.getRawParameterValue (id)->load(), c.expected) << c.asked;
        }
    }
}

TEST_F (ParameterLayout, ANewInstanceStartsNeutral)
{
    // Raw values are floats for every parameter type, so switches read as 0 or 1 and choices as
    // their index.
    auto value = [this] (const char* id) { return processor.parameters.getRawParameterValue (id)->load(); };
    for (const char* bypass : { "grain_bypass", "echo_bypass", "space_bypass", "vinyl_bypass", "reverse_bypass", "drive_bypass" })
        EXPECT_EQ (value (bypass), 1.0f) << bypass;
    EXPECT_EQ (value ("freeze_enabled"), 0.0f);
    EXPECT_EQ (value ("loop_playing"), 0.0f);
    EXPECT_EQ (value ("loop_autoplay"), 1.0f);
    EXPECT_EQ (value ("mix"), 1.0f);
    EXPECT_EQ (value ("path_mode"), 0.0f);
    EXPECT_EQ (value ("fx_pitch"), 0.0f);
    EXPECT_EQ (value ("freeze_pitch"), 0.0f);
}

TEST_F (ParameterLayout, ChoiceTextsRoundTripThroughTheHost)
{
    auto& echoTime = param ("echo_time");
    // getText expects a normalised value, so index 5 is converted first; getValueForText also
    // returns a normalised one, which is converted back to reach index 8.
    EXPECT_EQ (echoTime.getText (echoTime.convertTo0to1 (5.0f), 64), "1/16.");
    EXPECT_EQ (echoTime.getText (echoTime.convertTo0to1 (9.0f), 64), "1/1.");
    EXPECT_FLOAT_EQ (echoTime.convertFrom0to1 (echoTime.getValueForText ("1/2.")), 8.0f);

    auto& interval = param ("echo_pitch_interval");
    EXPECT_EQ (interval.getText (interval.convertTo0to1 (5.0f), 64), "+5TH&OCT");
}
} // namespace
