/*
 * Follows the preset bank from its JSON table through the rendered files and the trees read back
 * from them to a running processor and an installed Factory folder. The table is parsed once and
 * shared by the tests, while files are written and read in a scratch folder of the running test,
 * so the committed ones stay untouched. The FactoryBankTable tests feed literal JSON to the parser
 * instead. The last two tests steer the folder lookup through environment variables, which must be
 * set before a processor is constructed or a folder is looked up.
 */
#include "processor/MorvelAudioProcessor.h"
#include "processor/Parameters.h"
#include "storage/PresetCategories.h"
#include "storage/PresetEntry.h"
#include "storage/PresetFolders.h"
#include "tests/storage/StorageFixture.h"
#include "tools/factory-bank/FactoryBankWriter.h"

#include <map>
#include <set>
#include <sys/stat.h>

// The shipped factory bank: the committed files are exactly what the writer makes of the
// table, they read back as the table says, they cover the engines, modes, categories and
// LFO links, and a first start installs them once from the folder shipped with the binary.
namespace
{
using namespace morvel;
using morvel::factory::BankTable;
using morvel::factory::PresetSpec;

// Both paths start from the source folder compiled in as QUIRN_SOURCE_DIR, so the tests do not
// depend on the directory they are run from.
juce::File bankTableFile() { return juce::File (QUIRN_SOURCE_DIR).getChildFile ("tools/factory-bank/bank.json"); }
juce::File committedBank() { return juce::File (QUIRN_SOURCE_DIR).getChildFile ("resources/factory-presets"); }

// The table is read at the first call and kept, so the returned reference stays valid for the
// whole run. Tests must not expect a changed bank.json to be picked up later.
const BankTable& bankTable()
{
    static const BankTable table = [] {
        juce::StringArray errors;
        auto read = factory::readBankTable (bankTableFile(), errors);
        // EXPECT and not ASSERT, because a fatal assertion can only be used in a function that
        // returns void. Errors are reported once, in whichever test asks for the table first.
        EXPECT_TRUE (errors.isEmpty()) << errors.joinIntoString ("\n");
        return read;
    }();
    return table;
}

// The committed presets as the library reads them (from a copy: reading may migrate a file).
std::vector<PresetEntry> readCommittedBank (const juce::File& scratch)
{
    std::vector<PresetEntry> entries;
    for (const auto& file : committedBank().findChildFiles (juce::File::findFiles, false, presetWildcards))
    {
        const auto copy = scratch.getChildFile (file.getFileName());
        EXPECT_TRUE (file.copyFileTo (copy));
        PresetEntry entry;
        EXPECT_TRUE (loadPresetEntry (copy, "WEXMOOR", true, entry)) << file.getFileName();
        // The coverage test compares this key, taken from the file name, with the name stored
        // inside the file.
        entry.key = presetFileKey (file);
        entries.push_back (entry);
    }
    return entries;
}

// Gives each test an empty folder for written or copied presets, apart from the preset and shared
// folders of the base fixture.
class FactoryPresets : public test::StorageFixture
{
protected:
    void SetUp() override
    {
        StorageFixture::SetUp();
        scratch = root.getChildFile ("scratch");
        ASSERT_TRUE (scratch.createDirectory());
    }

    juce::File scratch;
};
} // namespace

