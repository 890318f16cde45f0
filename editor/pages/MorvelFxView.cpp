#include "editor/pages/MorvelFxView.h"

#include "editor/toolkit/ViewToolkit.h"

MorvelFxView::MorvelFxView()
{
    setName ("MorvelFxView");
}

MorvelFxView::~MorvelFxView()
{
    morvel::releaseHeldGesture (heldParameter);
}

void MorvelFxView::paint (juce::Graphics&) {}

void MorvelFxView::timerCallback() {}
