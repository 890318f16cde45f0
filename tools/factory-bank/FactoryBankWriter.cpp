/*
 * Turns the JSON table of factory presets into preset files and a text stamp that identifies the
 * bank. Parsing checks each row and stores plain settings as normalised values in a PresetSpec,
 * adding problems to a shared error list instead of stopping at the first. Rendering loads a spec
 * into a throwaway parameter host, fills gaps with parameter defaults and builds the preset tree
 * from it. Writing clears out preset files the table no longer names, saves the rest and finishes
 * with the stamp. Neither rendering nor writing validates a spec again, so callers should look at
 * the parse errors before going on.
 */
#include "tools/factory-bank/FactoryBankWriter.h"

#include "processor/LfoSlots.h"
#include "processor/Parameters.h"
#include "storage/PresetCategories.h"
#include "storage/PresetEntry.h"
#include "storage/PresetFile.h"
#include "storage/PresetFolders.h"
#include "storage/PresetNames.h"
#include "storage/SafeFiles.h"

#include <set>

namespace morvel::factory
{
namespace
{
// The position in this list is the engine index used for order, engineOn and bypassIds, so these
// arrays must keep the same order.
constexpr const char* engineNames[] { "GRAIN", "ECHO", "SPACE", "VINYL", "REVERSE", "DRIVE" };
constexpr const char* bypassIds[] { ids::grainBypass, ids::echoBypass, ids::spaceBypass,
                                    ids::vinylBypass, ids::reverseBypass, ids::driveBypass };
// The position here is passed on as the plain value of the path mode parameter, so the order has
// to match that parameter's.
constexpr const char* flowNames[] { "CHAIN", "PARALLEL", "SPIRAL" };

// Whether the LFO page offers a knob of this label on an engine target (DRY IN and WET OUT
// carry their own name).
bool pageOffersKnob (int target, const juce::String& label)
{
    // Targets 6 and 7 are DRY IN and WET OUT. They have no row in lfoKnobLabels, so they must
    // return before the lookup below.
    if (target >= 6)
        return true;
    // A row may hold null entries, which are skipped. The target must not be negative, because it
    // is cast to an unsigned index.
    for (const auto* knob : morvel::lfoKnobLabels[(size_t) target])
        if (knob != nullptr && label == knob)
            return true;
    return false;
}

// The first six entries repeat engineNames in the same order, which lets a target below 6 double
// as an engine index.
constexpr const char* lfoTargetNames[] { "GRAIN", "ECHO", "SPACE", "VINYL", "REVERSE", "DRIVE", "DRY IN", "WET OUT" };

// These four tables are indexed by the zero-based LFO number, while the JSON counts from 1.
const std::array<const char*, 3> lfoDepthIds { ids::lfo1Depth, ids::lfo2Depth, ids::lfo3Depth };
const std::array<const char*, 3> lfoShapeIds { ids::lfo1Shape, ids::lfo2Shape, ids::lfo3Shape };
const std::array<const char*, 3> lfoSyncIds { ids::lfo1Sync, ids::lfo2Sync, ids::lfo3Sync };
const std::array<const char*, 3> lfoPhaseIds { ids::lfo1Phase, ids::lfo2Phase, ids::lfo3Phase };

// The 99 parameters with their ranges and defaults, without a processor around them.
class ParameterHost : public juce::AudioProcessor
{
public:
    // The null argument means no undo manager is attached.
    ParameterHost() : parameters (*this, nullptr, "PARAMETERS", createParameterLayout()) {}

    // Dereferences without a check, so the id must exist in the layout. Ids taken from the JSON
    // "params" object are looked up through parameters.getParameter and tested for null instead.
    juce::RangedAudioParameter& get (const juce::String& id) { return *parameters.getParameter (id); }

    // The overrides from here on are the least AudioProcessor demands; the class is used for its
    // parameters and processes no audio.
    const juce::String getName() const override { return "factory bank writer"; }
    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}

