/*
 * Compares the preset folders' fingerprint with the last scan's on a low-priority thread and
 * reports a difference on the message thread. check() hands over the expected value and wakes
 * run(); while a request is pending, further ones are dropped.
 */
#include "editor/pages/PresetFolderWatch.h"

#include "storage/PresetFolders.h"

PresetFolderWatch::PresetFolderWatch (std::function<void()> changed)
    : juce::Thread ("QUIRN preset folder watch"),
      fingerprint ([] { return morvel::presetFoldersFingerprint(); }),
      onChanged (std::move (changed))
{
}

PresetFolderWatch::~PresetFolderWatch()
{
    alive->store (false);
    signalThreadShouldExit();
    // run() waits without a timeout, so it needs this wake to see the exit signal.
    wake.signal();
    stopThread (4000);
}

void PresetFolderWatch::check (juce::uint64 lastScanFingerprint)
{
    if (requested.load())
        return;
    // Stored before requested, because run() reads it after seeing that flag.
    expected.store (lastScanFingerprint);
    requested.store (true);
    if (! isThreadRunning())
        startThread (juce::Thread::Priority::low);
    wake.signal();
}

void PresetFolderWatch::run()
{
    while (! threadShouldExit())
    {
        wake.wait (-1);
        if (threadShouldExit())
            return;
        if (! requested.load())
            continue;

        const bool changed = fingerprint && fingerprint() != expected.load();
        requested.store (false);
        if (changed)
            juce::MessageManager::callAsync ([flag = alive, callback = onChanged]
            {
                // This can run after the destructor, so it uses only its captured copies.
                if (flag->load() && callback)
                    callback();
            });
    }
}
