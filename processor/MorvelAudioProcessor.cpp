#include "processor/MorvelAudioProcessor.h"
#include "editor/MorvelAudioProcessorEditor.h"

#include <limits>

MorvelAudioProcessor::MorvelAudioProcessor()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      parameters (*this, nullptr, "PARAMETERS", morvel::createParameterLayout())
{
}

MorvelAudioProcessor::~MorvelAudioProcessor() = default;

void MorvelAudioProcessor::prepareToPlay (double, int) {}

void MorvelAudioProcessor::releaseResources() {}

// Pass-through until the processing core lands.
void MorvelAudioProcessor::processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) {}

double MorvelAudioProcessor::getTailLengthSeconds() const
{
    return std::numeric_limits<double>::infinity();
}

juce::AudioProcessorEditor* MorvelAudioProcessor::createEditor()
{
    return new MorvelAudioProcessorEditor (*this);
}

void MorvelAudioProcessor::getStateInformation (juce::MemoryBlock&) {}

void MorvelAudioProcessor::setStateInformation (const void*, int) {}

bool MorvelAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    if (layouts.getMainOutputChannelSet() != juce::AudioChannelSet::stereo())
        return false;

    const auto in = layouts.getMainInputChannelSet();
    return in == juce::AudioChannelSet::stereo() || in == juce::AudioChannelSet::mono();
}

void MorvelAudioProcessor::handleAsyncUpdate() {}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new MorvelAudioProcessor();
}
