#include "editor/main/MorvelView.h"

MorvelView::MorvelView()
{
    setName ("MorvelView");
}

MorvelView::~MorvelView() = default;

void MorvelView::paint (juce::Graphics&) {}

void MorvelView::timerCallback()
{
    if (! isVisible())
        stopTimer();
}
