/*
 * Reads preset XML into a tree, brings values of older files to the current scale and writes trees
 * back. Text passes a size limit and a tag scan before the XML parser sees it. The migrations
 * change the tree in memory and share one flag, rewriteAllowed, which a failed backup clears and
 * nothing sets again, so the file on disk is replaced only while its old content is kept
 * elsewhere. Each backup therefore has to come before the single rewrite at the end.
 */
#include "storage/PresetFile.h"

#include "platform/Platform.h"
#include "storage/PresetFolders.h"
#include "storage/SafeFiles.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace morvel
{
namespace
{
const juce::Identifier paramsType ("PARAMS");

// A missing marker reads as empty text and so as 0, which is what makes an unmarked file migrate.
int readMarker (const juce::ValueTree& tree, const char* marker)
{
    return tree.getProperty (marker).toString().getIntValue();
}

double readDecimal (const juce::ValueTree& params, const char* id)
{
    return params.getProperty (id).toString().getDoubleValue();
}

// The stored value as single precision without undefined behaviour for huge values.
float toSingle (double v)
{
    constexpr auto largest = (double) std::numeric_limits<float>::max();
    if (v > largest)
        return std::numeric_limits<float>::infinity();
    if (v < -largest)
        return -std::numeric_limits<float>::infinity();
    return (float) v;
}

// Numbers outside 0..1 move to the nearer end, so the divisor in the mix migration stays between 2
// and 3.
double clampedUnit (double v)
{
    return v < 0.0 ? 0.0 : std::min (v, 1.0);
}

// Returns the position just after the terminator, or null when it does not occur before end; the
// length test keeps memcmp inside the text.
const char* skipPast (const char* p, const char* end, const char* terminator)
{
    const auto length = std::strlen (terminator);
    for (; p + length <= end; ++p)
        if (std::memcmp (p, terminator, length) == 0)
            return p + length;
    return nullptr;
}

// Shared shape of the three migrations: marker check, optional backup, value changes.
template <typename Change>
bool runMigration (juce::ValueTree& tree, const juce::File& file, bool& rewriteAllowed, const char* marker,
                   bool backUp, Change&& change)
{
    if (readMarker (tree, marker) >= 1)
        return false;

    auto params = tree.getChildWithName (paramsType);
    if (params.isValid())
    {
        // A failed backup only blocks the rewrite. The values still change in memory, so the
        // preset loads on the right scale.
        if (backUp && ! backupPresetFile (file))
            rewriteAllowed = false;
        // params refers to the same node as the child inside tree, so these changes show up in
        // tree without being put back.
        change (params);
    }
    tree.setProperty (marker, 1, nullptr);
    return true;
}
} // namespace

bool isAcceptablePresetXml (const juce::String& text, int maxDepth)
{
    const auto* p = text.toRawUTF8();
    const auto* end = p + std::strlen (p);
    int depth = 0;

    while (p < end)
    {
        if (*p != '<')
        {
            ++p;
            continue;
        }

        // Comments and CDATA also start with "<!", so they are tested before the branch that
        // refuses such declarations. Their content is skipped whole, and a "<" inside it does not
        // count as a tag.
        if (end - p >= 4 && std::memcmp (p, "<!--", 4) == 0)
            p = skipPast (p + 4, end, "-->");
        else if (end - p >= 9 && std::memcmp (p, "<![CDATA[", 9) == 0)
            p = skipPast (p + 9, end, "]]>");
        else if (end - p >= 2 && p[1] == '!')
            return false; // DOCTYPE, ENTITY and friends: external entities and expansion bombs
        else if (end - p >= 2 && p[1] == '?')
            p = skipPast (p + 2, end, "?>");
        else
        {
            const bool closing = end - p >= 2 && p[1] == '/';
            char quote = 0;
            const char* q = p + 1;
            for (; q < end; ++q)
            {
                // A ">" inside a quoted attribute value does not end the tag: in <a b="x>y"> the
                // second one does.
                if (quote != 0)
                    quote = *q == quote ? 0 : quote;
                else if (*q == '"' || *q == '\'')
                    quote = *q;
                else if (*q == '>')
                    break;
            }
            if (q >= end)
                return false;

            // A self-closing element leaves the depth alone: <a><b/></a> runs 1, 1, 0. With a
            // limit of 32, the 33rd open element is refused.
            if (closing)
                --depth;
            else if (q[-1] != '/' && ++depth > maxDepth)
                return false;
            p = q + 1;
        }

        // An unterminated comment, CDATA section or processing instruction ends here, before the
        // loop compares a null pointer.
        if (p == nullptr)
            return false;
    }
    return true;
}

juce::ValueTree parsePresetFile (const juce::File& file)
{
    juce::String text;
    if (! readBoundedText (file, maxPresetFileBytes, text) || ! isAcceptablePresetXml (text))
        return {};

    juce::XmlDocument document (text);
    const auto xml = document.getDocumentElement();
    return xml != nullptr ? juce::ValueTree::fromXml (*xml) : juce::ValueTree();
}

bool backupPresetFile (const juce::File& file)
{
    const auto folder = getPresetRoot().getChildFile (presetBackupFolderName);
    if (! folder.isDirectory())
        folder.createDirectory();

    const auto target = folder.getChildFile (file.getFileName());
    // An existing copy is kept, so a later migration cannot replace the original content with a
    // partly migrated one.
    if (! target.existsAsFile())
        copyFileSafely (file, target);
    return target.existsAsFile();
}

bool migratePresetBoost (juce::ValueTree& tree, const juce::File& file, bool& rewriteAllowed)
{
    return runMigration (tree, file, rewriteAllowed, "boostV", true, [] (juce::ValueTree& params)
    {
        for (const auto* id : { "vinyl_detune", "vinyl_chorus", "vinyl_tape", "drive_drive",
                                "drive_character", "drive_tone", "drive_weight" })
        {
            if (! params.hasProperty (id))
                continue;
            const float x = toSingle (readDecimal (params, id));
            // Tone shrinks around its centre, so 0.5 stays and 1.0 becomes 0.8; the others shrink
            // towards zero, so 1.0 becomes 0.6.
            const float scaled = std::strcmp (id, "drive_tone") == 0 ? (x - 0.5f) * 0.6f + 0.5f : x * 0.6f;
            params.setProperty (id, (double) scaled, nullptr);
        }
    });
}

bool migratePresetMix (juce::ValueTree& tree, const juce::File& file, bool& rewriteAllowed)
{
    return runMigration (tree, file, rewriteAllowed, "mixV", true, [] (juce::ValueTree& params)
    {
        for (const auto* id : { "grain_mix", "echo_mix", "space_mix", "reverse_mix" })
        {
            if (! params.hasProperty (id))
                continue;
            const double d = clampedUnit (readDecimal (params, id));
            // Maps 0 to 0, 0.5 to 0.2 and 1 to one third.
            params.setProperty (id, d / (d + 2.0), nullptr);
        }
    });
}

bool migratePresetEcho (juce::ValueTree& tree, const juce::File& file, bool& rewriteAllowed)
{
    // Looked up beforehand because the backup is decided before the change runs; without an
    // echo_time only the marker is set.
    const bool hasEchoTime = tree.getChildWithName (paramsType).hasProperty ("echo_time");
    return runMigration (tree, file, rewriteAllowed, "echoV", hasEchoTime, [] (juce::ValueTree& params)
    {
        if (! params.hasProperty ("echo_time"))
            return;
        const double d = clampedUnit (readDecimal (params, "echo_time"));
        // Snaps to one of five steps and places it on a scale of ninths: 0.6 gives round(2.4) = 2,
        // stored as 2/9.
        params.setProperty ("echo_time", std::round (d * 4.0) / 9.0, nullptr);
    });
}

void migratePresetTree (juce::ValueTree& tree, const juce::File& file)
{
    bool rewriteAllowed = true;
    bool ran = migratePresetBoost (tree, file, rewriteAllowed);
    // The call stands left of ||, otherwise an earlier migration that ran would short-circuit this
    // one away.
    ran = migratePresetMix (tree, file, rewriteAllowed) || ran;
    ran = migratePresetEcho (tree, file, rewriteAllowed) || ran;
    if (ran && rewriteAllowed)
        writePresetFile (tree, file);
}

juce::String presetXmlText (const juce::ValueTree& tree)
{
    const auto xml = tree.createXml();
    return xml != nullptr ? xml->toString() : juce::String();
}

bool writePresetFile (const juce::ValueTree& tree, const juce::File& file)
{
    const auto text = presetXmlText (tree).toStdString();
    // An invalid tree gives empty text, and stopping here keeps it from replacing a preset with an
    // empty file.
    return ! text.empty() && replaceFileContents (file, text.data(), text.size());
}

bool overwritePresetFile (const juce::ValueTree& tree, const juce::File& file)
{
    const auto text = presetXmlText (tree).toStdString();
    return ! text.empty()
           && replaceFileRetiringOld (file, text.data(), text.size(),
                                      [] (const juce::File& old) { return platform::moveToTrash (old); });
}
} // namespace morvel
