/*
 * Pins down how the platform layer finds data folders, hands targets to the desktop and moves
 * files to the trash, by running it on real files inside a temporary folder. The fixture makes
 * that folder before each of its tests and removes it afterwards, while scoped environment
 * variables point the functions under test into it. The variable therefore has to be set before
 * the call it is meant to steer. The checks on plain environment reads and audio device types need
 * no folder.
 */
#include "platform/Platform.h"
#include "tests/support/ScopedEnv.h"

#include <gtest/gtest.h>
#include <juce_audio_devices/juce_audio_devices.h>

#include <cstdlib>

using namespace morvel::platform;
using morvel::test::ScopedEnv;

namespace
{
class PlatformFolders : public testing::Test
{
protected:
    void SetUp() override
    {
        // createTempFile picks an unused name without creating anything, so the folder is made in
        // a second step. A fatal failure here keeps the test body from running.
        root = juce::File::createTempFile ("quirn-platform");
        ASSERT_TRUE (root.createDirectory());
    }
    void TearDown() override { root.deleteRecursively(); }

    juce::File root;
};
} // namespace

TEST_F (PlatformFolders, UserDataFollowsAbsoluteXdgDataHomeOnly)
{
    // HOME is replaced too because the fallback is built from it: with root as the home folder,
    // the default has to come out as root/.local/share.
    ScopedEnv home ("HOME", root.getFullPathName().toRawUTF8());
    {
        ScopedEnv xdg ("XDG_DATA_HOME", root.getChildFile ("data").getFullPathName().toRawUTF8());
        EXPECT_EQ (userApplicationDataFolder(), root.getChildFile ("data"));
    }
    {
        // A relative value is treated like an unset one instead of being resolved against the
        // working directory, so this block and the next expect the same folder.
        ScopedEnv xdg ("XDG_DATA_HOME", "relative/data");
        EXPECT_EQ (userApplicationDataFolder(), root.getChildFile (".local/share"));
    }
    {
        ScopedEnv xdg ("XDG_DATA_HOME", nullptr);
        EXPECT_EQ (userApplicationDataFolder(), root.getChildFile (".local/share"));
    }
}

TEST_F (PlatformFolders, CommonDataIsFirstExistingXdgDataDir)
{
    const auto second = root.getChildFile ("b");
    ASSERT_TRUE (second.createDirectory());
    // The entries are tried in order: the first is absolute but does not exist, the second is
    // relative, and the third is the first one that qualifies.
    const auto list = root.getChildFile ("missing").getFullPathName() + ":relative:" + second.getFullPathName();
    {
        ScopedEnv dirs ("XDG_DATA_DIRS", list.toRawUTF8());
        EXPECT_EQ (commonApplicationDataFolder(), second);
    }
    {
        // A list that is set but holds no existing folder gives an empty File; the system defaults
        // do not step in.
        ScopedEnv dirs ("XDG_DATA_DIRS", root.getChildFile ("missing").getFullPathName().toRawUTF8());
        EXPECT_EQ (commonApplicationDataFolder(), juce::File());
    }
    {
        ScopedEnv dirs ("XDG_DATA_DIRS", nullptr);
        const auto found = commonApplicationDataFolder();
        // Without the variable the two standard folders are the candidates. Which of them exists
        // depends on the machine, so either is accepted.
        EXPECT_TRUE (found == juce::File ("/usr/local/share") || found == juce::File ("/usr/share"));
    }
}

TEST (PlatformEnvironment, UnsetVariableIsEmpty)
{
    ScopedEnv a ("MORVEL_TEST_VALUE", "x y");
    EXPECT_EQ (getEnvironmentVariable ("MORVEL_TEST_VALUE"), "x y");
    ScopedEnv b ("MORVEL_TEST_VALUE", nullptr);
    EXPECT_TRUE (getEnvironmentVariable ("MORVEL_TEST_VALUE").isEmpty());
    // A null name is allowed and reads as an empty string, just like a variable that is not set.
    EXPECT_TRUE (getEnvironmentVariable (nullptr).isEmpty());
}

TEST_F (PlatformFolders, OpenInDesktopPassesOnlyFoldersAndHttpsUrls)
{
    // A stand-in handler on PATH records what it was given, one argument per line.
    const auto bin = root.getChildFile ("bin");
    ASSERT_TRUE (bin.createDirectory());
    const auto log = root.getChildFile ("opened.txt");
    const auto handler = bin.getChildFile ("xdg-open");
    // The script appends, because each accepted target starts it anew and overwriting would keep
    // just the last one. The explicit "\n" matters: JUCE writes "\r\n" by default, and a carriage
    // return after /bin/sh would keep the script from starting.
    ASSERT_TRUE (handler.replaceWithText ("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> '"
                                          + log.getFullPathName() + "'; done\n",
                                          false, false, "\n"));
    ASSERT_TRUE (handler.setExecutePermission (true));
    // Putting bin first makes the lookup find this xdg-open before an installed one. The rest of
    // PATH stays, so that touch could be found if a shell did expand the URL.
    const auto path = bin.getFullPathName() + ":" + getEnvironmentVariable ("PATH");
    ScopedEnv pathEnv ("PATH", path.toRawUTF8());

    const auto file = root.getChildFile ("plain.txt");
    ASSERT_TRUE (file.replaceWithText ("x"));

    // Were the URL handed to a shell, this file would appear.
    const auto injected = root.getChildFile ("x").getFullPathName();
    struct Case { juce::String target; bool accepted; };
    // The first URL carries two command substitutions and writes ${IFS} where a space would stand,
    // since a literal space gets a URL refused, as the "exa mple" case shows. The refused targets
    // cover other schemes, an https URL without a host, an existing path that is no folder, a
    // relative path, an option and an empty string.
    const Case cases[] = {
        { "https://example.com/download?a=1&b=$(touch${IFS}" + injected + ");`touch${IFS}" + injected + "`", true },
        { root.getFullPathName(), true },
        { "http://example.com/", false },
        { "file:///etc/passwd", false },
        { "https://", false },
        { "https://exa mple.com", false },
        { file.getFullPathName(), false },
        { "relative/folder", false },
        { "--help", false },
        { "", false },
    };
    // Collects the accepted targets, which serve both as the number of lines to wait for and as
    // the content to compare.
    juce::StringArray expected;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.target);
        EXPECT_EQ (openInDesktop (c.target), c.accepted);
        if (c.accepted)
            expected.add (c.target);
    }

    // The handler runs asynchronously; wait for it to record both arguments.
    for (int i = 0; i < 200 && juce::StringArray::fromLines (log.loadFileAsString().trimEnd()).size() < expected.size(); ++i)
        juce::Thread::sleep (10);
    // The wait gives up after 200 sleeps of 10 ms, about 2 s, so a handler that never ran shows up
    // here as a missing line. Both lists are sorted because the two handler processes may finish
    // in either order.
    auto seen = juce::StringArray::fromLines (log.loadFileAsString().trimEnd());
    seen.sort (false);
    expected.sort (false);
    EXPECT_EQ (seen, expected);
    EXPECT_FALSE (root.getChildFile ("x").exists()) << "an argument reached a shell";
}

