/*
 * Starts the asset program once for the whole suite and compares what it wrote with the files in
 * resources/, with the embedded copies and with the include lines in the editor's sources. The
 * folder, output, exit code and name list are static and shared; the tests only read them, so
 * their order does not matter. Committed files are matched with the fresh ones first and embedded
 * data with the committed ones, which together ties the program's output to the embedded data.
 */
#include "resources/Resources.h"
#include "tests/support/TempFolder.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

namespace
{
// Runs the asset program once into a temporary folder; every test below reads what it wrote.
class AssetProgram : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        folder = morvel::test::uniqueTempFolder ("quirn-assets-");
        juce::ChildProcess child;
        ASSERT_TRUE (child.start (juce::StringArray { QUIRN_ASSETS_PROGRAM, folder.getFullPathName() },
                                  juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr));
        // Reading comes before waiting: it empties the pipe until the program closes it, so the
        // program cannot stall on a full pipe. Error output is captured too and appears in the
        // exit code's failure message.
        output = child.readAllProcessOutput();
        ASSERT_TRUE (child.waitForProcessToFinish (10 * 60 * 1000));
        exitCode = (int) child.getExitCode();
        for (const auto& f : folder.findChildFiles (juce::File::findFiles, false))
            written.add (f.getFileName());
        // A case-sensitive sort, so the order of checks does not depend on how the file system
        // lists the folder.
        written.sort (false);
    }

    static void TearDownTestSuite() { folder.deleteRecursively(); }

    static juce::File committed (const juce::String& name)
    {
        return juce::File (QUIRN_SOURCE_DIR).getChildFile ("resources").getChildFile (name);
    }

    static inline juce::File folder;
    static inline juce::String output;
    // Starts at -1 so that a program that never ran does not look like a success.
    static inline int exitCode = -1;
    static inline juce::StringArray written;
};

TEST_F (AssetProgram, FinishesAndReportsEveryFileItWrote)
{
    EXPECT_EQ (exitCode, 0) << output;
    // The other tests loop over this list and would pass without checking anything if it were
    // empty.
    ASSERT_FALSE (written.isEmpty());
    // The line break pins the name to the end of a line; a path in front of it is accepted.
    for (const auto& name : written)
        EXPECT_TRUE (output.contains (name + "\n")) << name;
    for (const char* expected : { "background.png", "background-hires.png", "back-arrow.png", "footer-logo.svg" })
        EXPECT_TRUE (written.contains (expected)) << expected;
}

TEST_F (AssetProgram, RedrawsEveryCommittedFileByteForByte)
{
    for (const auto& name : written)
    {
        SCOPED_TRACE (name.toStdString());
        const auto file = committed (name);
        ASSERT_TRUE (file.existsAsFile()) << "not committed: run tools/assets/regenerate.sh";
        juce::MemoryBlock fresh, stored;
        ASSERT_TRUE (folder.getChildFile (name).loadFileAsData (fresh));
        ASSERT_TRUE (file.loadFileAsData (stored));
        EXPECT_TRUE (fresh == stored) << "resources/" << name << " differs from what the asset program draws now:"
                                      << " run tools/assets/regenerate.sh and commit the result";
    }
}

// Tables the views read are C++ headers compiled into the program; every other file is data.
bool isCompiledTable (const juce::String& name)
{
    return name.endsWith (".h");
}

TEST_F (AssetProgram, EveryFileItWritesIsEmbeddedUnderItsName)
{
    for (const auto& name : written)
    {
        if (isCompiledTable (name))
            continue;
        SCOPED_TRACE (name.toStdString());
        const auto embedded = morvel::resources::find (name.toRawUTF8());
        ASSERT_FALSE (embedded.isEmpty()) << "add it to resources/sources.cmake and resources/Resources.cpp";
        juce::MemoryBlock stored;
        ASSERT_TRUE (committed (name).loadFileAsData (stored));
        // Sizes must match first, because memcmp reads embedded.size bytes from both blocks.
        ASSERT_EQ (embedded.size, stored.getSize());
        EXPECT_EQ (std::memcmp (embedded.data, stored.getData(), embedded.size), 0);
    }
}

TEST_F (AssetProgram, EveryTableItWritesIsIncludedByTheProduct)
{
    const auto sources = juce::File (QUIRN_SOURCE_DIR).getChildFile ("editor").findChildFiles (juce::File::findFiles, true, "*.cpp;*.h");
    for (const auto& name : written)
    {
        if (! isCompiledTable (name))
            continue;
        SCOPED_TRACE (name.toStdString());
        const auto include = "#include \"resources/" + name + "\"";
        // The match is on exact text, so a table counts only when it is included by its path from
        // the source root, with double quotes.
        const bool included = std::any_of (sources.begin(), sources.end(),
                                           [&] (const juce::File& f) { return f.loadFileAsString().contains (include); });
        EXPECT_TRUE (included) << "no view includes it";
    }
}
} // namespace
