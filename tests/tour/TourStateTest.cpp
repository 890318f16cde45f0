/*
 * Checks when the tour is offered and how the answer is stored. Two things can hold the offer
 * back, a state file on disk and a flag shared by the whole process, so the fixture gives each
 * test its own temporary folder and clears the flag before and after it. Tests then write or block
 * the file and ask shouldOfferTour() again.
 */
#include "tour/TourState.h"
#include "storage/DataFolder.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

namespace
{
using namespace morvel::tour;

class TourState : public testing::Test
{
protected:
    void SetUp() override
    {
        folder = morvel::test::uniqueTempFolder ("quirn-tour-");
        stateFile = folder.getChildFile ("Wexmoor").getChildFile ("QUIRN").getChildFile ("tour.txt");
        tourSkippedThisSession = false;
    }

    void TearDown() override
    {
        // The flag outlives the fixture, so a skip left set here would suppress the offer in later
        // tests of the same process.
        tourSkippedThisSession = false;
        folder.deleteRecursively (false);
    }

    static juce::MemoryBlock bytesOf (const juce::File& f)
    {
        juce::MemoryBlock bytes;
        f.loadFileAsData (bytes);
        return bytes;
    }

    juce::File folder, stateFile;
};

TEST_F (TourState, OnlyAFileNamedTourTxtSuppressesTheOffer)
{
    struct Case { const char* name; std::function<void (const juce::File&)> make; bool offered; };
    const Case cases[] {
        { "no file", [] (const juce::File&) {}, true },
        { "empty file", [] (const juce::File& f) { f.create(); }, false },
        { "\"done\"", [] (const juce::File& f) { writeTourState (f, "done"); }, false },
        { "\"never\"", [] (const juce::File& f) { writeTourState (f, "never"); }, false },
        { "any other text", [] (const juce::File& f) { f.replaceWithText ("maybe later"); }, false },
        { "a folder named tour.txt", [] (const juce::File& f) { f.createDirectory(); }, true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Removes what the previous case made, as a leftover file would decide the next result.
        // The parent folder is then recreated, so the cases differ in the last path element alone.
        folder.deleteRecursively (false);
        ASSERT_TRUE (stateFile.getParentDirectory().createDirectory());
        c.make (stateFile);
        EXPECT_EQ (shouldOfferTour (stateFile), c.offered);
    }
    EXPECT_TRUE (shouldOfferTour (juce::File())) << "an empty path is no file";
}

TEST_F (TourState, ASkipLastsForTheProcess)
{
    ASSERT_TRUE (shouldOfferTour (stateFile));
    tourSkippedThisSession.exchange (true);
    EXPECT_FALSE (shouldOfferTour (stateFile));
    EXPECT_FALSE (shouldOfferTour()) << "every editor of the process sees the skip";
    EXPECT_FALSE (stateFile.exists()) << "a skip writes nothing";
}

TEST_F (TourState, WritesTheTextWithCrLfLineEndsCreatingTheFolder)
{
    struct Case { const char* text; std::string stored; };
    const Case cases[] {
        { "done", "done" },
        { "never", "never" },
        { "a\nb", "a\r\nb" },
        { "a\r\nb\n", "a\r\nb\r\n" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        // With the whole tree gone, the write has to create both folder levels above the file
        // again.
        folder.deleteRecursively (false);
        writeTourState (stateFile, c.text);
        ASSERT_TRUE (stateFile.existsAsFile());
        const auto bytes = bytesOf (stateFile);
        EXPECT_EQ (bytes.toString().toStdString(), c.stored);
        // The size is compared too, because converting to text could hide extra bytes such as a
        // trailing zero. For "a\r\nb\n" six bytes are expected: the existing CR LF is not doubled
        // and the lone LF gains a CR.
        EXPECT_EQ (bytes.getSize(), c.stored.size());
    }
    EXPECT_EQ (folder.getChildFile ("Wexmoor/QUIRN").findChildFiles (juce::File::findFilesAndDirectories, false).size(), 1)
        << "no temporary file is left beside it";
}

TEST_F (TourState, AnUnwritableFolderWritesNothing)
{
    // The folder's place is taken by a file: the folder cannot be created.
    ASSERT_TRUE (folder.createDirectory());
    const auto blocked = folder.getChildFile ("Wexmoor");
    ASSERT_TRUE (blocked.create());
    writeTourState (stateFile, "done");
    EXPECT_FALSE (stateFile.exists());
    EXPECT_TRUE (shouldOfferTour (stateFile)) << "offered again next time";
    // Nothing is expected of an empty path except that the call returns.
    writeTourState (juce::File(), "done");
}

TEST_F (TourState, TheStateFileLivesInTheDataFolder)
{
    EXPECT_EQ (tourStateFile(), morvel::getDataRoot().getChildFile ("tour.txt"));
}
} // namespace
