#include "storage/PluginState.h"

#include "processor/MorvelAudioProcessor.h"
#include "storage/HistoryEncoding.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string_view>
#include <utility>
#include <vector>

namespace morvel::state
{
namespace
{
// JUCE's framing magic, "VC2!" read as a little-endian 32-bit integer.
constexpr juce::uint32 blobMagic = 0x21324356;

bool startsWithAt (const char* text, size_t length, size_t at, const char* prefix) noexcept
{
    const size_t n = std::strlen (prefix);
    return at + n <= length && std::memcmp (text + at, prefix, n) == 0;
}

// The position just after the next occurrence of end at or after from, or length.
size_t skipPast (const char* text, size_t length, size_t from, const char* end) noexcept
{
    const size_t n = std::strlen (end);
    for (size_t i = from; i + n <= length; ++i)
        if (std::memcmp (text + i, end, n) == 0)
            return i + n;
    return length;
}

// Texts that JUCE's XML writer copies unchanged: letters and "*+,-./0123456789" (JUCE's
// base64 alphabet among them). Range tests only and no early exit, so that the compiler
// tests many characters at once.
bool needsNoEscaping (const char* text, size_t size) noexcept
{
    juce::uint8 bad = 0;
    for (size_t i = 0; i < size; ++i)
    {
        const auto c = (juce::uint8) text[i];
        const bool letter = (juce::uint8) ((juce::uint8) (c | 0x20) - 'a') < 26;
        const bool digitOrSign = (juce::uint8) (c - '*') < 16;
        bad |= (juce::uint8) ! (letter | digitOrSign);
    }
    return bad == 0;
}

// Attribute values shorter than this are left to JUCE's writer.
constexpr size_t longTextBytes = 4096;
} // namespace

void writeBlob (std::unique_ptr<juce::XmlElement> xml, juce::MemoryBlock& destination)
{
    // JUCE's writer passes every character of an attribute value through its stream one at
    // a time, tens of milliseconds for the loop's megabytes. The long texts of the last child
    // element (the loop's) are taken out when they need no escaping, JUCE writes the rest,
    // and the texts are copied in whole between the quotes they leave empty.
    const int children = xml->getNumChildElements();
    auto* last = children > 0 ? xml->getChildElement (children - 1) : nullptr;
    struct LongText
    {
        juce::Identifier name;
        juce::String value;
        size_t size = 0;
    };
    std::vector<LongText> texts;
    for (int i = 0; last != nullptr && i < last->getNumAttributes(); ++i)
    {
        const auto value = last->getAttributeValue (i);
        const size_t size = std::strlen (value.toRawUTF8());
        if (size >= longTextBytes && needsNoEscaping (value.toRawUTF8(), size))
            texts.push_back ({ last->getAttributeName (i), value, size });
    }
    if (texts.empty())
    {
        juce::AudioProcessor::copyXmlToBinary (*xml, destination);
        return;
    }

    for (const auto& text : texts)
        last->setAttribute (text.name, juce::String());
    xml->removeChildElement (last, false);
    std::unique_ptr<juce::XmlElement> child (last);

    juce::MemoryOutputStream rootText, childText;
    xml->writeTo (rootText, juce::XmlElement::TextFormat().singleLine());
    child->writeTo (childText, juce::XmlElement::TextFormat().singleLine().withoutHeader());

    // The root ends in its closing tag, or in "/>" when the child was its only element.
    const auto closing = "</" + xml->getTagName() + ">";
    const auto* root = static_cast<const char*> (rootText.getData());
    const size_t rootSize = rootText.getDataSize();
    const size_t closingSize = closing.getNumBytesAsUTF8();
    const bool selfClosed = rootSize < closingSize || std::memcmp (root + rootSize - closingSize, closing.toRawUTF8(), closingSize) != 0;
    const size_t head = rootSize - (selfClosed ? 2 : closingSize);

    // Each emptied value sits in the child's start tag (up to its first ">": values escape
    // that character), once, as name="" (values escape quotes).
    const auto* element = static_cast<const char*> (childText.getData());
    const size_t elementSize = childText.getDataSize();
    const auto* tagEnd = static_cast<const char*> (std::memchr (element, '>', elementSize));
    const size_t startTag = tagEnd != nullptr ? (size_t) (tagEnd - element) : elementSize;
    std::vector<std::pair<size_t, const LongText*>> places;
    size_t extra = 0;
    for (const auto& text : texts)
    {
        const auto pattern = " " + text.name.toString() + "=\"\"";
        const std::string_view tag (element, startTag);
        const size_t at = tag.find (pattern.toRawUTF8());
        if (at == std::string_view::npos)
        {
            // Not where it must be: write the whole document the ordinary way.
            for (const auto& t : texts)
                child->setAttribute (t.name, t.value);
            xml->addChildElement (child.release());
            juce::AudioProcessor::copyXmlToBinary (*xml, destination);
            return;
        }
        places.emplace_back (at + pattern.getNumBytesAsUTF8() - 1, &text);
        extra += text.size;
    }
    std::sort (places.begin(), places.end());

    const size_t textSize = head + (selfClosed ? 1 : 0) + elementSize + extra + closingSize;
    juce::MemoryOutputStream out (destination, false);
    out.preallocate (8 + textSize + 1);
    out.writeInt ((int) blobMagic);
    out.writeInt ((int) textSize);
    out.write (root, head);
    if (selfClosed)
        out.writeByte ('>');
    size_t from = 0;
    for (const auto& place : places)
    {
        out.write (element + from, place.first - from);
        out.write (place.second->value.toRawUTF8(), place.second->size);
        from = place.first;
    }
    out.write (element + from, elementSize - from);
    out.write (closing.toRawUTF8(), closingSize);
    out.writeByte (0);
}

bool isParsableBlob (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= 8)
        return false;
    const auto* bytes = static_cast<const char*> (data);
    if (juce::ByteOrder::littleEndianInt (bytes) != blobMagic)
        return false;
    const auto count = (int) juce::ByteOrder::littleEndianInt (bytes + 4);
    if (count <= 0)
        return false;
    return isWithinXmlLimits (bytes + 8, (size_t) std::min (sizeInBytes - 8, count));
}

