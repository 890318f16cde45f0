/*
 * Tests how favourites pass between favorites.txt, which holds one preset key per line, and the
 * processor's flags, which are indexed by position in the preset list. Each test starts from the
 * presets written in SetUp, changes the file or a flag, and checks the other side. Where the
 * position itself matters, the flags are read directly under favouritesLock.
 */
#include "storage/Favourites.h"
#include "tests/storage/PresetLibraryFixture.h"

using namespace morvel;

namespace
{
class Favourites : public morvel::test::PresetLibraryFixture
{
protected:
    void SetUp() override
    {
        PresetLibraryFixture::SetUp();
        for (const auto* key : { "A", "B", "C" })
            writePreset (factory().getChildFile (juce::String (key) + ".quirnpreset"), key);
        // The second C gives two list entries the same key, which a file of keys cannot tell
        // apart.
        writePreset (user().getChildFile ("C.quirnpreset"), "C");
    }

    juce::File file() const { return presetRoot.getChildFile ("favorites.txt"); }
};
} // namespace

TEST_F (Favourites, FileFormatAndLoading)
{
    // Mixed line endings, an empty line, a repeated key and a key without a preset must not
    // disturb the lines around them.
    writeText (file(), "B\r\nB\n\nC \nmissing\nA\r\n");
    const auto p = makeProcessor();
    EXPECT_EQ (favouriteKeys (*p), juce::StringArray ("A", "B")); // "C " keeps its space

    p->loadFavourites();
    EXPECT_EQ (favouriteKeys (*p), juce::StringArray ("A", "B"));

    // Removing a key by hand does not clear a bit already set.
    writeText (file(), "A");
    p->loadFavourites();
    EXPECT_EQ (favouriteKeys (*p), juce::StringArray ("A", "B"));
}

TEST_F (Favourites, ToggleWritesKeysAndSkipsNeedlessWrites)
{
    const auto p = makeProcessor();
    EXPECT_FALSE (file().exists());

    p->toggleFavourite (p->findPresetByKey ("A"), true);
    EXPECT_EQ (file().loadFileAsString(), "A");
    p->toggleFavourite (p->findPresetByKey ("B"), true);
    EXPECT_EQ (file().loadFileAsString(), "A\r\nB");

    const juce::Time earlier (2020, 0, 1, 12, 0, 0, 0);
    // Backdating the file makes a rewrite show even when it would put back the same text.
    ASSERT_TRUE (file().setLastModificationTime (earlier));
    p->toggleFavourite (p->findPresetByKey ("A"), true); // already listed: no rewrite
    EXPECT_EQ (file().getLastModificationTime(), earlier);

    writeText (file(), "A\r\nB\r\nA");
    p->toggleFavourite (p->findPresetByKey ("A"), false); // both lines go
    EXPECT_EQ (file().loadFileAsString(), "B");
    p->toggleFavourite (p->findPresetByKey ("B"), false);
    EXPECT_TRUE (file().existsAsFile());
    EXPECT_EQ (file().getSize(), 0);
    EXPECT_TRUE (favouriteKeys (*p).isEmpty());
}

TEST_F (Favourites, ASharedKeyMarksTheFirstEntryInListOrder)
{
    writeText (file(), "C");
    const auto p = makeProcessor();
    const auto keys = keysInOrder (*p);
    ASSERT_EQ (keys, juce::StringArray ("A", "B", "C", "C"));
    const juce::SpinLock::ScopedLockType lock (p->favouritesLock);
    EXPECT_TRUE (p->favourites[2]);
    EXPECT_FALSE (p->favourites[3]);
}

TEST_F (Favourites, BitsBeyondTheListChangeOnlyTheBitAndAreClearedBySorting)
{
    const auto p = makeProcessor();
    // With this fixture's four presets this is index 6, so the list must grow to seven entries, by
    // the three saves below, before a preset sits there.
    const int beyond = (int) p->presets.size() + 2;
    p->toggleFavourite (beyond, true);
    EXPECT_FALSE (file().exists());
    {
        // The inner scope releases the lock before sortPresets runs, as juce::SpinLock is not
        // re-entrant.
        const juce::SpinLock::ScopedLockType lock (p->favouritesLock);
        EXPECT_TRUE (p->favourites[beyond]);
    }

    p->sortPresets();
    {
        const juce::SpinLock::ScopedLockType lock (p->favouritesLock);
        EXPECT_FALSE (p->favourites[beyond]);
    }

    // A later preset at that index does not inherit a favourite.
    for (int i = 0; i < 3; ++i)
        ASSERT_GE (p->saveUserPreset ("Z" + juce::String (i), 0, 0, {}, {}), 0);
    EXPECT_TRUE (favouriteKeys (*p).isEmpty());

    p->toggleFavourite (-1, true);
    EXPECT_TRUE (favouriteKeys (*p).isEmpty());
}

TEST_F (Favourites, KeysWithALineBreakAreNotWritten)
{
    // The first list holds keys to add, the second keys to remove.
    saveFavourites ({ "two\nlines", "fine" }, {});
    EXPECT_EQ (file().loadFileAsString(), "fine");
    saveFavourites ({ "new" }, { "fine" });
    EXPECT_EQ (file().loadFileAsString(), "new");
    saveFavourites ({ "both" }, { "both" }); // removal runs first
    EXPECT_EQ (file().loadFileAsString(), "new\r\nboth");
}