TEST_F (PlatformFolders, MoveToTrashWritesFreedesktopLayout)
{
    // The trash lies below the user data folder, so this setting also keeps the test out of the
    // real trash.
    ScopedEnv xdg ("XDG_DATA_HOME", root.getChildFile ("data").getFullPathName().toRawUTF8());
    const auto folder = root.getChildFile ("presets");
    ASSERT_TRUE (folder.createDirectory());

    // The space and the percent sign are there for the info file, where both have to be escaped;
    // the trashed file keeps its name unchanged.
    const auto first = folder.getChildFile ("My Preset %1.quirnpreset");
    ASSERT_TRUE (first.replaceWithText ("one"));
    ASSERT_TRUE (moveToTrash (first));
    EXPECT_FALSE (first.exists());

    const auto trash = root.getChildFile ("data/Trash");
    EXPECT_EQ (trash, trashFolder());
    const auto trashed = trash.getChildFile ("files/My Preset %1.quirnpreset");
    EXPECT_EQ (trashed.loadFileAsString(), "one");
    const auto info = trash.getChildFile ("info/My Preset %1.quirnpreset.trashinfo").loadFileAsString();
    const auto lines = juce::StringArray::fromLines (info.trimEnd());
    ASSERT_EQ (lines.size(), 3);
    EXPECT_EQ (lines[0], "[Trash Info]");
    // The path is percent-encoded with its slashes left alone: "My Preset %1" becomes
    // "My%20Preset%20%251", the percent sign itself turning into %25.
    EXPECT_EQ (lines[1], "Path=" + folder.getFullPathName().replace ("%", "%25") + "/My%20Preset%20%251.quirnpreset");
    EXPECT_TRUE (lines[2].startsWith ("DeletionDate="));
    // Comparing lengths checks the shape of the time stamp, 13 characters of key and 19 of local
    // date and time, without depending on the clock.
    EXPECT_EQ (lines[2].length(), juce::String ("DeletionDate=2026-01-01T00:00:00").length());

    // A second file of the same name gets a name of its own.
    ASSERT_TRUE (first.replaceWithText ("two"));
    ASSERT_TRUE (moveToTrash (first));
    // The number goes after the whole file name, extension included, and the info file takes the
    // same numbered name, so the two remain a pair.
    EXPECT_EQ (trash.getChildFile ("files/My Preset %1.quirnpreset.2").loadFileAsString(), "two");
    EXPECT_TRUE (trash.getChildFile ("info/My Preset %1.quirnpreset.2.trashinfo").existsAsFile());

    // Folders go too.
    const auto sub = folder.getChildFile ("Bank");
    // create() also makes the missing parent folder, so Bank exists from here on with one file in
    // it.
    ASSERT_TRUE (sub.getChildFile ("a.quirnpreset").create());
    ASSERT_TRUE (moveToTrash (sub));
    EXPECT_TRUE (trash.getChildFile ("files/Bank/a.quirnpreset").existsAsFile());
}

TEST_F (PlatformFolders, MoveToTrashFailsForMissingFile)
{
    ScopedEnv xdg ("XDG_DATA_HOME", root.getChildFile ("data").getFullPathName().toRawUTF8());
    EXPECT_FALSE (moveToTrash (root.getChildFile ("nothing-here")));
    // A failed move must not leave an info file behind that describes nothing in the trash.
    EXPECT_FALSE (root.getChildFile ("data/Trash/info/nothing-here.trashinfo").exists());
}

// The standalone program plays through ALSA or JACK (JACK is loaded when it is installed).
TEST (PlatformAudio, TheStandaloneCanChooseAlsaOrJack)
{
    juce::AudioDeviceManager devices;
    juce::OwnedArray<juce::AudioIODeviceType> types;
    // This fills the list with device types and opens no device, so the names can be checked
    // without sound hardware.
    devices.createAudioDeviceTypes (types);
    juce::StringArray names;
    for (const auto* type : types)
        names.add (type->getTypeName());
    EXPECT_TRUE (names.contains ("ALSA")) << names.joinIntoString (", ").toStdString();
    EXPECT_TRUE (names.contains ("JACK")) << names.joinIntoString (", ").toStdString();
}
