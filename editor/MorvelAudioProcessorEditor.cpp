#include "editor/MorvelAudioProcessorEditor.h"
#include "processor/MorvelAudioProcessor.h"

MorvelAudioProcessorEditor::MorvelAudioProcessorEditor (MorvelAudioProcessor& p)
    : juce::AudioProcessorEditor (p), processor (p)
{
    const auto scale = juce::jlimit (0.75f, 1.5f, processor.uiScale.load (std::memory_order_relaxed));
    setSize (juce::roundToInt (designWidth * scale), juce::roundToInt (designHeight * scale));
}

MorvelAudioProcessorEditor::~MorvelAudioProcessorEditor() = default;

void MorvelAudioProcessorEditor::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff15161a));
}
