#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace morvel::test
{
// Adapts one engine, at one set of settings, to the contract every engine keeps.
class EngineHarness
{
public:
    virtual ~EngineHarness() = default;

    virtual void prepare (double sampleRate, int maxBlock) = 0;
    virtual void reset() = 0;
    // Processes input into output (same size, 1 or 2 channels); in-place engines copy first.
    virtual void process (const juce::AudioBuffer<float>& input, juce::AudioBuffer<float>& output) = 0;
};

struct EngineCase
{
    std::string name;                                     // e.g. "grain_extreme" (letters, digits, _)
    std::function<std::unique_ptr<EngineHarness>()> make; // a fresh, unprepared engine
    bool decaysToSilence = true;                          // false for engines that add their own noise
    double recoverySeconds = 2.1;                         // how long ordinary input takes to wash hostile input out
};

std::vector<EngineCase>& engineCases();

// Registers a case at static-initialisation time: `static const bool r = registerEngineCase ({...});`
bool registerEngineCase (EngineCase c);
} // namespace morvel::test
