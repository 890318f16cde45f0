#pragma once

#include "processor/MorvelAudioProcessor.h"
#include "storage/HistoryEncoding.h"
#include "tests/processor/CoreTestRig.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

// What the state-blob tests share: a preset folder of their own, a processor holding a
// captured loop, and the blob's framing and tree taken apart.
namespace morvel::test
{
// Processors built inside its scope scan and write a preset folder of this test only.
class OwnPresetFolder
{
public:
    OwnPresetFolder()
        : folder (uniqueTempFolder ("quirn-state-")),
          env ("MORVEL_PRESET_DIR", folder.getFullPathName().toRawUTF8())
    {
        folder.createDirectory();
    }
    ~OwnPresetFolder() { folder.deleteRecursively(); }

    juce::File folder;

private:
    ScopedEnv env;
};

// A two-tone test signal with a slow tremolo, so that any stretch of it is recognisable.
inline Signal loopMaterial (double rate, float peak)
{
    return [=] (int64_t i, int ch) {
        const double t = (double) i / rate;
        const double tone = std::sin (2.0 * juce::MathConstants<double>::pi * (ch == 0 ? 331.0 : 523.0) * t);
        const double tremolo = 0.6 + 0.4 * std::sin (2.0 * juce::MathConstants<double>::pi * 1.7 * t);
        return (float) (peak * tone * tremolo);
    };
}

// Captures a loop with the host stopped (the capture is then immediate) after seconds of
// the material.
inline void captureLoop (CoreRig& rig, float peak = 0.8f, double seconds = 3.0, Signal material = {})
{
    rig.head.position = hostAt (120.0, 0.0, false);
    if (! material)
        material = loopMaterial (rig.sampleRate, peak);
    rig.run ((int) (seconds * rig.sampleRate), material, 512);
    rig.set (morvel::ids::freezeEnabled, 1.0f);
    rig.run (2048, material, 512);
}

inline juce::MemoryBlock saveState (MorvelAudioProcessor& p)
{
    juce::MemoryBlock blob;
    p.getStateInformation (blob);
    return blob;
}

inline void loadState (MorvelAudioProcessor& p, const juce::MemoryBlock& blob)
{
    p.setStateInformation (blob.getData(), (int) blob.getSize());
}

// The XML text of a blob (no checks beyond the header).
inline juce::String blobText (const juce::MemoryBlock& blob)
{
    if (blob.getSize() <= 9)
        return {};
    const auto* bytes = static_cast<const char*> (blob.getData());
    const auto n = (int) juce::ByteOrder::littleEndianInt (bytes + 4);
    return juce::String::fromUTF8 (bytes + 8, juce::jmin (n, (int) blob.getSize() - 8));
}

inline juce::ValueTree blobTree (const juce::MemoryBlock& blob)
{
    if (auto xml = juce::parseXML (blobText (blob)))
        return juce::ValueTree::fromXml (*xml);
    return {};
}

// JUCE's framing of an XML text: magic, count, text, zero byte.
inline juce::MemoryBlock frame (const juce::String& xmlText)
{
    juce::MemoryBlock blob;
    juce::MemoryOutputStream out (blob, false);
    out.writeInt (0x21324356);
    const auto utf8 = xmlText.toStdString();
    out.writeInt ((int) utf8.size());
    out.write (utf8.data(), utf8.size());
    out.writeByte (0);
    return blob;
}

inline juce::MemoryBlock frameTree (const juce::ValueTree& tree)
{
    return frame (tree.createXml()->toString (juce::XmlElement::TextFormat().singleLine()));
}

inline juce::ValueTree paramChild (const juce::ValueTree& root, const char* id)
{
    for (const auto& child : root)
        if (child.hasType ("PARAM") && child.getProperty ("id").toString() == id)
            return child;
    return {};
}

// The key of the loop as the engine holds it now (generation read around the look).
inline HistoryKey currentHistoryKey (const MorvelAudioProcessor& p)
{
    for (;;)
    {
        const int generation = p.loopEngine.historyGeneration.load();
        const auto shape = p.loopEngine.stateSnapshotShape();
        if (generation == p.loopEngine.historyGeneration.load())
            return { shape.freezeStart, shape.contentLength, generation, p.loopEngine.sampleRate };
    }
}

// Waits, up to 20 s, until the render thread has encoded the loop as it stands; the entry.
inline std::shared_ptr<const HistoryTexts> waitForEncodedLoop (const MorvelAudioProcessor& p)
{
    const auto deadline = juce::Time::getMillisecondCounter() + 20000;
    for (;;)
    {
        if (auto texts = p.flacHistoryCache.find (currentHistoryKey (p)))
            return texts;
        if (juce::Time::getMillisecondCounter() > deadline)
            return {};
        juce::Thread::sleep (2);
    }
}

struct Snapshot
{
    juce::MemoryBlock dry, wet;
    bool frozen = false;
    int freezeStart = 0, contentLength = 0, loopLength = 0, windowBack = 0, writePos = 0;

    static Snapshot of (const FreezeProcessor& engine)
    {
        Snapshot s;
        engine.captureStateSnapshot (s.dry, s.wet, s.frozen, s.freezeStart, s.contentLength, s.loopLength,
                                     s.windowBack, s.writePos);
        return s;
    }
};

// Largest sample difference between two planar blocks of the same size.
inline float largestDifference (const juce::MemoryBlock& a, const juce::MemoryBlock& b)
{
    if (a.getSize() != b.getSize())
        return INFINITY;
    const auto* x = static_cast<const float*> (a.getData());
    const auto* y = static_cast<const float*> (b.getData());
    float worst = 0.0f;
    for (size_t i = 0, n = a.getSize() / sizeof (float); i < n; ++i)
        worst = std::max (worst, std::abs (x[i] - y[i]));
    return worst;
}

// The preset fade's lowest gain over the next seconds of a DC input of 1 (every engine out,
// mix at 1: the output is the gain squared, 240 samples late).
inline float lowestFadeGain (CoreRig& rig, double seconds = 0.2)
{
    const auto out = rig.run ((int) (seconds * rig.sampleRate), constant (1.0f), 256,
                              [&] (int64_t) { rig.p.handleAsyncUpdate(); });
    float lowest = 1.0f;
    for (int i = 240; i < out.getNumSamples(); ++i)
        lowest = std::min (lowest, std::sqrt (std::max (0.0f, out.getSample (0, i))));
    return lowest;
}
} // namespace morvel::test
