#include "editor/pages/MorvelFxScopes.h"

MorvelFxScopes::MorvelFxScopes()
{
    setName ("MorvelFxScopes");
    setInterceptsMouseClicks (false, false);
}

MorvelFxScopes::~MorvelFxScopes() = default;

void MorvelFxScopes::paint (juce::Graphics&) {}

void MorvelFxScopes::timerCallback() {}