TEST_F (FactoryPresets, CommittedFilesAreWhatTheWriterMakesOfTheTable)
{
    // Maps file names to their full text. The bank.stamp is one of the entries, so a stale stamp
    // fails here just like a stale preset.
    const auto expected = factory::renderFactoryBank (bankTable());

    std::set<juce::String> committed;
    // Takes every file and not just the presets, so a stray file of another kind is noticed too.
    for (const auto& file : committedBank().findChildFiles (juce::File::findFiles, false, "*"))
        committed.insert (file.getFileName());
    for (const auto& [name, text] : expected)
    {
        SCOPED_TRACE (name);
        EXPECT_EQ (committed.count (name), 1u) << "missing: run quirn_factory_bank";
        EXPECT_EQ (committedBank().getChildFile (name).loadFileAsString(), text)
            << "stale: run quirn_factory_bank tools/factory-bank/bank.json resources/factory-presets";
    }
    // The loop above finds missing and outdated files; this one finds surplus files, such as the
    // old file of a preset that was renamed in the table.
    for (const auto& name : committed)
        EXPECT_EQ (expected.count (name), 1u) << name << " is not in the table";

    // The program writes the same bytes as the table renders to.
    juce::StringArray errors;
    ASSERT_TRUE (factory::writeFactoryBank (bankTable(), scratch, errors)) << errors.joinIntoString ("\n");
    for (const auto& [name, text] : expected)
        EXPECT_EQ (scratch.getChildFile (name).loadFileAsString(), text) << name;
}

TEST_F (FactoryPresets, WrittenFilesReadBackAsTheTableSays)
{
    juce::StringArray errors;
    // Works on freshly written files, so this test judges the writer and the reader even when the
    // committed bank is out of date.
    ASSERT_TRUE (factory::writeFactoryBank (bankTable(), scratch, errors));

    for (const auto& preset : bankTable().presets)
    {
        SCOPED_TRACE (preset.name);
        const auto file = scratch.getChildFile (factory::factoryPresetFileName (preset));
        // Read before loading, because loadPresetEntry may rewrite a file in an older form; the
        // comparison below shows that it had no need to.
        const auto before = file.loadFileAsString();
        PresetEntry entry;
        ASSERT_TRUE (loadPresetEntry (file, "WEXMOOR", true, entry));
        EXPECT_EQ (file.loadFileAsString(), before) << "reading migrated the file";

        EXPECT_EQ (entry.name, preset.name);
        EXPECT_EQ (presetFileKey (file), preset.name);
        EXPECT_EQ (entry.author, "WEXMOOR");
        EXPECT_EQ (entry.cat0, -1);
        EXPECT_EQ (entry.cat1, preset.categories[0]);
        // -1 marks an empty category slot. The table's categories fill cat1 and then cat2, so a
        // preset with one category has -1 here.
        EXPECT_EQ (entry.cat2, preset.categories.size() > 1 ? preset.categories[1] : -1);
        // Bit e stands for engine e: ECHO alone, at index 1, gives 2, and GRAIN with DRIVE gives 1
        // + 32 = 33.
        int mask = 0;
        for (int e = 0; e < 6; ++e)
            mask |= preset.engineOn[(size_t) e] ? 1 << e : 0;
        EXPECT_EQ (entry.fxMask, mask);

        int stored = 0;
        for (int i = 0; i < entry.params.getNumProperties(); ++i)
        {
            const auto id = entry.params.getPropertyName (i).toString();
            EXPECT_TRUE (MorvelAudioProcessor::isPresetParameter (id)) << id;
            // Both sides are narrowed to float, so digits beyond float precision do not count as a
            // difference.
            EXPECT_EQ ((float) (double) entry.params[id], (float) factory::presetValue (preset, id)) << id;
            ++stored;
        }
        // The loop sees only the values that are present, so a parameter missing from the file
        // would pass it. This total catches that, and has to change when the set of stored
        // parameters does.
        EXPECT_EQ (stored, 82);

        std::array<int, 6> order {};
        ASSERT_TRUE (readFxOrderTree (entry.params.getChildWithName ("FX_ORDER"), order));
        EXPECT_EQ (order, preset.order);

        // Keyed by the LFO's index from 0 to 2, the same number the routing tree keeps in "index".
        std::map<int, std::pair<int, juce::String>> links;
        for (const auto& lfo : preset.lfos)
            links[lfo.lfo] = { lfo.target, lfo.label };
        const auto routing = entry.params.getChildWithName ("LFO_ROUTING");
        // There is a child for every LFO, linked or not, and they stand in index order.
        ASSERT_EQ (routing.getNumChildren(), 3);
        for (int i = 0; i < 3; ++i)
        {
            const auto link = routing.getChild (i);
            EXPECT_EQ ((int) link["index"], i);
            // An LFO without a link in the table is expected with engine -1. The count is tested
            // first because operator[] on the map would add an entry for a missing key.
            const auto wanted = links.count (i) != 0 ? links[i] : std::make_pair (-1, juce::String());
            EXPECT_EQ ((int) link["engine"], wanted.first);
            EXPECT_EQ (link["param"].toString(), wanted.second);
        }
    }
}