    juce::AudioProcessorValueTreeState parameters;
};

// Exact, case-sensitive search that returns -1 when nothing matches. The count must not exceed the
// length of the array.
int indexOf (const char* const* names, int count, const juce::String& name)
{
    for (int i = 0; i < count; ++i)
        if (name == names[i])
            return i;
    return -1;
}

int engineIndex (const juce::String& name) { return indexOf (engineNames, 6, name); }

// A plain value (number, choice text or bool) of one parameter as its normalised value.
bool normalisedValue (juce::RangedAudioParameter& parameter, const juce::var& value, double& normalised, juce::String& error)
{
    // Choices are given by their text, never by number. The index found is then normalised: with
    // three choices, index 1 becomes 0.5.
    if (auto* choice = dynamic_cast<juce::AudioParameterChoice*> (&parameter))
    {
        const int index = value.isString() ? choice->choices.indexOf (value.toString()) : -1;
        if (index < 0)
        {
            error = "needs one of " + choice->choices.joinIntoString (", ");
            return false;
        }
        normalised = (double) choice->convertTo0to1 ((float) index);
        return true;
    }
    // Booleans are tested before numbers so that a switch accepts only true or false, not 0 or 1.
    if (dynamic_cast<juce::AudioParameterBool*> (&parameter) != nullptr)
    {
        if (! value.isBool())
        {
            error = "needs true or false";
            return false;
        }
        normalised = (bool) value ? 1.0 : 0.0;
        return true;
    }
    if (! (value.isDouble() || value.isInt() || value.isInt64()))
    {
        error = "needs a number";
        return false;
    }
    // Both ends of the range are allowed. A value beyond them is an error rather than being
    // clamped, so a typing mistake in the table does not turn into a different sound.
    const auto& range = parameter.getNormalisableRange();
    const auto plain = (double) value;
    if (plain < (double) range.start || plain > (double) range.end)
    {
        error = "lies outside " + juce::String (range.start) + " .. " + juce::String (range.end);
        return false;
    }
    // The conversion goes through the parameter itself, so any skew in its range is respected.
    normalised = (double) parameter.convertTo0to1 ((float) plain);
    return true;
}

// Anything that is not an array, including a missing key, gives an empty list; the callers' own
// checks then report what is lacking.
juce::StringArray stringsOf (const juce::var& list)
{
    juce::StringArray strings;
    if (const auto* array = list.getArray())
        for (const auto& item : *array)
            strings.add (item.toString());
    return strings;
}

// Reads one row and always returns a spec, even a faulty one, so that a single run can report
// every problem in the table. Missing keys read as empty values and are caught by the checks.
PresetSpec parsePreset (const juce::var& row, ParameterHost& host, juce::StringArray& errors)
{
    PresetSpec preset;
    preset.name = row["name"].toString();
    const auto where = "\"" + preset.name + "\": ";
    const auto fail = [&] (const juce::String& message) { errors.add (where + message); };

    if (preset.name.isEmpty() || preset.name != trimText (preset.name) || preset.name != toPresetUpperCase (preset.name))
        fail ("the name must be upper case, trimmed and not empty");
    if (preset.name.length() > maxPresetNameLength)
        fail ("the name is longer than " + juce::String (maxPresetNameLength) + " characters");
    // factoryPresetFileName uses the name unchanged, so a name that would have to be altered for
    // the file system is refused here.
    if (presetBaseFileName (preset.name) != preset.name)
        fail ("the name is not usable as a file name");

    preset.sound = row["sound"].toString();
    if (preset.sound.isEmpty())
        fail ("no \"sound\" line");

    for (const auto& name : stringsOf (row["categories"]))
    {
        const int index = presetCategoryIndex (name);
        if (index < firstPresetCategory || index > lastPresetCategory)
            fail ("unknown category " + name);
        else if (std::find (preset.categories.begin(), preset.categories.end(), index) != preset.categories.end())
            fail ("category " + name + " twice");
        else
            preset.categories.push_back (index);
    }
    // Counts only the accepted categories, so a row whose sole category is unknown gets two
    // messages.
    if (preset.categories.empty() || preset.categories.size() > 2)
        fail ("needs one or two categories");

    preset.pathMode = indexOf (flowNames, 3, row["flow"].toString());
    if (preset.pathMode < 0)
        fail ("\"flow\" must be CHAIN, PARALLEL or SPIRAL");

    if (row.hasProperty ("order"))
    {
        const auto names = stringsOf (row["order"]);
        std::set<int> seen;
        // The slot limit keeps a list that is too long from writing past the array; its length is
        // reported below.
        for (int slot = 0; slot < names.size() && slot < 6; ++slot)
        {
            preset.order[(size_t) slot] = engineIndex (names[slot]);
            seen.insert (preset.order[(size_t) slot]);
        }
        // Six names, six distinct indices and no -1 together prove a permutation. Naming GRAIN
        // twice among six, for example, leaves only five distinct indices.
        if (names.size() != 6 || seen.size() != 6 || seen.count (-1) != 0)
            fail ("\"order\" must name each of the six engines once");
    }

    for (const auto& name : stringsOf (row["on"]))
    {
        const int engine = engineIndex (name);
        if (engine < 0)
            fail ("unknown engine " + name + " in \"on\"");
        else
            preset.engineOn[(size_t) engine] = true;
    }
    if (std::find (preset.engineOn.begin(), preset.engineOn.end(), true) == preset.engineOn.end())
        fail ("no engine is on");

    // Leaving out "params" is allowed; presetValue then supplies the defaults.
    if (auto* values = row["params"].getDynamicObject())
    {
        for (const auto& property : values->getProperties())
        {
            const auto id = property.name.toString();
            auto* parameter = host.parameters.getParameter (id);
            if (parameter == nullptr)
            {
                fail ("unknown parameter " + id);
                continue;
            }
            // Bypasses, path mode and LFO settings are derived from their own keys further down.
            // Accepting them here would give one parameter two sources.
            if (! isPresetParameter (id) || id.endsWith ("_bypass") || id == ids::pathMode || id.startsWith ("lfo"))
            {
                fail (id + " is not set through \"params\" (presets store no " + id
                      + ", or it has its own key: \"on\", \"flow\", \"lfo\")");
                continue;
            }
            double normalised = 0.0;
            juce::String error;
            if (normalisedValue (*parameter, property.value, normalised, error))
                preset.values[id] = normalised;
            else
                fail (id + " " + error);
        }
    }
    else if (row.hasProperty ("params"))
    {
        fail ("\"params\" must be an object");
    }

    // An unknown flow is -1 at this point and has already been reported; it is raised to 0 so the
    // conversion gets a valid index. The bypass values below are inverted: an engine that is on
    // stores 0.
    preset.values[ids::pathMode] = (double) host.get (ids::pathMode).convertTo0to1 ((float) juce::jmax (0, preset.pathMode));
    for (int engine = 0; engine < 6; ++engine)
        preset.values[bypassIds[engine]] = preset.engineOn[(size_t) engine] ? 0.0 : 1.0;

    if (const auto* links = row["lfo"].getArray())
    {
        std::set<int> used;
        for (const auto& link : *links)
        {
            LfoSpec lfo;
            // A missing "lfo" reads as 0 and becomes -1, which the range check below rejects.
            lfo.lfo = (int) link["lfo"] - 1;
            lfo.target = indexOf (lfoTargetNames, 8, link["target"].toString());
            // DRY IN and WET OUT serve as their own label, so a "knob" given with them is ignored.
            lfo.label = lfo.target >= 6 ? juce::String (lfoTargetNames[lfo.target]) : link["knob"].toString();
            lfo.shape = link["shape"].toString();
            lfo.sync = link["sync"].toString();
            lfo.depth = (double) link["depth"];
            lfo.phase = link.hasProperty ("phase") ? (double) link["phase"] : 0.0;

            const auto what = "LFO " + link["lfo"].toString() + ": ";
            // The range is tested before the number is put in the set. The row must be skipped on
            // failure because the number indexes the id tables below.
            if (lfo.lfo < 0 || lfo.lfo > 2 || ! used.insert (lfo.lfo).second)
            {
                fail (what + "\"lfo\" must be 1, 2 or 3, each once");
                continue;
            }
            // The negative target has to be handled first, since the later branches use it as an
            // index. Unlike a bad LFO number, these faults do not skip the link, so its other
            // settings are checked too.
            if (lfo.target < 0)
                fail (what + "unknown target " + link["target"].toString());
            else if (! pageOffersKnob (lfo.target, lfo.label))
                fail (what + "the LFO page offers no knob " + lfo.label + " on " + lfoTargetNames[lfo.target]);
            else if (lfo.target < 6 && ! preset.engineOn[(size_t) lfo.target])
                fail (what + "turns a knob of " + juce::String (lfoTargetNames[lfo.target]) + ", which is off");

            // Shape and sync go through the same choice check as ordinary parameters, and only a
            // valid text is stored.
            const auto setChoice = [&] (const char* id, const juce::String& text) {
                double normalised = 0.0;
                juce::String error;
                if (normalisedValue (host.get (id), text, normalised, error))
                    preset.values[id] = normalised;
                else
                    fail (what + id + " " + error);
            };
            setChoice (lfoShapeIds[(size_t) lfo.lfo], lfo.shape);
            setChoice (lfoSyncIds[(size_t) lfo.lfo], lfo.sync);
            // Zero depth is refused, while a depth of exactly 1 is accepted. The negated form also
            // rejects a value that is not a number.
            if (! (lfo.depth > 0.0 && lfo.depth <= 1.0))
                fail (what + "\"depth\" must lie in (0, 1]");
            if (! (lfo.phase >= 0.0 && lfo.phase < 1.0))
                fail (what + "\"phase\" must lie in [0, 1)");
            // Depth and phase are stored as normalised values without conversion. The clamp
            // matters only for values already reported: a depth of 1.4 is an error and is kept as
            // 1.0.
            preset.values[lfoDepthIds[(size_t) lfo.lfo]] = juce::jlimit (0.0, 1.0, lfo.depth);
            preset.values[lfoPhaseIds[(size_t) lfo.lfo]] = juce::jlimit (0.0, 1.0, lfo.phase);
            preset.lfos.push_back (lfo);
        }
    }
    return preset;
}

// Built once on the first call and then shared, so presetValue does not create a host for each
// lookup. getDefaultValue is already normalised, like the values in a spec.
const std::map<juce::String, double>& defaultValues()
{
    static const std::map<juce::String, double> defaults = [] {
        ParameterHost host;
        std::map<juce::String, double> values;
        for (auto* parameter : host.getParameters())
            if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
                values[ranged->paramID] = (double) ranged->getDefaultValue();
        return values;
    }();
    return defaults;
}
} // namespace

