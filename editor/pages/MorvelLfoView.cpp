#include "editor/pages/MorvelLfoView.h"

MorvelLfoView::MorvelLfoView()
{
    setName ("MorvelLfoView");
    setInterceptsMouseClicks (true, false);
}

MorvelLfoView::~MorvelLfoView() = default;

void MorvelLfoView::paint (juce::Graphics&) {}

void MorvelLfoView::timerCallback() {}