TEST_F (FactoryPresets, LoadedIntoAProcessorEveryPresetReadsBackUnchanged)
{
    // One processor takes all the presets in turn, so each is loaded on top of the one before. A
    // stored value that failed to replace its predecessor shows up as a mismatch.
    MorvelAudioProcessor p;
    p.prepareToPlay (48000.0, 256);
    juce::AudioBuffer<float> block (2, 256);
    juce::MidiBuffer midi;

    for (const auto& entry : readCommittedBank (scratch))
    {
        SCOPED_TRACE (entry.name);
        // This only hands the tree over; the blocks processed below carry out the change.
        p.setPendingPresetTree (entry.params);
        // Twenty blocks of 256 samples are 5120 samples, about 107 ms at 48 kHz, which has to be
        // long enough for the whole change. The asynchronous update is called by hand, as the test
        // runs no message loop to deliver it.
        for (int i = 0; i < 20; ++i) // fade out, apply in silence, fade in
        {
            // The processor works in place, so without this the output of one block would be the
            // input of the next.
            block.clear();
            p.processBlock (block, midi);
            p.handleAsyncUpdate();
        }
        const auto applied = p.buildPresetTree();
        for (int i = 0; i < entry.params.getNumProperties(); ++i)
        {
            const auto id = entry.params.getPropertyName (i);
            // The tolerance leaves room for rounding on the way through the processor's
            // parameters. Only ids found in the preset are compared.
            EXPECT_NEAR ((double) applied[id], (double) entry.params[id], 1.0e-6) << id.toString();
        }
        // Compares type, properties and children, so the order and the links have to match in full
        // and not just exist.
        EXPECT_TRUE (applied.getChildWithName ("FX_ORDER").isEquivalentTo (entry.params.getChildWithName ("FX_ORDER")));
        EXPECT_TRUE (applied.getChildWithName ("LFO_ROUTING").isEquivalentTo (entry.params.getChildWithName ("LFO_ROUTING")));
        EXPECT_EQ (p.fxEnableMask(), entry.fxMask);
    }
}

