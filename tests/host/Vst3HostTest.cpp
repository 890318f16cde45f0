#include "tests/support/ParameterTable.h"

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <cmath>
#include <memory>

// Loads the built QUIRN.vst3 through JUCE's own VST3 hosting, as a host would.
namespace
{
juce::File bundle()
{
    // QUIRN.vst3/Contents/x86_64-linux/QUIRN.so
    return juce::File (QUIRN_VST3_FILE).getParentDirectory().getParentDirectory().getParentDirectory();
}

class HostedQuirn : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (bundle().isDirectory()) << bundle().getFullPathName();
        format.findAllTypesForFile (types, bundle().getFullPathName());
        ASSERT_EQ (types.size(), 1);
        juce::String error;
        instance = format.createInstanceFromDescription (*types[0], 48000.0, 512, error);
        ASSERT_NE (instance, nullptr) << error;
    }

    void TearDown() override
    {
        if (instance != nullptr)
            instance->releaseResources();
        instance.reset();
    }

    juce::AudioProcessorParameter& param (int index) { return *instance->getParameters()[index]; }

    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> types;
    std::unique_ptr<juce::AudioPluginInstance> instance;
};

TEST_F (HostedQuirn, DescribesItselfAsAStereoEffect)
{
    const auto& d = *types[0];
    EXPECT_EQ (d.name, "QUIRN");
    EXPECT_EQ (d.manufacturerName, "Wexmoor");
    EXPECT_EQ (d.version, "1.2.0");
    EXPECT_TRUE (d.category.contains ("Fx")) << d.category;
    EXPECT_FALSE (d.isInstrument);
    EXPECT_EQ (d.numInputChannels, 2);
    EXPECT_EQ (d.numOutputChannels, 2);
    EXPECT_EQ (instance->getName(), "QUIRN");
    EXPECT_FALSE (instance->acceptsMidi());
}

TEST_F (HostedQuirn, OffersStereoOrMonoInWithStereoOut)
{
    EXPECT_EQ (instance->getBusCount (true), 1);
    EXPECT_EQ (instance->getBusCount (false), 1);
    EXPECT_EQ (instance->getMainBusNumInputChannels(), 2);
    EXPECT_EQ (instance->getMainBusNumOutputChannels(), 2);

    using Set = juce::AudioChannelSet;
    struct Case { Set in, out; bool accepted; };
    for (const auto& c : { Case { Set::mono(), Set::stereo(), true }, Case { Set::stereo(), Set::mono(), false },
                           Case { Set::stereo(), Set::stereo(), true } })
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (c.in);
        layout.outputBuses.add (c.out);
        EXPECT_EQ (instance->checkBusesLayoutSupported (layout), c.accepted) << c.in.getDescription();
    }
}

TEST_F (HostedQuirn, ShowsThe99ParametersInHostOrder)
{
    const auto& table = morvel::test::parameterTable;
    const auto& params = instance->getParameters();
    // JUCE's VST3 wrapper adds the host's bypass switch after the processor's own parameters.
    ASSERT_EQ (params.size(), (int) table.size() + 1);
    EXPECT_EQ (params.getLast()->getName (64), "Bypass");

    for (size_t i = 0; i < table.size(); ++i)
    {
        const auto& row = table[i];
        SCOPED_TRACE (juce::String ((int) i) + " " + row.id);
        auto& p = *params[(int) i];
        EXPECT_EQ (p.getName (256), juce::String (row.name));
        EXPECT_TRUE (p.isAutomatable());
        EXPECT_NEAR (p.getDefaultValue(), morvel::test::normalisedDefault (row), 1.0e-6f);
        EXPECT_NEAR (p.getValue(), morvel::test::normalisedDefault (row), 1.0e-6f);

        if (row.kind == morvel::test::Kind::Choice)
        {
            const auto& choices = morvel::test::choiceLists.at (row.list);
            for (size_t k = 0; k < choices.size(); ++k)
                EXPECT_EQ (p.getText ((float) k / (float) (choices.size() - 1), 64), juce::String (choices[k]));
        }
    }
}

TEST_F (HostedQuirn, PassesAudioDelayedByItsReportedLatency)
{
    constexpr int blockSize = 512;
    instance->setRateAndBufferSizeDetails (48000.0, blockSize);
    instance->prepareToPlay (48000.0, blockSize);
    // The plug-in announces its latency from its own message thread once it is active; the
    // host hears of it when its message loop runs.
    for (int wait = 0; wait < 200 && instance->getLatencySamples() == 0; ++wait)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
    const int latency = instance->getLatencySamples();
    EXPECT_EQ (latency, 240); // 5 ms at 48 kHz

    auto input = [] (int64_t i, int ch) {
        return 0.5f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * (ch == 0 ? 441.0 : 873.0) * (double) i / 48000.0);
    };

    juce::AudioBuffer<float> block (2, blockSize);
    juce::MidiBuffer midi;
    double maxError = 0.0;
    double outputEnergy = 0.0;
    const int blocks = 3 * 48000 / blockSize; // three seconds
    for (int b = 0; b < blocks; ++b)
    {
        const int64_t t = (int64_t) b * blockSize;
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < blockSize; ++i)
                block.setSample (ch, i, input (t + i, ch));
        instance->processBlock (block, midi);

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < blockSize; ++i)
            {
                const float out = block.getSample (ch, i);
                ASSERT_TRUE (std::isfinite (out));
                const int64_t source = t + i - latency;
                maxError = std::max (maxError, (double) std::abs (out - (source < 0 ? 0.0f : input (source, ch))));
                outputEnergy += (double) out * out;
            }
    }
    EXPECT_LT (maxError, 1.0e-6);
    EXPECT_GT (outputEnergy, 1000.0);
}

TEST_F (HostedQuirn, RoundTripsItsState)
{
    struct Change { int index; float saved; float later; };
    // Grain Mix, Echo Time (a choice), Loop Autoplay (a bool), FX Pitch (whole semitones).
    const Change changes[] { { 4, 0.2f, 0.9f }, { 8, 1.0f / 9.0f, 1.0f }, { 91, 0.0f, 1.0f }, { 88, 17.0f / 24.0f, 0.5f } };

    for (const auto& c : changes)
        param (c.index).setValueNotifyingHost (c.saved);

    juce::MemoryBlock state;
    instance->getStateInformation (state);
    ASSERT_GT (state.getSize(), 100u);

    for (const auto& c : changes)
        param (c.index).setValueNotifyingHost (c.later);
    for (const auto& c : changes)
        EXPECT_NEAR (param (c.index).getValue(), c.later, 1.0e-6f) << c.index;

    instance->setStateInformation (state.getData(), (int) state.getSize());
    for (const auto& c : changes)
        EXPECT_NEAR (param (c.index).getValue(), c.saved, 1.0e-6f) << c.index;
}
} // namespace
