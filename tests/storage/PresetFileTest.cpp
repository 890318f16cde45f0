/*
 * Writes preset files into a test folder, reads them with loadPresetEntry and checks three
 * results: the entry that was filled in, the file left on disk and the copy in the backup folder.
 * Loading an older file rescales its values, backs the original up and rewrites the file with
 * markers, so a read can also be a write. The markers boostV, mixV and echoV tell which of the
 * three migrations are done, and tests set them to pick the one they want. The remaining cases
 * cover files that must be refused and left as they were.
 */
#include "storage/PresetEntry.h"
#include "storage/PresetFile.h"
#include "tests/storage/StorageFixture.h"

#include <cmath>
#include <sys/stat.h>

using namespace morvel;

namespace
{
class PresetFile : public morvel::test::StorageFixture
{
protected:
    void SetUp() override
    {
        // The base class set-up comes first, because folder is derived from presetRoot.
        StorageFixture::SetUp();
        folder = presetRoot.getChildFile ("User");
    }

    // Writes a preset, reads it as the scan would, and returns the entry's PARAMS value.
    double migrated (const juce::String& rootAttributes, const juce::String& id, const juce::String& stored)
    {
        const auto file = folder.getChildFile ("m.quirnpreset");
        // The root attributes carry the markers. A marker that is left out counts as 0, so its
        // migration runs on the stored value.
        writeText (file, presetXml ("name=\"M\" " + rootAttributes, id + "=\"" + stored + "\""));
        PresetEntry entry;
        // Not a fatal check, since ASSERT_TRUE cannot be used in a function that returns a value.
        // After a failure the function goes on and returns what the entry holds, 0 for a missing
        // property.
        EXPECT_TRUE (loadPresetEntry (file, "USER", false, entry));
        file.deleteFile();
        // Every call uses the same file name, and an existing backup is never replaced. Removing
        // the folder lets each case start without the backup of the case before it.
        presetRoot.getChildFile (presetBackupFolderName).deleteRecursively();
        return entry.params.getProperty (id).toString().getDoubleValue();
    }

    juce::File backupOf (const juce::String& fileName) const
    {
        // Backups lie flat in one folder under the bare file name, without the subfolder the
        // preset came from.
        return presetRoot.getChildFile (presetBackupFolderName).getChildFile (fileName);
    }

    juce::File folder;
};

struct Migration
{
    const char* what;
    const char* markers;
    const char* id;
    const char* stored;
    double expected;
    // Set for values that the boost migration has computed in single precision: 0.6 as a float
    // differs from 0.6 as a double. Such rows are compared as floats and the others as doubles.
    bool singlePrecision;
};
} // namespace