TEST_F (FactoryPresets, TheBankCoversEveryEngineModeCategoryAndTheTour)
{
    const auto entries = readCommittedBank (scratch);
    // The bounds allow the bank to grow or shrink a little; a larger change means choosing new
    // ones here.
    EXPECT_GE (entries.size(), 55u);
    EXPECT_LE (entries.size(), 70u);

    std::array<int, 6> engines {};
    std::array<int, 3> modes {};
    // Indexed by the category number itself, so lastPresetCategory has to stay below 24.
    std::array<int, 24> categories {};
    int linked = 0, pitchModes = 0;
    std::set<juce::String> names;
    for (const auto& entry : entries)
    {
        SCOPED_TRACE (entry.name);
        EXPECT_EQ (entry.author, "WEXMOOR");
        // The file name and the stored name have to agree, because presets are looked up by the
        // key while the name comes from inside the file.
        EXPECT_EQ (entry.key, entry.name);
        EXPECT_EQ (entry.name, entry.name.toUpperCase());
        // The same limit that the table parser enforces with its "longer than 17" error.
        EXPECT_LE (entry.name.length(), 17);
        EXPECT_TRUE (names.insert (entry.name).second) << "name used twice";

        // Adds 1 when the engine's bit is set. A mask of 33 counts for GRAIN and DRIVE and leaves
        // the other four as they are.
        for (int e = 0; e < 6; ++e)
            engines[(size_t) e] += (entry.fxMask >> e) & 1;
        // The stored value runs from 0 to 1 in three steps, so 0, 0.5 and 1 become 0, 1 and 2; 0.5
        // is PARALLEL.
        const int mode = juce::roundToInt ((double) entry.params[ids::pathMode] * 2.0);
        // Fatal, because mode is used as an array index right after.
        ASSERT_GE (mode, 0);
        ASSERT_LE (mode, 2);
        ++modes[(size_t) mode];

        EXPECT_EQ (entry.cat0, -1);
        for (const int c : { entry.cat1, entry.cat2 })
        {
            EXPECT_TRUE (c == -1 || (c >= firstPresetCategory && c <= lastPresetCategory)) << c;
            // An empty slot is -1 and must not reach the array.
            if (c >= 0)
                ++categories[(size_t) c];
        }
        EXPECT_GE (entry.cat1, firstPresetCategory) << "no category";

        bool hasLink = false;
        const auto routing = entry.params.getChildWithName ("LFO_ROUTING");
        for (int i = 0; i < routing.getNumChildren(); ++i)
        {
            const auto link = routing.getChild (i);
            const int engine = link["engine"];
            // A negative engine means the LFO is not linked, so its depth and target are not
            // checked.
            if (engine < 0)
                continue;
            hasLink = true;
            EXPECT_NE (MorvelAudioProcessor::lfoTargetParamId (engine, link["param"].toString()), "");
            // Only the first six targets have a bit in fxMask; a link to a higher number has no
            // engine switch to test.
            if (engine < 6)
            {
                EXPECT_TRUE ((entry.fxMask >> engine) & 1) << "LFO " << i + 1 << " turns a knob of an engine that is off";
            }
            // Depends on the routing children standing in LFO order, so that child i belongs to
            // the i-th depth.
            const char* depths[] { ids::lfo1Depth, ids::lfo2Depth, ids::lfo3Depth };
            EXPECT_GT ((double) entry.params[depths[i]], 0.0) << "LFO " << i + 1 << " is linked at depth 0";
        }
        // Counts presets with a link and not the links, so a preset using all three LFOs adds 1.
        linked += hasLink ? 1 : 0;

        // The break makes a preset count once, even if two of these switches are on.
        for (const char* id : { ids::grainMutation, ids::echoMutation, ids::reverseMutation })
            if ((double) entry.params[id] > 0.5)
            {
                ++pitchModes;
                break;
            }
    }

    // Used for messages and the summary only, but the order must follow the bits of fxMask or a
    // failure would name the wrong engine.
    const char* engineNames[] { "GRAIN", "ECHO", "SPACE", "VINYL", "REVERSE", "DRIVE" };
    for (int e = 0; e < 6; ++e)
        EXPECT_GE (engines[(size_t) e], 8) << engineNames[e];
    const char* modeNames[] { "CHAIN", "PARALLEL", "SPIRAL" };
    for (int m = 0; m < 3; ++m)
        EXPECT_GE (modes[(size_t) m], 6) << modeNames[m];
    for (int c = firstPresetCategory; c <= lastPresetCategory; ++c)
        EXPECT_GE (categories[(size_t) c], 2) << presetCategoryName (c);
    EXPECT_GE (linked, 10);
    EXPECT_GE (pitchModes, 6);

    // Printed on every run, so the real spread can be held against the minimums above when presets
    // are added or taken out.
    std::printf ("%d presets; engines", (int) entries.size());
    for (int e = 0; e < 6; ++e)
        std::printf (" %s %d", engineNames[e], engines[(size_t) e]);
    std::printf ("; modes CHAIN %d PARALLEL %d SPIRAL %d; LFO links in %d; a PITCH mode in %d\n",
                 modes[0], modes[1], modes[2], linked, pitchModes);

    // The tour's showcase and alternative presets, looked up by key.
    for (const char* key : { "TOXIC", "CLOCKWORK", "VORTEX", "DREAMY CHAOS", "SNOW GLOBE", "SMALL CABIN", "DUB SIREN", "SLOW BLOOM" })
        EXPECT_EQ (names.count (key), 1u) << key;
}

