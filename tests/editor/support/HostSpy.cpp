/*
 * Turns a processor's listener callbacks into counts of writes and gestures for each parameter ID.
 * Callbacks come on whichever thread changes a parameter, so one mutex guards the counts, the
 * outside writes and the allowance. Queries return copies, which stay valid while further
 * callbacks arrive.
 */
#include "tests/editor/support/HostSpy.h"

namespace morvel::test
{
HostSpy::HostSpy (juce::AudioProcessor& p) : processor (p)
{
    processor.addListener (this);
}

HostSpy::~HostSpy()
{
    processor.removeListener (this);
}

juce::String HostSpy::idOf (int index) const
{
    const auto& params = processor.getParameters();
    // A parameter without an ID is still counted, under its index, such as "#7".
    if (auto* p = dynamic_cast<juce::AudioProcessorParameterWithID*> (params[index]))
        return p->paramID;
    return "#" + juce::String (index);
}

void HostSpy::setAllowed (int delta)
{
    const std::lock_guard<std::mutex> guard (lock);
    allowed += delta;
}

void HostSpy::audioProcessorParameterChanged (juce::AudioProcessor*, int index, float newValue)
{
    const auto id = idOf (index);
    const std::lock_guard<std::mutex> guard (lock);
    auto& c = counts[id];
    ++c.writes;
    c.lastValue = newValue;
    // Equal counts, 0 and 0 or 3 and 3, mean that no gesture is open at this moment.
    if (c.begins == c.ends && allowed == 0 && id != "loop_playing")
        outside.add (id);
}

void HostSpy::audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index)
{
    const auto id = idOf (index);
    const std::lock_guard<std::mutex> guard (lock);
    ++counts[id].begins;
}

void HostSpy::audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index)
{
    const auto id = idOf (index);
    const std::lock_guard<std::mutex> guard (lock);
    ++counts[id].ends;
}

HostSpy::Counts HostSpy::countsOf (const juce::String& id) const
{
    const std::lock_guard<std::mutex> guard (lock);
    // find leaves the map as it is, where operator[] would add an entry for an unknown ID.
    const auto it = counts.find (id);
    return it != counts.end() ? it->second : Counts {};
}

int HostSpy::gestureBegins (const juce::String& id) const { return countsOf (id).begins; }
int HostSpy::gestureEnds (const juce::String& id) const { return countsOf (id).ends; }
int HostSpy::writes (const juce::String& id) const { return countsOf (id).writes; }
float HostSpy::lastValue (const juce::String& id) const { return countsOf (id).lastValue; }

bool HostSpy::isGestureOpen (const juce::String& id) const
{
    return gestureBegins (id) > gestureEnds (id);
}

juce::StringArray HostSpy::writesOutsideGesture() const
{
    const std::lock_guard<std::mutex> guard (lock);
    return outside;
}

juce::StringArray HostSpy::openGestures() const
{
    const std::lock_guard<std::mutex> guard (lock);
    juce::StringArray open;
    // An end without a begin makes the counts differ too, so that ID is listed as well.
    for (const auto& [id, c] : counts)
        if (c.begins != c.ends)
            open.add (id);
    return open;
}

void HostSpy::reset()
{
    // allowed is kept, because a living Allowance still takes its own share back later.
    const std::lock_guard<std::mutex> guard (lock);
    counts.clear();
    outside.clear();
}
} // namespace morvel::test