bool isWithinXmlLimits (const char* text, size_t length)
{
    if (length > maxXmlBytes)
        return false;

    // Follows JUCE's reader: "<?" and comments are skipped, CDATA is text, any "</" closes
    // the element open, and everything else after "<" opens one. A document type (whose
    // entities JUCE would expand without limit) is refused: our blobs never carry one.
    int depth = 0, elements = 0, attributes = 0;
    size_t i = 0;
    while (i < length)
    {
        if (text[i] != '<')
        {
            ++i;
            continue;
        }
        if (startsWithAt (text, length, i, "<?"))
            i = skipPast (text, length, i + 2, "?>");
        else if (startsWithAt (text, length, i, "<!--"))
            i = skipPast (text, length, i + 4, "-->");
        else if (startsWithAt (text, length, i, "<![CDATA["))
            i = skipPast (text, length, i + 9, "]]>");
        else if (startsWithAt (text, length, i, "<!"))
            return false;
        else if (startsWithAt (text, length, i, "</"))
        {
            depth = std::max (0, depth - 1);
            i = skipPast (text, length, i + 2, ">");
        }
        else
        {
            if (++elements > maxXmlElements || ++depth > maxXmlDepth)
                return false;
            bool selfClosing = false;
            for (++i; i < length; ++i)
            {
                const char c = text[i];
                if (c == '"' || c == '\'')
                {
                    // A quoted value, the loop's megabytes among them, is passed over in one go.
                    const auto* end = static_cast<const char*> (std::memchr (text + i + 1, c, length - i - 1));
                    if (end == nullptr)
                    {
                        i = length;
                        break;
                    }
                    i = (size_t) (end - text);
                }
                else if (c == '=')
                {
                    if (++attributes > maxXmlAttributes)
                        return false;
                }
                else if (c == '>')
                {
                    selfClosing = text[i - 1] == '/';
                    ++i;
                    break;
                }
            }
            if (selfClosing)
                --depth;
        }
    }
    return true;
}
} // namespace morvel::state

