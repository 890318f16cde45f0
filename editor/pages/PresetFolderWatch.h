#pragma once

#include <juce_core/juce_core.h>
#include <juce_events/juce_events.h>

#include <atomic>
#include <functional>

// The preset page's periodic look at the preset folders: the fingerprint (a listing of every
// preset file with its size and time) is taken on a thread of its own, so that while nothing
// changed the check costs the message thread nothing; a difference is reported back there.
class PresetFolderWatch : private juce::Thread
{
public:
    // onChanged runs on the message thread; it is never called once the watch is destroyed.
    explicit PresetFolderWatch (std::function<void()> onChanged);
    ~PresetFolderWatch() override;

    // Compares the folders with the fingerprint of the last scan; a check already under way
    // makes this one a no-op.
    void check (juce::uint64 lastScanFingerprint);

    // The fingerprint now (the function the check runs); replaceable for tests.
    std::function<juce::uint64()> fingerprint;

private:
    void run() override;

    std::function<void()> onChanged;
    juce::WaitableEvent wake;
    std::atomic<bool> requested { false };
    std::atomic<juce::uint64> expected { 0 };
    // Shared with the callbacks in flight, so one that arrives after destruction does nothing.
    std::shared_ptr<std::atomic<bool>> alive = std::make_shared<std::atomic<bool>> (true);

    JUCE_DECLARE_NON_COPYABLE (PresetFolderWatch)
};
