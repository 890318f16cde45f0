/*
 * Checks that the folder watch calls back on the message thread when the fingerprint differs from
 * the one passed in, and that a destroyed watch no longer calls. The fingerprint function is
 * replaced, so no real folder is involved.
 */
#include "editor/pages/PresetFolderWatch.h"
#include "tests/editor/support/EditorFixture.h"

#include <gtest/gtest.h>

namespace
{
using morvel::test::pumpMessages;
using morvel::test::pumpUntil;

TEST (PresetFolderWatch, ReportsOnlyAChangedFingerprintAndOnTheMessageThread)
{
    std::atomic<juce::uint64> onDisk { 42 };
    int calls = 0;
    bool onMessageThread = false;
    PresetFolderWatch watch ([&]
    {
        ++calls;
        onMessageThread = juce::MessageManager::getInstance()->isThisTheMessageThread();
    });
    watch.fingerprint = [&] { return onDisk.load(); };

    watch.check (42);
    pumpMessages (100);
    EXPECT_EQ (calls, 0);

    onDisk = 43;
    watch.check (42);
    ASSERT_TRUE (pumpUntil ([&] { return calls == 1; }));
    EXPECT_TRUE (onMessageThread);
    // Keeps pumping after the first report so that a second one would be counted.
    pumpMessages (50);
    EXPECT_EQ (calls, 1);
}

TEST (PresetFolderWatch, AReportStillQueuedWhenTheWatchGoesIsDropped)
{
    int calls = 0;
    {
        // Declared before the watch so that it outlives it, as the fingerprint function signals
        // it.
        juce::WaitableEvent taken;
        PresetFolderWatch watch ([&] { ++calls; });
        watch.fingerprint = [&]
        {
            taken.signal();
            return juce::uint64 { 7 };
        };
        watch.check (1);
        ASSERT_TRUE (taken.wait (2000));
        juce::Thread::sleep (20); // the report is posted, not yet delivered
    }
    pumpMessages (100);
    EXPECT_EQ (calls, 0);
}
} // namespace