namespace
{
using namespace morvel;

// Element and attribute names of the state tree.
const juce::Identifier paramType ("PARAM"), lfoRoutingType ("LFO_ROUTING"), lfoType ("LFO"),
    fxOrderType ("FX_ORDER"), envPointsType ("ENV_POINTS"), pointType ("PT"), freezeBufferType ("FREEZE_BUFFER");
const juce::Identifier idAttr ("id"), valueAttr ("value"), loopShapeAttr ("loopShape"), uiScaleAttr ("uiScale"),
    presetSelKeyAttr ("presetSelKey"), favKeysAttr ("favKeys"), stateVersionAttr ("stateVersion"),
    presetSelAttr ("presetSel"), favoritesAttr ("favorites"), indexAttr ("index"), engineAttr ("engine"),
    paramAttr ("param"), pointIndexAttr ("i"), xAttr ("x"), yAttr ("y");
const juce::Identifier frozenAttr ("frozen"), freezeStartAttr ("freezeStart"), loopLenAttr ("loopLen"),
    writePosAttr ("writePos"), sampleRateAttr ("sampleRate"), loopBeatsAttr ("loopBeats"), formatAttr ("format"),
    histDryAttr ("histDryB64"), histWetAttr ("histWetB64"), contentLenAttr ("contentLen"),
    windowBackAttr ("windowBack"), anchorBeatsAttr ("anchorBeats"), regionAttr ("region"),
    fineBeatsAttr ("fineBeats"), dryGainAttr ("dryGain"), wetGainAttr ("wetGain"), dryLegacyAttr ("dryB64"),
    wetLegacyAttr ("wetB64");

// How long a save or the render thread waits at least for a text of the loop that the
// other is making before making it too: a text of 8 s of noise takes 15-20 ms here.
constexpr std::chrono::milliseconds historyEncodingPatience { 35 };

constexpr const char* flacFormat = "flac24";
constexpr const char* floatFormat = "f32";

int intProperty (const juce::ValueTree& tree, const juce::Identifier& name, int fallback)
{
    return tree.hasProperty (name) ? (int) tree.getProperty (name) : fallback;
}

double doubleProperty (const juce::ValueTree& tree, const juce::Identifier& name, double fallback)
{
    return tree.hasProperty (name) ? (double) tree.getProperty (name) : fallback;
}

// Sets the value of every PARAM child with this id, adding one when there is none.
void setParamValue (juce::ValueTree& root, const char* id, double value)
{
    bool found = false;
    for (auto child : root)
        if (child.hasType (paramType) && child.getProperty (idAttr).toString() == id)
        {
            child.setProperty (valueAttr, value, nullptr);
            found = true;
        }
    if (! found)
    {
        juce::ValueTree param (paramType);
        param.setProperty (idAttr, juce::String (id), nullptr);
        param.setProperty (valueAttr, value, nullptr);
        root.appendChild (param, nullptr);
    }
}

// Frames [first, first + count) of each channel of a planar stereo block of frames frames.
juce::MemoryBlock planarWindow (const juce::MemoryBlock& block, int frames, int first, int count)
{
    juce::MemoryBlock window ((size_t) count * 2 * sizeof (float));
    const auto* in = static_cast<const float*> (block.getData());
    auto* out = static_cast<float*> (window.getData());
    for (int c = 0; c < 2; ++c)
        std::memcpy (out + (size_t) c * (size_t) count, in + (size_t) c * (size_t) frames + (size_t) first,
                     (size_t) count * sizeof (float));
    return window;
}

// A copy of the loop's history and its shape from one look that saw it whole.
bool steadySnapshot (const FreezeProcessor& engine, FreezeProcessor::SnapshotShape& shape, juce::MemoryBlock& dry,
                     juce::MemoryBlock& wet)
{
    engine.captureStateSnapshot (dry, wet, shape.frozen, shape.freezeStart, shape.contentLength, shape.loopLength,
                                 shape.windowBack, shape.writePos);
    return shape.frozen && shape.loopLength > 0 && shape.contentLength > 0 && dry.getSize() > 0;
}

// Keeps the newest keep frames of each channel of a planar stereo block of frames frames.
void keepNewestFrames (juce::MemoryBlock& block, int frames, int keep)
{
    if (keep == frames)
        return;
    auto kept = planarWindow (block, frames, frames - keep, keep);
    block.swapWith (kept);
}

// The plain default of a parameter: its default normalised value through its range, snapped.
double plainDefault (const juce::RangedAudioParameter& parameter)
{
    const auto& range = parameter.getNormalisableRange();
    const float normalised = juce::jlimit (0.0f, 1.0f, parameter.getDefaultValue());
    return (double) range.snapToLegalValue (range.convertFrom0to1 (normalised));
}

void migrateParameters (juce::ValueTree& root, int version, juce::AudioProcessorValueTreeState& parameters)
{
    namespace ids = morvel::ids;
    const juce::StringArray gainedIds { ids::vinylDetune, ids::vinylChorus, ids::vinylTape,
                                        ids::driveDrive, ids::driveCharacter, ids::driveWeight };
    const juce::StringArray mixIds { ids::grainMix, ids::echoMix, ids::spaceMix, ids::reverseMix };

    for (auto param : root)
    {
        if (! param.hasType (paramType) || ! param.hasProperty (idAttr) || ! param.hasProperty (valueAttr))
            continue;

        const auto id = param.getProperty (idAttr).toString();
        double v = param.getProperty (valueAttr);

        if (version < 3)
        {
            if (gainedIds.contains (id))
                v = (double) ((float) v * 0.6f);
            else if (id == ids::driveTone)
                v = (double) (((float) v - 0.5f) * 0.6f + 0.5f);
        }
        if (version < 4 && id == ids::freezeDrift)
            v = (double) juce::jlimit (0.0f, 1.0f, 4.0f * (float) v);
        if (version < 5 && mixIds.contains (id))
        {
            const float d = juce::jlimit (0.0f, 1.0f, (float) v);
            v = (double) (d / (d + 2.0f));
        }
        if (! std::isfinite (v))
            if (const auto* parameter = parameters.getParameter (id))
                v = plainDefault (*parameter);

        param.setProperty (valueAttr, v, nullptr);
    }
    setParamValue (root, ids::freezeAdsrEnabled, 1.0);
}

// loopBeats of a FREEZE_BUFFER without the attribute: from the last freeze_length PARAM.
double loopBeatsFromLength (const juce::ValueTree& root)
{
    double beats = 0.0;
    for (const auto& param : root)
        if (param.hasType (paramType) && param.getProperty (idAttr).toString() == morvel::ids::freezeLength)
        {
            const double value = doubleProperty (param, valueAttr, 4.0);
            const int step = std::isfinite (value) ? (int) juce::jlimit (0.0, 6.0, std::round (value)) : 4;
            beats = FreezeProcessor::lengthLadder[(size_t) step];
        }
    return beats;
}
} // namespace

void MorvelAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    // Hosts may ask from more than one thread at once: everything read here is atomic or
    // taken under its own lock, and saves that meet share the loop's encoding.
    auto root = parameters.copyState();

    juce::ValueTree routing (lfoRoutingType);
    const auto links = lfoSlots.load();
    for (int l = 0; l < 3; ++l)
    {
        juce::ValueTree lfo (lfoType);
        lfo.setProperty (indexAttr, l, nullptr);
        lfo.setProperty (engineAttr, (*links)[(size_t) l].engine, nullptr);
        lfo.setProperty (paramAttr, (*links)[(size_t) l].label, nullptr);
        routing.appendChild (lfo, nullptr);
    }
    root.appendChild (routing, nullptr);

    root.appendChild (morvel::makeFxOrderTree (currentFxOrder()), nullptr);

    juce::ValueTree points (envPointsType);
    for (int i = 1; i <= 4; ++i)
    {
        juce::ValueTree point (pointType);
        point.setProperty (pointIndexAttr, i, nullptr);
        point.setProperty (xAttr, (double) envelopePoints[(size_t) i].x.load(), nullptr);
        point.setProperty (yAttr, (double) envelopePoints[(size_t) i].y.load(), nullptr);
        points.appendChild (point, nullptr);
    }
    root.appendChild (points, nullptr);

    root.setProperty (loopShapeAttr, loopShape.load(), nullptr);
    root.setProperty (uiScaleAttr, (double) uiScale.load(), nullptr);

    {
        const juce::ScopedLock presetGuard (presetLock);
        root.setProperty (presetSelKeyAttr, presetKeyAt (presets, selectedPreset.load()), nullptr);
        juce::StringArray keys;
        {
            const juce::SpinLock::ScopedLockType favouritesGuard (favouritesLock);
            for (int l = 0; l < (int) presets.size(); ++l)
                if (favourites[l])
                    keys.add (presets[(size_t) l].key);
        }
        root.setProperty (favKeysAttr, keys.joinIntoString ("\n"), nullptr);
    }

    if (auto freezeBuffer = writeFreezeBuffer(); freezeBuffer.isValid())
        root.appendChild (freezeBuffer, nullptr);
    else if (! loopEngine.frozen && loopEngine.restorePending)
    {
        const juce::ScopedLock stored (storedFreezeBufferLock);
        if (storedFreezeBuffer.isValid())
            root.appendChild (storedFreezeBuffer.createCopy(), nullptr);
    }

    root.setProperty (stateVersionAttr, morvel::state::currentVersion, nullptr);

    if (auto xml = root.createXml())
        morvel::state::writeBlob (std::move (xml), destData);
}

