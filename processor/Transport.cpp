/*
 * Turns the host's play head into a TransportState, checking each optional value on its own so
 * that a missing one leaves the others usable.
 */
#include "processor/Transport.h"

TransportState TransportState::fromPlayHead (const juce::AudioPlayHead* playHead)
{
    TransportState t;
    if (playHead == nullptr)
        return t;

    const auto position = playHead->getPosition();
    if (! position.hasValue())
        return t;

    if (const auto bpm = position->getBpm(); bpm.hasValue() && *bpm > 0.0)
    {
        t.bpm = *bpm;
        t.bpmValid = true;
    }

    if (const auto ppq = position->getPpqPosition(); ppq.hasValue())
    {
        t.ppq = *ppq;
        t.ppqValid = true;
    }

    // Counted in quarter notes: 6/8 gives 3, and the 4.0 keeps 7/8 at 3.5.
    if (const auto sig = position->getTimeSignature(); sig.hasValue() && sig->numerator > 0 && sig->denominator > 0)
        t.beatsPerBar = sig->numerator * 4.0 / sig->denominator;

    t.isPlaying = position->getIsPlaying();
    return t;
}
