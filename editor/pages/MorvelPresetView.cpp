#include "editor/pages/MorvelPresetView.h"

MorvelPresetView::MorvelPresetView()
{
    setName ("MorvelPresetView");
}

MorvelPresetView::~MorvelPresetView() = default;

void MorvelPresetView::paint (juce::Graphics&) {}

void MorvelPresetView::timerCallback() {}

void MorvelPresetView::showCurrentPreset()
{
    repaint();
}