juce::ValueTree MorvelAudioProcessor::writeFreezeBuffer()
{
    if (! loopEngine.frozen)
        return {};

    double rate = loopEngine.sampleRate;
    const float beats = loopEngine.loopBeats;
    FreezeProcessor::SnapshotShape shape;
    juce::String dryText, wetText;
    float dryGain = 1.0f, wetGain = 1.0f;
    const bool flac = rate <= maxFlacSampleRate;
    if (flac)
    {
        const auto texts = loopHistoryTexts (shape, {});
        if (texts == nullptr)
            return {};
        rate = texts->key.sampleRate; // the rate the texts were made at, should it have changed meanwhile
        dryText = texts->dryText;
        wetText = texts->wetText;
        dryGain = texts->dryGain;
        wetGain = texts->wetGain;
    }
    else
    {
        // No FLAC stream exists above its highest rate: the loop itself is kept in raw
        // floats, the form older versions wrote.
        juce::MemoryBlock dry, wet;
        if (! steadySnapshot (loopEngine, shape, dry, wet))
            return {};
        const int first = shape.contentLength - shape.windowBack - shape.loopLength;
        dryText = encodeHistoryFloat (planarWindow (dry, shape.contentLength, first, shape.loopLength), shape.loopLength);
        wetText = encodeHistoryFloat (planarWindow (wet, shape.contentLength, first, shape.loopLength), shape.loopLength);
    }
    if (dryText.isEmpty() || wetText.isEmpty())
        return {};

    juce::ValueTree fb (freezeBufferType);
    fb.setProperty (frozenAttr, true, nullptr);
    fb.setProperty (freezeStartAttr, shape.freezeStart, nullptr);
    fb.setProperty (loopLenAttr, shape.loopLength, nullptr);
    fb.setProperty (writePosAttr, shape.writePos, nullptr);
    fb.setProperty (sampleRateAttr, rate, nullptr);
    fb.setProperty (loopBeatsAttr, (double) beats, nullptr);
    fb.setProperty (formatAttr, flac ? flacFormat : floatFormat, nullptr);
    fb.setProperty (histDryAttr, dryText, nullptr);
    fb.setProperty (histWetAttr, wetText, nullptr);
    fb.setProperty (contentLenAttr, flac ? shape.contentLength : shape.loopLength, nullptr);
    fb.setProperty (windowBackAttr, flac ? shape.windowBack : 0, nullptr);
    if (const double anchor = loopEngine.anchorBeats(); anchor >= 0.0)
        fb.setProperty (anchorBeatsAttr, anchor, nullptr);
    const int region = loopRegion.load();
    fb.setProperty (regionAttr, region, nullptr);
    fb.setProperty (fineBeatsAttr, (double) regionFineBeats (region), nullptr);
    if (dryGain != 1.0f)
        fb.setProperty (dryGainAttr, (double) dryGain, nullptr);
    if (wetGain != 1.0f)
        fb.setProperty (wetGainAttr, (double) wetGain, nullptr);
    return fb;
}