BankTable parseBankTable (const juce::String& jsonText, juce::StringArray& errors)
{
    BankTable table;
    juce::var root;
    const auto parsed = juce::JSON::parse (jsonText, root);
    // Only unreadable JSON ends the parse early; later problems are collected while the table is
    // still filled.
    if (parsed.failed())
    {
        errors.add ("bank.json: " + parsed.getErrorMessage());
        return table;
    }

    table.revision = (int) root["revision"];
    if (table.revision < 1)
        errors.add ("bank.json: \"revision\" must be 1 or more");

    // One host serves all rows, because parsing reads ranges and choices but never sets a
    // parameter.
    ParameterHost host;
    std::set<juce::String> names;
    if (const auto* rows = root["presets"].getArray())
        for (const auto& row : *rows)
        {
            table.presets.push_back (parsePreset (row, host, errors));
            // Names become file names and map keys in renderFactoryBank, where a second preset of
            // the same name would replace the first.
            if (! names.insert (table.presets.back().name).second)
                errors.add ("\"" + table.presets.back().name + "\": the name is used twice");
        }
    if (table.presets.empty())
        errors.add ("bank.json: no presets");
    return table;
}

BankTable readBankTable (const juce::File& jsonFile, juce::StringArray& errors)
{
    if (! jsonFile.existsAsFile())
    {
        errors.add (jsonFile.getFullPathName() + " does not exist");
        return {};
    }
    return parseBankTable (jsonFile.loadFileAsString(), errors);
}

