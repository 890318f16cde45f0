#include "editor/main/MorvelChassisControls.h"

MorvelChassisControls::MorvelChassisControls()
{
    setName ("MorvelChassisControls");
    setInterceptsMouseClicks (true, false);
}

MorvelChassisControls::~MorvelChassisControls() = default;

// No controls yet: every click reaches the page below.
bool MorvelChassisControls::hitTest (int, int)
{
    return false;
}

void MorvelChassisControls::paint (juce::Graphics&) {}

void MorvelChassisControls::timerCallback() {}