std::shared_ptr<const morvel::HistoryTexts> MorvelAudioProcessor::loopHistoryTexts (FreezeProcessor::SnapshotShape& shape,
                                                                                   const std::function<bool()>& shouldStop)
{
    const auto& generations = loopEngine.historyGeneration;
    const double rate = loopEngine.sampleRate;
    // Every look at the loop is bracketed by two reads of its generation: equal, and what
    // it saw belongs to that generation (a capture or a restore changes the generation
    // inside the change itself).
    for (int attempt = 0; attempt < 3; ++attempt)
    {
        int generation = generations.load();
        shape = loopEngine.stateSnapshotShape();
        if (generation != generations.load())
            continue;
        if (! shape.frozen)
            return {};
        morvel::HistoryKey key { shape.freezeStart, shape.contentLength, generation, rate };
        if (auto cached = flacHistoryCache.find (key))
            return cached;

        auto encoding = flacHistoryCache.encodingFor (key);
        if (encoding == nullptr)
        {
            juce::MemoryBlock dry, wet;
            generation = generations.load();
            if (! steadySnapshot (loopEngine, shape, dry, wet) || generation != generations.load())
                continue;
            key = { shape.freezeStart, shape.contentLength, generation, rate };
            if (auto cached = flacHistoryCache.find (key))
                return cached;
            encoding = flacHistoryCache.beginEncoding (
                std::make_shared<morvel::HistoryEncoding> (key, std::move (dry), std::move (wet)));
        }
        // An encoding of a loop replaced meanwhile is still this save's loop; it is not kept.
        auto texts = encoding->finish (historyEncodingPatience, shouldStop);
        flacHistoryCache.store (texts, generations.load());
        return texts;
    }
    return {};
}

void MorvelAudioProcessor::refreshHistoryTexts()
{
    if (! loopEngine.frozen)
    {
        flacHistoryCache.clear();
        return;
    }
    if (! (loopEngine.sampleRate <= maxFlacSampleRate))
        return;
    // Leaves the rest when the loop changes again: the next task encodes that one.
    const auto& generations = loopEngine.historyGeneration;
    const int generation = generations.load();
    FreezeProcessor::SnapshotShape shape;
    loopHistoryTexts (shape, [&generations, generation] { return generations.load() != generation; });
}

void MorvelAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    if (! morvel::state::isParsableBlob (data, sizeInBytes))
        return;
    const auto xml = getXmlFromBinary (data, sizeInBytes);
    if (xml == nullptr || ! xml->hasTagName (parameters.state.getType().toString()))
        return;

    // A preset tree not yet taken is never requested, and one already requested is
    // dropped; the output fades around the replacement as for a preset load.
    pendingPresetFlag.store (false, std::memory_order_release);
    presetGeneration.fetch_add (1);
    presetFadeRequest.store (true, std::memory_order_release);

    auto root = juce::ValueTree::fromXml (*xml);
    const int version = intProperty (root, stateVersionAttr, 0);

    if (auto routing = root.getChildWithName (lfoRoutingType); routing.isValid())
    {
        for (const auto& lfo : routing)
        {
            const int index = intProperty (lfo, indexAttr, -1);
            if (index < 0 || index > 2)
                continue;
            const int engine = intProperty (lfo, engineAttr, -1);
            const auto label = lfo.getProperty (paramAttr, juce::String()).toString();
            if (engine >= 0 && label.isNotEmpty())
                setLfoTarget (index, engine, label);
            else
                clearLfoTarget (index);
        }
        root.removeChild (routing, nullptr);
    }

    if (auto order = root.getChildWithName (fxOrderType); order.isValid())
    {
        if (std::array<int, 6> slots {}; morvel::readFxOrderTree (order, slots))
            for (size_t j = 0; j < slots.size(); ++j)
                fxOrder[j].store (slots[j]);
        root.removeChild (order, nullptr);
    }

    if (auto points = root.getChildWithName (envPointsType); points.isValid())
    {
        for (const auto& point : points)
        {
            const int i = intProperty (point, pointIndexAttr, -1);
            if (i < 1 || i > 4)
                continue;
            const auto x = (float) doubleProperty (point, xAttr, 0.0);
            const auto y = (float) doubleProperty (point, yAttr, 0.0);
            if (std::isfinite (x))
                envelopePoints[(size_t) i].x.store (x);
            if (std::isfinite (y))
                envelopePoints[(size_t) i].y.store (y);
        }
        root.removeChild (points, nullptr);
    }

    if (root.hasProperty (presetSelKeyAttr))
    {
        const auto key = root.getProperty (presetSelKeyAttr).toString();
        {
            const juce::ScopedLock presetGuard (presetLock);
            selectedPreset = key.isEmpty() ? -1 : findPresetByKey (key);
        }
        root.removeProperty (presetSelKeyAttr, nullptr);
    }
    root.removeProperty (presetSelAttr, nullptr);

    if (root.hasProperty (loopShapeAttr))
    {
        loopShape = (int) root.getProperty (loopShapeAttr);
        root.removeProperty (loopShapeAttr, nullptr);
    }

    if (root.hasProperty (uiScaleAttr))
    {
        const double scale = root.getProperty (uiScaleAttr);
        uiScale = std::isfinite (scale) ? juce::jlimit (0.75f, 1.5f, (float) scale) : 1.0f;
        root.removeProperty (uiScaleAttr, nullptr);
    }

    root.removeProperty (favKeysAttr, nullptr);
    root.removeProperty (favoritesAttr, nullptr);

    bool loopRestored = false;
    if (auto fb = root.getChildWithName (freezeBufferType); fb.isValid())
    {
        // A restore still held from an earlier state belongs to that state.
        loopEngine.cancelPendingRestore();
        loopRestored = restoreFreezeBuffer (root, fb);
        {
            const juce::ScopedLock stored (storedFreezeBufferLock);
            storedFreezeBuffer = loopEngine.restorePending ? fb.createCopy() : juce::ValueTree();
        }
        root.removeChild (fb, nullptr);
    }
    else
    {
        loopEngine.cancelPendingRestore();
        const juce::ScopedLock stored (storedFreezeBufferLock);
        storedFreezeBuffer = {};
    }

    migrateParameters (root, version, parameters);

    // The loop switch goes into the tree, not around it: replaceState would otherwise set
    // the stored value again, and a stored 0 would drop the loop just restored.
    if (loopRestored)
        setParamValue (root, morvel::ids::freezeEnabled, 1.0);
    setParamValue (root, morvel::ids::loopPlaying, 0.0);

    root.removeProperty (stateVersionAttr, nullptr);
    parameters.replaceState (root);
}

