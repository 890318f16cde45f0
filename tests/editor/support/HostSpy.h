#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <map>
#include <mutex>

namespace morvel::test
{
// Watches a processor the way a host does: counts change gestures and writes per parameter
// and records every write made outside a gesture of that parameter. The autoplay follow's
// write of loop_playing is the one write allowed without a gesture; a test that loads a
// preset or a state (which writes many parameters without gestures) opens an allowance.
class HostSpy : public juce::AudioProcessorListener
{
public:
    explicit HostSpy (juce::AudioProcessor& processor);
    ~HostSpy() override;

    int gestureBegins (const juce::String& id) const;
    int gestureEnds (const juce::String& id) const;
    int writes (const juce::String& id) const;
    float lastValue (const juce::String& id) const; // normalised; -1 before any write
    bool isGestureOpen (const juce::String& id) const;

    // Ids written outside a gesture (one entry per write, in order), and ids whose gesture
    // is still open.
    juce::StringArray writesOutsideGesture() const;
    juce::StringArray openGestures() const;

    void reset();

    // Writes without a gesture are expected while one of these lives.
    class Allowance
    {
    public:
        explicit Allowance (HostSpy& s) : spy (s) { spy.setAllowed (+1); }
        ~Allowance() { spy.setAllowed (-1); }
        Allowance (const Allowance&) = delete;
        Allowance& operator= (const Allowance&) = delete;

    private:
        HostSpy& spy;
    };

    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float newValue) override;
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override;
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override;

private:
    struct Counts
    {
        int begins = 0, ends = 0, writes = 0;
        float lastValue = -1.0f;
    };

    juce::String idOf (int index) const;
    Counts countsOf (const juce::String& id) const;
    void setAllowed (int delta);

    juce::AudioProcessor& processor;
    mutable std::mutex lock;
    std::map<juce::String, Counts> counts;
    juce::StringArray outside;
    int allowed = 0;
};
// Counts the processor's notifications that its non-parameter state changed (the effect order,
// the region, the envelope: what the host reads from the saved state, not a parameter).
struct HostNotifications : juce::AudioProcessorListener
{
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& d) override
    {
        if (d.nonParameterStateChanged)
            ++count;
    }
    int count = 0;
};
} // namespace morvel::test