// One faulty row with the text its error has to contain. The parser may word the rest of the
// message freely.
struct TableFault
{
    const char* what;
    const char* row;      // one preset row
    const char* message;  // what the error says
};

TEST (FactoryBankTable, FaultsInARowAreReported)
{
    // The inside of a preset object without its braces, so the same text can be placed beside a
    // faulty row or used twice.
    const auto good = juce::String (R"("name": "FINE", "categories": ["DELAY"], "sound": "s", "flow": "CHAIN", "on": ["ECHO"])");
    // Each row is meant to break one rule and keep the others, so the expected message points at
    // that rule. The long name has 18 characters, one more than allowed. The repeated order still
    // lists six engines, with ECHO twice and GRAIN missing, so counting the entries alone would
    // not find it.
    const TableFault faults[] {
        { "a lower-case name", R"("name": "Fine", "categories": ["DELAY"], "sound": "s", "flow": "CHAIN", "on": ["ECHO"])", "upper case" },
        { "a long name", R"("name": "EIGHTEEN CHARS LON", "categories": ["DELAY"], "sound": "s", "flow": "CHAIN", "on": ["ECHO"])", "longer than 17" },
        { "an unknown category", R"("name": "A", "categories": ["POLKA"], "sound": "s", "flow": "CHAIN", "on": ["ECHO"])", "unknown category" },
        { "the USER category", R"("name": "A", "categories": ["USER"], "sound": "s", "flow": "CHAIN", "on": ["ECHO"])", "unknown category" },
        { "three categories", R"("name": "A", "categories": ["DELAY", "DARK", "WIDE"], "sound": "s", "flow": "CHAIN", "on": ["ECHO"])", "one or two categories" },
        { "no sound line", R"("name": "A", "categories": ["DELAY"], "flow": "CHAIN", "on": ["ECHO"])", "sound" },
        { "an unknown flow", R"("name": "A", "categories": ["DELAY"], "sound": "s", "flow": "LOOP", "on": ["ECHO"])", "flow" },
        { "an order with a repeat", R"("name": "A", "categories": ["DELAY"], "sound": "s", "flow": "CHAIN", "on": ["ECHO"], "order": ["ECHO", "ECHO", "SPACE", "VINYL", "REVERSE", "DRIVE"])", "order" },
        { "no engine on", R"("name": "A", "categories": ["DELAY"], "sound": "s", "flow": "CHAIN", "on": [])", "no engine" },
        { "an unknown parameter", R"("name": "A", "categories": ["DELAY"], "sound": "s", "flow": "CHAIN", "on": ["ECHO"], "params": { "echo_speed": 1 })", "unknown parameter echo_speed" },
        { "a parameter presets do not store", R"("name": "A", "categories": ["DELAY"], "sound": "s", "flow": "CHAIN", "on": ["ECHO"], "params": { "fx_pitch": 12 })", "fx_pitch is not set" },
        { "a bypass set directly", R"("name": "A", "categories": ["DELAY"], "sound": "s", "flow": "CHAIN", "on": ["ECHO"], "params": { "echo_bypass": false })", "echo_bypass is not set" },
        { "a value out of range", R"("name": "A", "categories": ["DELAY"], "sound": "s", "flow": "CHAIN", "on": ["ECHO"], "params": { "echo_feedback": 0.99 })", "outside" },
        { "an unknown choice", R"("name": "A", "categories": ["DELAY"], "sound": "s", "flow": "CHAIN", "on": ["ECHO"], "params": { "echo_time": "1/3" })", "needs one of" },
        { "a number for a switch", R"("name": "A", "categories": ["DELAY"], "sound": "s", "flow": "CHAIN", "on": ["ECHO"], "params": { "vinyl_bass_mono": 1 })", "true or false" },
        { "an LFO on an engine that is off", R"("name": "A", "categories": ["DELAY"], "sound": "s", "flow": "CHAIN", "on": ["ECHO"], "lfo": [{ "lfo": 1, "target": "SPACE", "knob": "SIZE", "shape": "SINE", "sync": "1/4", "depth": 0.2 }])", "which is off" },
        { "an LFO knob the page does not offer", R"("name": "A", "categories": ["DELAY"], "sound": "s", "flow": "CHAIN", "on": ["ECHO"], "lfo": [{ "lfo": 1, "target": "ECHO", "knob": "TIME", "shape": "SINE", "sync": "1/4", "depth": 0.2 }])", "offers no knob TIME" },
        { "an LFO used twice", R"("name": "A", "categories": ["DELAY"], "sound": "s", "flow": "CHAIN", "on": ["ECHO"], "lfo": [{ "lfo": 2, "target": "ECHO", "knob": "TONE", "shape": "SINE", "sync": "1/4", "depth": 0.2 }, { "lfo": 2, "target": "ECHO", "knob": "MIX", "shape": "SINE", "sync": "1/4", "depth": 0.2 }])", "each once" },
        { "an LFO at depth 0", R"("name": "A", "categories": ["DELAY"], "sound": "s", "flow": "CHAIN", "on": ["ECHO"], "lfo": [{ "lfo": 1, "target": "ECHO", "knob": "TONE", "shape": "SINE", "sync": "1/4", "depth": 0 }])", "depth" },
        { "an unknown LFO shape", R"("name": "A", "categories": ["DELAY"], "sound": "s", "flow": "CHAIN", "on": ["ECHO"], "lfo": [{ "lfo": 1, "target": "ECHO", "knob": "TONE", "shape": "SAW", "sync": "1/4", "depth": 0.2 }])", "lfo1_shape" },
    };

    for (const auto& fault : faults)
    {
        SCOPED_TRACE (fault.what);
        juce::StringArray errors;
        // The faulty row comes second, after a good one, so the parser also has to go on past a
        // valid preset. The returned table is ignored, as only the errors matter here.
        factory::parseBankTable (R"({ "revision": 1, "presets": [ { )" + good + " }, { " + fault.row + " } ] }", errors);
        // Looks for the message among all errors joined together, because one fault may lead to
        // more than one.
        EXPECT_TRUE (errors.joinIntoString ("\n").contains (fault.message)) << errors.joinIntoString ("\n");
    }

    juce::StringArray errors;
    // A repeated name can only show between two rows, so it does not fit the list of single rows
    // above.
    factory::parseBankTable (R"({ "revision": 1, "presets": [ { )" + good + " }, { " + good + " } ] }", errors);
    EXPECT_TRUE (errors.joinIntoString ("\n").contains ("used twice"));

    // The errors of the previous call would otherwise still be in the list. The good row alone
    // must then parse without any, which shows that the messages above came from the faulty rows.
    errors.clear();
    const auto table = factory::parseBankTable (R"({ "revision": 1, "presets": [ { )" + good + " } ] }", errors);
    EXPECT_TRUE (errors.isEmpty()) << errors.joinIntoString ("\n");
    ASSERT_EQ (table.presets.size(), 1u);
    // ECHO is at index 1, and an engine not named in "on" is off.
    EXPECT_EQ (table.presets[0].engineOn, (std::array<bool, 6> { false, true, false, false, false, false }));
}