// The boost step scales by 0.6, for drive_tone around 0.5: 0 becomes 0.5 - 0.3 = 0.2. The mix step
// clamps to 0..1 and then takes d / (d + 2), so 7 counts as 1 and gives 1/3. The echo step rounds
// four times the value and divides by 9: 0.375 x 4 = 1.5 rounds to 2 and gives 2/9, and 0.124 x 4
// = 0.496 gives 0.
TEST_F (PresetFile, MigrationsRescaleOlderValues)
{
    // Each row sets the markers of the migrations it does not test, so one rescaling at most acts
    // on the value. Markers are read as whole numbers: 0.9 counts as 0 and still migrates, 1.5
    // counts as 1 and does not.
    const Migration cases[] = {
        { "boost: drive_tone 1 -> 0.8", "mixV=\"1\" echoV=\"1\"", "drive_tone", "1.0", 0.8, true },
        { "boost: drive_tone 0 -> 0.2", "mixV=\"1\" echoV=\"1\"", "drive_tone", "0.0", 0.2, true },
        { "boost: drive_tone 0.5 stays", "mixV=\"1\" echoV=\"1\"", "drive_tone", "0.5", 0.5, true },
        { "boost: vinyl_detune 1 -> 0.6", "mixV=\"1\" echoV=\"1\"", "vinyl_detune", "1.0", 0.6, true },
        { "boost: drive_weight 0.5 -> 0.3", "mixV=\"1\" echoV=\"1\"", "drive_weight", "0.5", 0.3, true },
        { "boost marker 0.9 reads 0", "boostV=\"0.9\" mixV=\"1\" echoV=\"1\"", "vinyl_tape", "1.0", 0.6, true },
        { "boost marker 1.5 reads 1", "boostV=\"1.5\" mixV=\"1\" echoV=\"1\"", "vinyl_tape", "1.0", 1.0, false },
        { "boost marker without a number reads 0", "boostV=\"new\" mixV=\"1\" echoV=\"1\"", "vinyl_tape", "1.0", 0.6, true },
        { "mix: 1 -> 1/3", "boostV=\"1\" echoV=\"1\"", "grain_mix", "1.0", 1.0 / 3.0, false },
        { "mix: above 1 -> 1/3", "boostV=\"1\" echoV=\"1\"", "echo_mix", "7", 1.0 / 3.0, false },
        { "mix: 0.5 -> 0.2", "boostV=\"1\" echoV=\"1\"", "space_mix", "0.5", 0.2, false },
        { "mix: negative -> 0", "boostV=\"1\" echoV=\"1\"", "reverse_mix", "-0.5", 0.0, false },
        { "mix: other mixes untouched", "boostV=\"1\" echoV=\"1\"", "drive_mix", "1.0", 1.0, false },
        { "echo: 0.3 -> 1/9", "boostV=\"1\" mixV=\"1\"", "echo_time", "0.3", 1.0 / 9.0, false },
        { "echo: 0.375 -> 2/9 (half rounds up)", "boostV=\"1\" mixV=\"1\"", "echo_time", "0.375", 2.0 / 9.0, false },
        { "echo: 0.124 -> 0", "boostV=\"1\" mixV=\"1\"", "echo_time", "0.124", 0.0, false },
        { "echo: 1 -> 4/9", "boostV=\"1\" mixV=\"1\"", "echo_time", "1.0", 4.0 / 9.0, false },
        { "all three done: nothing changes", "boostV=\"1\" mixV=\"1\" echoV=\"1\"", "echo_time", "0.3", 0.3, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto value = migrated (c.markers, c.id, c.stored);
        if (c.singlePrecision)
            EXPECT_FLOAT_EQ ((float) value, (float) c.expected);
        else
            EXPECT_DOUBLE_EQ (value, c.expected);
    }
}

TEST_F (PresetFile, AFileMigratesOnceWithOneBackupOfItsOriginal)
{
    const auto file = folder.getChildFile ("Old.quirnpreset");
    // boostV is already 1, so just the mix and echo steps have work to do.
    writeText (file, presetXml ("name=\"Old\" boostV=\"1\"", "echo_mix=\"1\" echo_time=\"0.3\""));
    const auto original = file.loadFileAsString();

    PresetEntry entry;
    ASSERT_TRUE (loadPresetEntry (file, "USER", false, entry));
    EXPECT_EQ (backupOf ("Old.quirnpreset").loadFileAsString(), original);

    const auto rewritten = parsePresetFile (file);
    // All three markers are present afterwards, including the one that was there before. A missing
    // one would start its migration again at the next read.
    for (const auto* marker : { "boostV", "mixV", "echoV" })
        EXPECT_EQ (rewritten.getProperty (marker).toString().getIntValue(), 1) << marker;
    const auto params = rewritten.getChildWithName ("PARAMS");
    EXPECT_DOUBLE_EQ (params.getProperty ("echo_mix").toString().getDoubleValue(), 1.0 / 3.0);
    EXPECT_DOUBLE_EQ (params.getProperty ("echo_time").toString().getDoubleValue(), 1.0 / 9.0);
    EXPECT_TRUE (presetXmlText (rewritten).contains ("\r\n"));

    // Read again: values stay, the backup still shows the original.
    const auto afterFirst = file.loadFileAsString();
    // The second read must find the markers and change nothing. Run twice, the mix step would turn
    // 1/3 into (1/3) / (7/3) = 1/7, and the echo step would round 4/9 down to 0.
    ASSERT_TRUE (loadPresetEntry (file, "USER", false, entry));
    EXPECT_EQ (file.loadFileAsString(), afterFirst);
    EXPECT_EQ (backupOf ("Old.quirnpreset").loadFileAsString(), original);
}

TEST_F (PresetFile, MarkersAloneNeedNoBackup)
{
    const auto withoutEchoTime = folder.getChildFile ("NoEcho.quirnpreset");
    // The echo migration is still open, but there is no echo_time for it to change. The file gains
    // its marker and loses nothing, so no backup is made.
    writeText (withoutEchoTime, presetXml ("name=\"N\" boostV=\"1\" mixV=\"1\"", "mix=\"0.5\""));
    PresetEntry entry;
    ASSERT_TRUE (loadPresetEntry (withoutEchoTime, "USER", false, entry));
    EXPECT_EQ (parsePresetFile (withoutEchoTime).getProperty ("echoV").toString(), "1");
    EXPECT_FALSE (backupOf ("NoEcho.quirnpreset").exists());

    const auto withoutParams = folder.getChildFile ("Empty.quirnpreset");
    writeText (withoutParams, "<MORVEL_PRESET name=\"E\"/>");
    // The load fails without PARAMS, yet the file is still rewritten with its markers. A false
    // result therefore does not mean that the file was left alone.
    EXPECT_FALSE (loadPresetEntry (withoutParams, "USER", false, entry));
    const auto rewritten = parsePresetFile (withoutParams);
    for (const auto* marker : { "boostV", "mixV", "echoV" })
        EXPECT_EQ (rewritten.getProperty (marker).toString(), "1") << marker;
    EXPECT_FALSE (backupOf ("Empty.quirnpreset").exists());
}

TEST_F (PresetFile, FilesOfOneNameShareOneBackupSlot)
{
    const auto first = folder.getChildFile ("Same.quirnpreset");
    const auto second = presetRoot.getChildFile ("Factory/Same.quirnpreset");
    writeText (first, presetXml ("name=\"First\"", "grain_mix=\"1\""));
    writeText (second, presetXml ("name=\"Second\"", "grain_mix=\"1\""));
    const auto firstOriginal = first.loadFileAsString();

    PresetEntry entry;
    ASSERT_TRUE (loadPresetEntry (first, "USER", false, entry));
    // The backup slot is already taken by the first file. The second one keeps that backup as it
    // is and is still migrated and rewritten, so its own original is not kept.
    ASSERT_TRUE (loadPresetEntry (second, "WEXMOOR", true, entry));
    EXPECT_EQ (backupOf ("Same.quirnpreset").loadFileAsString(), firstOriginal);
    EXPECT_EQ (parsePresetFile (second).getProperty ("mixV").toString(), "1");
}

TEST_F (PresetFile, AFailedBackupMeansNoRewrite)
{
    // With a plain file at this path, the backup folder cannot be created and the copy has to
    // fail.
    writeText (presetRoot.getChildFile (presetBackupFolderName), "a file where the backup folder should be");
    const auto file = folder.getChildFile ("Keep.quirnpreset");
    writeText (file, presetXml ("name=\"Keep\"", "drive_tone=\"1.0\" echo_time=\"0.3\""));
    const auto original = file.loadFileAsString();

    PresetEntry entry;
    ASSERT_TRUE (loadPresetEntry (file, "USER", false, entry));
    // Without a backup the original must stay, since a rewrite would destroy the last copy of the
    // old values.
    EXPECT_EQ (file.loadFileAsString(), original);
    // The list still shows migrated values; the file migrates again at the next read.
    EXPECT_FLOAT_EQ ((float) entry.params.getProperty ("drive_tone").toString().getDoubleValue(), 0.8f);
    EXPECT_DOUBLE_EQ (entry.params.getProperty ("echo_time").toString().getDoubleValue(), 1.0 / 9.0);
}

TEST_F (PresetFile, EntryFieldsAndTheirDefaults)
{
    const auto file = folder.getChildFile ("Fields.quirnpreset");
    // All three markers are set, so neither load rewrites the file and both read the same bytes.
    // The name and cat2 are missing and the author is empty, to bring out the defaults.
    writeText (file, presetXml ("author=\"\" boostV=\"1\" mixV=\"1\" echoV=\"1\" cat1=\"4\" fxMask=\"12\""));
    PresetEntry user, shipped;
    ASSERT_TRUE (loadPresetEntry (file, "USER", false, user));
    // The same file is read with another bank name and the shipped flag set, so any difference
    // between the two entries comes from these arguments.
    ASSERT_TRUE (loadPresetEntry (file, "BANK ONE", true, shipped));

    EXPECT_EQ (user.name, "PRESET");
    EXPECT_EQ (user.author, "USER");
    EXPECT_EQ (shipped.author, "BANK ONE");
    EXPECT_EQ (user.cat0, 1); // missing cat0 reads 1 ...
    EXPECT_EQ (shipped.cat0, -1); // ... which shipped presets show as none
    EXPECT_EQ (user.cat1, 4);
    EXPECT_EQ (user.cat2, -1);
    EXPECT_EQ (user.fxMask, 12);
    EXPECT_EQ (user.params.getType().toString(), "PARAMS");
    EXPECT_EQ (user.file, file);
}

namespace
{
struct Hostile
{
    const char* what;
    std::string bytes;
};

std::string presetWith (const std::string& rootAttributes)
{
    // A complete preset apart from what rootAttributes brings in. With the markers set there is
    // nothing to migrate, so a rewrite of such a file could not be put down to a migration.
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<MORVEL_PRESET " + rootAttributes
           + " boostV=\"1\" mixV=\"1\" echoV=\"1\"><PARAMS mix=\"0.5\"/></MORVEL_PRESET>";
}
} // namespace

TEST_F (PresetFile, HostileFilesAreRefusedAndNothingIsReadFromOutside)
{
    const auto secret = root.getChildFile ("secret.txt");
    // The file really exists, so a parser that followed the external entity would find its text
    // and put it into the preset name.
    writeText (secret, "SECRET-CONTENT");
    const auto secretUrl = "file://" + secret.getFullPathName().toStdString();

    std::string deep;
    for (int i = 0; i < 50000; ++i)
        deep += "<a>";

    // The truncated case keeps 60 characters: 39 for the declaration and its line break, then 21
    // that end just after the quote opening the name. The deep case never closes its 50,000
    // elements. The last case has all markers set, so unlike an unmarked file without PARAMS it
    // gives no cause for a rewrite.
    const Hostile cases[] = {
        { "empty file", "" },
        { "not XML", "just some words" },
        { "truncated", presetWith ("name=\"cut\"").substr (0, 60) },
        { "invalid UTF-8", presetWith ("name=\"bad \xff\xfe bytes\"") },
        { "10 MB", presetWith ("name=\"" + std::string (10 * 1024 * 1024, 'x') + "\"") },
        { "deep nesting", "<MORVEL_PRESET>" + deep },
        { "external entity", "<?xml version=\"1.0\"?>\n<!DOCTYPE MORVEL_PRESET [<!ENTITY leak SYSTEM \"" + secretUrl
                                 + "\">]>\n<MORVEL_PRESET name=\"&leak;\"><PARAMS mix=\"0.5\"/></MORVEL_PRESET>" },
        { "internal entity", "<!DOCTYPE x [<!ENTITY a \"aaaa\">]><MORVEL_PRESET name=\"&a;\"><PARAMS/></MORVEL_PRESET>" },
        { "other root element", "<SOMETHING_ELSE name=\"x\"><PARAMS/></SOMETHING_ELSE>" },
        { "no PARAMS", "<MORVEL_PRESET name=\"none\" boostV=\"1\" mixV=\"1\" echoV=\"1\"><OTHER/></MORVEL_PRESET>" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto file = folder.getChildFile ("hostile.quirnpreset");
        writeBytes (file, c.bytes);

        // A new entry for each case, so that params left by an earlier load cannot hide or cause a
        // failure.
        PresetEntry entry;
        EXPECT_FALSE (loadPresetEntry (file, "WEXMOOR", true, entry));
        EXPECT_FALSE (entry.name.contains ("SECRET"));
        EXPECT_FALSE (entry.params.isValid());

        std::ifstream in (file.getFullPathName().toStdString(), std::ios::binary);
        const std::string after ((std::istreambuf_iterator<char> (in)), std::istreambuf_iterator<char>());
        // Compared inside EXPECT_TRUE, so a failure prints the short message and not the contents,
        // which reach 10 MB in one case.
        EXPECT_TRUE (after == c.bytes) << "file was rewritten";
    }
}

TEST_F (PresetFile, LinksAndSpecialFilesAreNotOpened)
{
    const auto outside = root.getChildFile ("outside.quirnpreset");
    // The target of the link is a valid preset with all markers set, so the link itself is the one
    // reason to refuse it.
    writeText (outside, presetXml ("name=\"Outside\" boostV=\"1\" mixV=\"1\" echoV=\"1\""));
    const auto link = folder.getChildFile ("link.quirnpreset");
    // No preset has been written into the folder in this test, and neither the link nor the pipe
    // can be created before it exists.
    ASSERT_TRUE (folder.createDirectory());
    ASSERT_TRUE (outside.createSymbolicLink (link, true));
    const auto fifo = folder.getChildFile ("fifo.quirnpreset");
    // Opening a pipe for reading normally blocks until a writer appears. A loader that opened it
    // before checking the file type would hang here instead of failing.
    ASSERT_EQ (::mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);

    PresetEntry entry;
    EXPECT_FALSE (loadPresetEntry (link, "USER", false, entry));
    EXPECT_FALSE (loadPresetEntry (fifo, "USER", false, entry));
}

TEST_F (PresetFile, NonFiniteValuesStayNonFiniteForTheApplyToReplace)
{
    const auto file = folder.getChildFile ("nan.quirnpreset");
    // There are no markers, so all three migrations run over these values. The plain mix is not
    // one of the send mixes and has to stay at 0.25.
    writeText (file, presetXml ("name=\"NaN\"", "grain_mix=\"nan\" drive_tone=\"nan\" echo_time=\"inf\" vinyl_tape=\"1e300\" mix=\"0.25\""));
    PresetEntry entry;
    // Values that are not finite do not make the load fail; they are passed on in params.
    ASSERT_TRUE (loadPresetEntry (file, "USER", false, entry));
    const auto value = [&] (const char* id) { return entry.params.getProperty (id).toString().getDoubleValue(); };
    EXPECT_FALSE (std::isfinite (value ("grain_mix")));
    EXPECT_FALSE (std::isfinite (value ("drive_tone")));
    EXPECT_DOUBLE_EQ (value ("echo_time"), 4.0 / 9.0); // inf clamps to 1 first
    EXPECT_FALSE (std::isfinite (value ("vinyl_tape"))); // beyond single precision
    EXPECT_DOUBLE_EQ (value ("mix"), 0.25);
}

TEST (PresetXmlCheck, RefusesDeclarationsAndDepthOnly)
{
    // The quoted '>' in every tag checks the scan as well: one that ended a tag at the first '>'
    // would misread each level.
    const auto nested = [] (int depth)
    {
        juce::String s;
        for (int i = 0; i < depth; ++i)
            s << "<e a=\"x>y\">";
        for (int i = 0; i < depth; ++i)
            s << "</e>";
        return s;
    };
    // The limit is inclusive: exactly maxPresetXmlDepth levels pass and one more is refused.
    EXPECT_TRUE (isAcceptablePresetXml (nested (maxPresetXmlDepth)));
    EXPECT_FALSE (isAcceptablePresetXml (nested (maxPresetXmlDepth + 1)));
    // Declarations count as markup alone. Inside a comment the DOCTYPE is plain text, and the '<'
    // signs in the CDATA section open no elements.
    EXPECT_TRUE (isAcceptablePresetXml ("<?xml version=\"1.0\"?><!-- <!DOCTYPE x> --><a><![CDATA[<<<]]><b/></a>"));
    EXPECT_FALSE (isAcceptablePresetXml ("<!DOCTYPE a><a/>"));
    EXPECT_FALSE (isAcceptablePresetXml ("<a><!ENTITY x \"y\"></a>"));
    // A comment or a quoted value that never ends is refused, because the scan cannot tell what
    // the rest of the text would be.
    EXPECT_FALSE (isAcceptablePresetXml ("<a><!-- unterminated"));
    EXPECT_FALSE (isAcceptablePresetXml ("<a b=\"unterminated>"));
}
