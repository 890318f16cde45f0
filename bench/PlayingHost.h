#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace morvel::bench
{
// A host transport that plays in 4/4 at bpm from ppq, which the caller advances block by block.
class PlayingHost : public juce::AudioPlayHead
{
public:
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo p;
        p.setBpm (bpm);
        p.setPpqPosition (ppq);
        p.setIsPlaying (true);
        p.setTimeSignature (juce::AudioPlayHead::TimeSignature {});
        return p;
    }

    double bpm = 120.0;
    double ppq = 0.0;
};
} // namespace morvel::bench