TEST (FactoryBankTable, TheStampChangesWithAnyPresetFile)
{
    juce::StringArray errors;
    auto table = factory::parseBankTable (R"({ "revision": 3, "presets": [ { "name": "A", "categories": ["DELAY"], "sound": "s", "flow": "CHAIN", "on": ["ECHO"] } ] })", errors);
    ASSERT_TRUE (errors.isEmpty());
    // The stamp is rendered as one more file of the bank, and at() throws if it is absent.
    const auto stamp = factory::renderFactoryBank (table).at ("bank.stamp");
    // Revision 3 appears as "r3" and more text follows it, which is the part that can tell two
    // banks of one revision apart.
    EXPECT_TRUE (stamp.startsWith ("QUIRN FACTORY BANK r3 ")) << stamp;

    // The revision stays at 3, so only the changed preset can make the new stamp differ. Without
    // that, an edited bank could go out under an old stamp and never be installed over the earlier
    // one.
    table.presets[0].values[ids::echoFeedback] = 0.5;
    EXPECT_NE (factory::renderFactoryBank (table).at ("bank.stamp"), stamp);
}

TEST_F (FactoryPresets, AFirstStartInstallsTheShippedBankOnceAndAgainOnlyWhenItChanges)
{
    // No shared folder anywhere, only the bank shipped beside the program.
    const test::ScopedEnv noShared ("MORVEL_FACTORY_SHARED_DIR", nullptr);
    // A folder that is never created, so a bank installed on the machine running the test cannot
    // be picked up.
    const test::ScopedEnv noDataDirs ("XDG_DATA_DIRS", root.getChildFile ("no-data-dirs").getFullPathName().toRawUTF8());
    const auto shipped = root.getChildFile ("program/Factory Presets");
    // A copy, because the end of this test edits the stamp and deletes a preset.
    ASSERT_TRUE (committedBank().copyDirectoryTo (shipped));
    const test::ScopedEnv shippedDir ("MORVEL_FACTORY_SHIPPED_DIR", shipped.getFullPathName().toRawUTF8());
    // Fatal, since every processor below would install from some other folder if the lookup did
    // not end here.
    ASSERT_EQ (getFactorySharedFolder(), shipped);

    const auto factoryFolder = presetRoot.getChildFile ("Factory");
    const int bankSize = (int) bankTable().presets.size();
    {
        // Constructing the processor performs the install. The block ends its life before the
        // files are inspected and the next start is tried.
        MorvelAudioProcessor first;
        EXPECT_EQ ((int) first.presets.size(), bankSize);
        for (const auto& preset : bankTable().presets)
            EXPECT_GE (first.findPresetByKey (preset.name), 0) << preset.name;
    }
    // Trimmed on both sides, as the installed stamp is stored without the white space that may
    // surround the shipped one.
    EXPECT_EQ (factoryFolder.getChildFile ("factory.stamp").loadFileAsString().trim(),
               shipped.getChildFile ("bank.stamp").loadFileAsString().trim());
    for (const auto& file : shipped.findChildFiles (juce::File::findFiles, false, presetWildcards))
        EXPECT_EQ (factoryFolder.getChildFile (file.getFileName()).loadFileAsString(), file.loadFileAsString());

    // A second start copies nothing: the installed folder is the very same one.
    struct stat before {}, after {};
    // The inode number identifies the folder itself. A new folder moved into its place would have
    // the same path and much the same files, but normally another number.
    ASSERT_EQ (::stat (factoryFolder.getFullPathName().toRawUTF8(), &before), 0);
    // Covers the other way to copy again, which is rewriting files inside the same folder: the
    // inode would stay, but this time would move.
    const auto stampTime = factoryFolder.getChildFile ("factory.stamp").getLastModificationTime();
    {
        MorvelAudioProcessor second;
        EXPECT_EQ ((int) second.presets.size(), bankSize);
    }
    ASSERT_EQ (::stat (factoryFolder.getFullPathName().toRawUTF8(), &after), 0);
    EXPECT_EQ (before.st_ino, after.st_ino);
    EXPECT_EQ (factoryFolder.getChildFile ("factory.stamp").getLastModificationTime(), stampTime);

    // A shipped bank with a new stamp replaces the installed one at the next start.
    shipped.getChildFile ("bank.stamp").replaceWithText ("QUIRN FACTORY BANK r999 next\n");
    // With one preset gone from the shipped bank, the count below must drop by one. That shows the
    // update also removes installed presets and does not merely add or overwrite.
    shipped.getChildFile (factory::factoryPresetFileName (bankTable().presets.front())).deleteFile();
    {
        MorvelAudioProcessor third;
        EXPECT_EQ ((int) third.presets.size(), bankSize - 1);
    }
    EXPECT_EQ (factoryFolder.getChildFile ("factory.stamp").loadFileAsString().trim(), "QUIRN FACTORY BANK r999 next");
}