bool MorvelAudioProcessor::restoreFreezeBuffer (const juce::ValueTree& root, const juce::ValueTree& fb)
{
    const bool frozen = fb.getProperty (frozenAttr, false);
    const int start = intProperty (fb, freezeStartAttr, 0);
    const int length = intProperty (fb, loopLenAttr, 0);
    const int position = intProperty (fb, writePosAttr, 0);
    double rate = doubleProperty (fb, sampleRateAttr, 0.0);
    const double beats = fb.hasProperty (loopBeatsAttr) ? doubleProperty (fb, loopBeatsAttr, 0.0) : loopBeatsFromLength (root);

    const bool histNames = fb.hasProperty (histDryAttr) && fb.hasProperty (histWetAttr);
    const auto dryText = fb.getProperty (histNames ? histDryAttr : dryLegacyAttr, juce::String()).toString();
    const auto wetText = fb.getProperty (histNames ? histWetAttr : wetLegacyAttr, juce::String()).toString();
    const bool flac = fb.getProperty (formatAttr, floatFormat).toString() == flacFormat;

    juce::MemoryBlock dry, wet;
    int content = 0;
    if (flac)
    {
        int dryFrames = 0, wetFrames = 0;
        double dryRate = 0.0, wetRate = 0.0;
        if (! decodeHistoryFlac (dryText, dry, dryFrames, dryRate) || ! decodeHistoryFlac (wetText, wet, wetFrames, wetRate))
            return false;
        content = juce::jmin (dryFrames, wetFrames);
        keepNewestFrames (dry, dryFrames, content);
        keepNewestFrames (wet, wetFrames, content);
        if (! (rate > 1.0 && std::isfinite (rate)))
            rate = dryRate;
        applyGainProperty (fb, dryGainAttr, dry);
        applyGainProperty (fb, wetGainAttr, wet);
    }
    else
    {
        // The raw form holds the loop itself: loopLen frames per channel.
        content = length;
        const auto bytes = (size_t) juce::jmax (content, 0) * 2 * sizeof (float);
        if (content <= 0 || content > maxHistoryFrames (maxHistorySampleRate)
            || (dryText.isNotEmpty() && ! decodeBase64Block (dryText, dry))
            || (wetText.isNotEmpty() && ! decodeBase64Block (wetText, wet))
            || dry.getSize() < bytes || wet.getSize() < bytes)
            return false;
        dry.setSize (bytes);
        wet.setSize (bytes);
        if (! std::isfinite (rate))
            rate = 0.0;
    }
    if (dry.getSize() == 0 || wet.getSize() == 0)
        return false;

    const int generation = loopEngine.historyGeneration.load();
    if (histNames && flac && length > 0 && length <= content)
    {
        const int windowBack = juce::jlimit (0, content - length, intProperty (fb, windowBackAttr, 0));
        loopEngine.restoreStateSnapshot (dry, wet, frozen, start, length, position, rate, (float) beats, content,
                                         windowBack);
        const int region = juce::jlimit (1, 64, intProperty (fb, regionAttr, 1));
        const auto fine = (float) doubleProperty (fb, fineBeatsAttr, 0.0);
        loopRegion = region;
        regionFineOffset = RegionFineOffset { std::isfinite (fine) ? fine : 0.0f, region };
        regionRestored = true;
    }
    else
    {
        loopEngine.restoreStateSnapshot (dry, wet, frozen, start, content, position, rate, (float) beats, 0, 0);
    }

    if (fb.hasProperty (anchorBeatsAttr))
        loopEngine.restoreAnchorBeats (doubleProperty (fb, anchorBeatsAttr, -1.0));

    return loopEngine.restorePending || (loopEngine.frozen && loopEngine.historyGeneration.load() != generation);
}