// The preset's own value wins, then the parameter's default. An id known to neither gives 0.
double presetValue (const PresetSpec& preset, const juce::String& parameterId)
{
    if (const auto found = preset.values.find (parameterId); found != preset.values.end())
        return found->second;
    const auto& defaults = defaultValues();
    const auto fallback = defaults.find (parameterId);
    return fallback != defaults.end() ? fallback->second : 0.0;
}

juce::ValueTree makeFactoryPresetTree (const PresetSpec& preset)
{
    // Every parameter is set, including those the preset leaves at default. This has to come
    // before fxEnableMask and buildPresetTree, which are both handed the host's parameters.
    ParameterHost host;
    for (auto* parameter : host.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
            ranged->setValueNotifyingHost ((float) presetValue (preset, ranged->paramID));

    // Placed by LFO number, not by order in the table; an LFO without a link keeps its
    // default-constructed entry.
    std::array<PresetLfoLink, 3> links;
    for (const auto& lfo : preset.lfos)
        links[(size_t) lfo.lfo] = { lfo.target, lfo.label };

    PresetEntry entry;
    entry.name = preset.name;
    entry.author = bankAuthor;
    // The writer's own form: cat0 1 (read as "none" for shipped files), then the categories.
    entry.cat0 = 1;
    // An unused category slot holds -1.
    entry.cat1 = preset.categories.size() > 0 ? preset.categories[0] : -1;
    entry.cat2 = preset.categories.size() > 1 ? preset.categories[1] : -1;
    entry.fxMask = fxEnableMask (host.parameters);
    entry.params = buildPresetTree (host.getParameters(), preset.order, links);
    return makePresetFileTree (entry, true);
}

juce::String factoryPresetFileName (const PresetSpec& preset)
{
    return preset.name + presetExtension;
}

// Produces the whole bank in memory, keyed by file name, with the stamp as one more entry.
std::map<juce::String, juce::String> renderFactoryBank (const BankTable& table)
{
    std::map<juce::String, juce::String> files;
    for (const auto& preset : table.presets)
        files[factoryPresetFileName (preset)] = presetXmlText (makeFactoryPresetTree (preset));

    // Any change of a preset file changes the stamp, so every installed bank is replaced.
    juce::MemoryOutputStream digestInput;
    // The map iterates in name order, so rearranging presets in the table does not alter the
    // digest. Names are hashed along with the contents, so a rename does. The stamp joins the map
    // only afterwards and is not part of its own digest.
    for (const auto& [name, text] : files)
        digestInput << name << "\n" << text;
    const auto digest = juce::String::toHexString ((juce::int64) digestInput.toUTF8().hashCode64());
    files["bank.stamp"] = "QUIRN FACTORY BANK r" + juce::String (table.revision) + " " + digest + "\n";
    return files;
}

// Makes the folder match the table. Failures on single files are noted and the work goes on. The
// result is true only if the error list is empty at the end, so entries a caller left in it also
// give false.
bool writeFactoryBank (const BankTable& table, const juce::File& folder, juce::StringArray& errors)
{
    if (! folder.isDirectory() && ! folder.createDirectory())
    {
        errors.add ("cannot create " + folder.getFullPathName());
        return false;
    }

    const auto files = renderFactoryBank (table);
    // Deletes each file matching the preset wildcards that the table does not name, so the folder
    // should hold nothing but this bank. Subfolders are not searched.
    for (const auto& existing : folder.findChildFiles (juce::File::findFiles, false, presetWildcards))
        if (files.count (existing.getFileName()) == 0 && ! existing.deleteFile())
            errors.add ("cannot delete " + existing.getFullPathName());

    // Preset files go through the preset writer; the stamp is plain text.
    for (const auto& preset : table.presets)
    {
        // The tree is built anew here while the digest came from the rendered text, so
        // makeFactoryPresetTree must give the same result each time for the stamp to describe
        // these files.
        const auto file = folder.getChildFile (factoryPresetFileName (preset));
        if (! writePresetFile (makeFactoryPresetTree (preset), file))
            errors.add ("cannot write " + file.getFullPathName());
    }
    const auto stamp = folder.getChildFile ("bank.stamp");
    const auto stampText = files.at ("bank.stamp").toStdString();
    if (! replaceFileContents (stamp, stampText.data(), stampText.size()))
        errors.add ("cannot write " + stamp.getFullPathName());
    return errors.isEmpty();
}
} // namespace morvel::factory