TEST_F (FactoryPresets, TheShippedBankIsFoundFromTheModulesOwnPath)
{
    // Both paths are relative to the test's root; the first is the binary and the second the
    // folder expected for it.
    struct Case
    {
        const char* module;
        const char* folder;
    };
    // Inside a bundle the bank is in Contents/Resources, whatever the architecture folder is
    // called; elsewhere it is beside the binary. The last row shows that a parent folder named
    // Contents does not make a bundle by itself.
    const Case cases[] {
        { "build/QUIRN.vst3/Contents/x86_64-linux/QUIRN.so", "build/QUIRN.vst3/Contents/Resources/Factory Presets" },
        { "build/QUIRN.vst3/Contents/aarch64-linux/QUIRN.so", "build/QUIRN.vst3/Contents/Resources/Factory Presets" },
        { "opt/quirn/QUIRN", "opt/quirn/Factory Presets" },
        { "opt/Contents/bin/QUIRN", "opt/Contents/bin/Factory Presets" }, // a "Contents" folder outside a bundle
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.module);
        // None of these paths is created, so the answer has to follow from the path alone.
        EXPECT_EQ (shippedFactoryFolder (root.getChildFile (c.module)), root.getChildFile (c.folder));
    }

    // The override: a path names the folder, anything else turns the shipped bank off.
    {
        const test::ScopedEnv at ("MORVEL_FACTORY_SHIPPED_DIR", root.getChildFile ("here").getFullPathName().toRawUTF8());
        // The folder "here" does not exist either: an absolute override is returned as it is,
        // without looking for a bank in it.
        EXPECT_EQ (getShippedFactoryFolder(), root.getChildFile ("here"));
    }
    {
        const test::ScopedEnv off ("MORVEL_FACTORY_SHIPPED_DIR", "off");
        // An empty File means that there is no shipped bank at all, not that a folder is missing.
        EXPECT_EQ (getShippedFactoryFolder(), juce::File());
    }
    {
        const test::ScopedEnv unset ("MORVEL_FACTORY_SHIPPED_DIR", nullptr);
        // Where the test program stands depends on the build, so the expected folder is worked out
        // from its actual path by the function checked above.
        EXPECT_EQ (getShippedFactoryFolder(),
                   shippedFactoryFolder (juce::File::getSpecialLocation (juce::File::currentExecutableFile)));
    }

    // The shipped bank is used only when no shared folder exists: an installed one comes first.
    const auto shipped = root.getChildFile ("shipped");
    ASSERT_TRUE (shipped.createDirectory());
    const test::ScopedEnv noShared ("MORVEL_FACTORY_SHARED_DIR", nullptr);
    const test::ScopedEnv shippedDir ("MORVEL_FACTORY_SHIPPED_DIR", shipped.getFullPathName().toRawUTF8());
    const test::ScopedEnv dataDirs ("XDG_DATA_DIRS", root.getChildFile ("share").getFullPathName().toRawUTF8());
    // The data folder exists but holds no bank yet, so the lookup goes on to the shipped one.
    ASSERT_TRUE (root.getChildFile ("share").createDirectory());
    EXPECT_EQ (getFactorySharedFolder(), shipped);
    const auto installed = root.getChildFile ("share/Wexmoor/QUIRN/Factory Presets");
    ASSERT_TRUE (installed.createDirectory());
    // Both folders exist at this point, so this is the check that decides their order.
    EXPECT_EQ (getFactorySharedFolder(), installed);
    ASSERT_TRUE (installed.deleteRecursively());
    ASSERT_TRUE (shipped.deleteRecursively());
    // The result is a path that does not exist, so a caller cannot take a returned folder as proof
    // that there is a bank.
    EXPECT_EQ (getFactorySharedFolder(), installed); // neither exists: the usual install place
}
