// The saved state's loop texts: written as JUCE writes them, kept encoded between saves,
// and never out of date with the loop they stand for.
#include "storage/PluginState.h"
#include "tests/storage/HistoryTestSignals.h"
#include "tests/storage/StateTestRig.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <thread>
#include <vector>

using namespace morvel::test;
namespace ids = morvel::ids;

namespace
{
// A text of JUCE's base64 characters, long enough to be copied in whole.
juce::String base64Text (int bytes, juce::int64 seed)
{
    juce::MemoryBlock block ((size_t) bytes);
    // A fixed seed gives the same bytes, and so the same text, on every run.
    juce::Random (seed).fillBitsRandomly (block.getData(), block.getSize());
    return block.toBase64Encoding();
}

// The reference for the blob tests: what JUCE itself produces from the same XML.
juce::MemoryBlock juceBlob (const juce::XmlElement& xml)
{
    juce::MemoryBlock blob;
    juce::AudioProcessor::copyXmlToBinary (xml, blob);
    return blob;
}

// A case holds a function and not a tree, because the writer under test and the JUCE reference are
// each given a freshly built one.
struct BlobCase
{
    const char* name;
    std::function<std::unique_ptr<juce::XmlElement>()> make;
};

// Builds a root with three PARAM children and, last, the FREEZE_BUFFER child that the callback
// fills in. The root's presetSelKey contains characters that XML must escape, so escaping is
// exercised even in the cases whose long texts need none.
std::unique_ptr<juce::XmlElement> stateLike (const std::function<void (juce::XmlElement&)>& lastChild)
{
    auto root = std::make_unique<juce::XmlElement> ("PARAMETERS");
    root->setAttribute ("loopShape", 3);
    root->setAttribute ("presetSelKey", "EXP/Bank <1> & \"two\"");
    for (int i = 0; i < 3; ++i)
    {
        auto* param = root->createNewChildElement ("PARAM");
        param->setAttribute ("id", "p" + juce::String (i));
        param->setAttribute ("value", 0.25 * i);
    }
    lastChild (*root->createNewChildElement ("FREEZE_BUFFER"));
    return root;
}
} // namespace

TEST (StateBlobWriter, WritesTheBytesJuceWrites)
{
    // Different lengths and seeds make the two texts distinct, so swapping them would change the
    // blob.
    const auto dry = base64Text (40000, 1), wet = base64Text (30001, 2);
    const BlobCase cases[] = {
        { "no long text", [] { return stateLike ([] (juce::XmlElement& fb) { fb.setAttribute ("frozen", 1); }); } },
        { "the loop's two texts between other attributes",
          [&] {
              return stateLike ([&] (juce::XmlElement& fb) {
                  fb.setAttribute ("frozen", 1);
                  fb.setAttribute ("format", "flac24");
                  fb.setAttribute ("histDryB64", dry);
                  fb.setAttribute ("histWetB64", wet);
                  fb.setAttribute ("contentLen", 384960);
              });
          } },
        { "a long text that needs escaping stays with JUCE",
          [&] {
              return stateLike ([&] (juce::XmlElement& fb) {
                  // The characters to escape come after more than 50000 plain ones, so looking
                  // only at the start of the text would miss them.
                  fb.setAttribute ("histDryB64", dry + "<&>\"\n" + juce::String::fromUTF8 ("\xc3\xa9"));
                  fb.setAttribute ("histWetB64", wet);
              });
          } },
        { "every character copied whole",
          [&] {
              return stateLike ([&] (juce::XmlElement& fb) {
                  // The ends of the letter and digit ranges and the ASCII run from * to /, 12
                  // characters repeated to 6000.
                  fb.setAttribute ("dryB64", juce::String::repeatedString ("azAZ09*+,-./", 500));
              });
          } },
        { "the last child holds children with the same attribute names",
          [&] {
              return stateLike ([&] (juce::XmlElement& fb) {
                  fb.setAttribute ("histDryB64", dry);
                  // Reuses the attribute name in nested elements, once with an empty value. A
                  // writer that found its place by the name alone could put the long text into the
                  // wrong element.
                  fb.createNewChildElement ("X")->setAttribute ("histDryB64", "");
                  fb.createNewChildElement ("Y")->setAttribute ("histDryB64", wet);
              });
          } },
        { "long texts in an earlier child",
          [&] {
              auto root = stateLike ([&] (juce::XmlElement& fb) { fb.setAttribute ("histWetB64", wet); });
              root->getChildElement (0)->setAttribute ("value", dry);
              return root;
          } },
        { "the loop is the root's only child",
          [&] {
              auto root = std::make_unique<juce::XmlElement> ("PARAMETERS");
              root->setAttribute ("stateVersion", 5);
              root->createNewChildElement ("FREEZE_BUFFER")->setAttribute ("histDryB64", dry);
              return root;
          } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        juce::MemoryBlock blob;
        morvel::state::writeBlob (c.make(), blob);
        EXPECT_EQ (blob, juceBlob (*c.make()));
    }
}

namespace
{
// The loop's texts encoded afresh from the engine as it stands, without any cache.
struct FreshTexts
{
    juce::String dry, wet;
    int freezeStart = 0, contentLength = 0;
};

// Works from one snapshot, so the texts, the start and the length belong together. The gain of
// each text is measured over the same contentLength samples that are encoded, and the result does
// not touch the processor's cache or its count of encodings.
FreshTexts freshEncoding (MorvelAudioProcessor& p)
{
    const auto s = Snapshot::of (p.loopEngine);
    const double rate = p.loopEngine.sampleRate;
    FreshTexts fresh;
    fresh.dry = morvel::encodeHistoryFlac (s.dry, s.contentLength, rate, morvel::historyPeakGain (s.dry, s.contentLength));
    fresh.wet = morvel::encodeHistoryFlac (s.wet, s.contentLength, rate, morvel::historyPeakGain (s.wet, s.contentLength));
    fresh.freezeStart = s.freezeStart;
    fresh.contentLength = s.contentLength;
    return fresh;
}

void expectFresh (MorvelAudioProcessor& p, const juce::ValueTree& fb)
{
    const auto fresh = freshEncoding (p);
    ASSERT_TRUE (fb.isValid());
    // The texts are compared inside EXPECT_TRUE so that a mismatch prints the short message and
    // not two very long base64 strings.
    EXPECT_TRUE (fb["histDryB64"].toString() == fresh.dry) << "the dry text is not the loop's";
    EXPECT_TRUE (fb["histWetB64"].toString() == fresh.wet) << "the wet text is not the loop's";
    EXPECT_EQ ((int) fb["freezeStart"], fresh.freezeStart);
    EXPECT_EQ ((int) fb["contentLen"], fresh.contentLength);
}

// Goes through a complete save and parses the blob again. The tree is invalid when the state holds
// no loop.
juce::ValueTree savedLoop (MorvelAudioProcessor& p)
{
    return blobTree (saveState (p)).getChildWithName ("FREEZE_BUFFER");
}

// A change of the loop, made to a rig that holds a loop whose texts are encoded.
struct LoopChange
{
    const char* name;
    std::function<void (CoreRig&)> apply;
};

// The run between the two switches lets the engine process the release before the new capture. The
// new material peaks at 0.3 where captureLoop used 0.8, so texts left from the old loop cannot
// match.
void recapture (CoreRig& rig)
{
    rig.set (ids::freezeEnabled, 0.0f);
    rig.run (1024, silence());
    rig.set (ids::freezeEnabled, 1.0f);
    rig.run (2048, loopMaterial (rig.sampleRate, 0.3f), 512);
}

// GoogleTest finds this through the namespace of LoopChange, so it has to stay beside the type.
// Without it a failing parameter would be printed as raw bytes.
void PrintTo (const LoopChange& change, std::ostream* out)
{
    *out << change.name;
}

const LoopChange loopChanges[] = {
    { "a new capture", recapture },
    { "a restore of another loop",
      [] (CoreRig& rig) {
          // The second processor only supplies a state: two seconds of a sine, which differs from
          // the first loop in both length and content.
          CoreRig other;
          captureLoop (other, 0.5f, 2.0, sineWave (777.0, 48000.0, 0.5f));
          loadState (rig.p, saveState (other.p));
      } },
    { "a restore of the loop's own state", [] (CoreRig& rig) { loadState (rig.p, saveState (rig.p)); } },
    { "a restore of other audio in the same place",
      [] (CoreRig& rig) {
          auto tree = blobTree (saveState (rig.p));
          auto fb = tree.getChildWithName ("FREEZE_BUFFER");
          const int frames = fb["contentLen"];
          // Both texts are replaced by other audio of the same length while the saved start and
          // length stay. Position and size then cannot tell the loops apart, so a cache that
          // compared only those would return the old texts.
          const auto text = morvel::encodeHistoryFlac (makeHistory (frames, 0.4f), frames, 48000.0, 1.0f);
          fb.setProperty ("histDryB64", text, nullptr);
          fb.setProperty ("histWetB64", text, nullptr);
          // These texts are encoded at gain 1, so gains saved for the replaced ones would not
          // belong to them.
          fb.removeProperty ("dryGain", nullptr);
          fb.removeProperty ("wetGain", nullptr);
          loadState (rig.p, frameTree (tree));
      } },
    { "a shorter loop over a history shorter than the loop",
      [] (CoreRig& rig) {
          rig.set (ids::freezeLength, 5.0f); // 2 bars, 4 s: still longer than the history
          rig.run (1024, silence());
      } },
    { "another region of the history",
      [] (CoreRig& rig) {
          // At 120 BPM a beat lasts 0.5 s, so the 3 s of history have room for several such loops,
          // unlike the 8 s loop the test starts with.
          rig.set (ids::freezeLength, 2.0f); // 1 beat
          rig.run (1024, silence());
          rig.p.loopRegion = 3;
          rig.run (4096, silence());
      } },
    { "a new sample rate", [] (CoreRig& rig) { rig.p.prepareToPlay (44100.0, 512); } },
    { "an offline render",
      [] (CoreRig& rig) {
          rig.p.setNonRealtime (true);
          rig.run (1024, silence());
      } },
};

class LoopTextsAfterAChange : public testing::TestWithParam<LoopChange>
{
protected:
    // As a fixture member this outlives the rig, which is local to the test body, so the folder is
    // still there when the processor is destroyed.
    OwnPresetFolder presets;
};
} // namespace

// Starts from a loop whose texts are already cached, applies one change and compares each later
// save with a fresh encoding. A cached text that outlived its loop would show up as a mismatch.
TEST_P (LoopTextsAfterAChange, AreAFreshEncodingOfTheLoop)
{
    CoreRig rig;
    rig.set (ids::freezeLength, 6.0f); // 4 bars, 8 s: longer than the 3 s of history
    captureLoop (rig);
    // The old texts must be in the cache before the change, or there would be nothing stale to
    // return by mistake.
    ASSERT_NE (waitForEncodedLoop (rig.p), nullptr);
    expectFresh (rig.p, savedLoop (rig.p));

    GetParam().apply (rig);
    // Each change has to leave a loop in place, since a save without one has no FREEZE_BUFFER to
    // compare.
    ASSERT_TRUE (rig.p.loopEngine.frozen);

    // At once, while the render thread may still be encoding, and once it is done.
    expectFresh (rig.p, savedLoop (rig.p));
    const auto texts = waitForEncodedLoop (rig.p);
    ASSERT_NE (texts, nullptr);
    const auto fresh = freshEncoding (rig.p);
    EXPECT_TRUE (texts->dryText == fresh.dry && texts->wetText == fresh.wet);
    // Read once the texts are cached, so the save that follows must leave the count as it is. The
    // fresh encodings made for comparison bypass the cache and do not add to it.
    const int encodings = rig.p.flacHistoryCache.encodings();
    const auto fb = savedLoop (rig.p);
    expectFresh (rig.p, fb);
    EXPECT_EQ (rig.p.flacHistoryCache.encodings(), encodings) << "the save encoded again";
    // The loop length and windowBack are not part of the cache key, so they can change while the
    // texts stay valid. They must come from the engine and not from the time of encoding.
    EXPECT_EQ ((int) fb["loopLen"], rig.p.loopEngine.loopLength.load());
    EXPECT_EQ ((int) fb["windowBack"], Snapshot::of (rig.p.loopEngine).windowBack);
}

INSTANTIATE_TEST_SUITE_P (StateCache, LoopTextsAfterAChange, testing::ValuesIn (loopChanges),
                          [] (const testing::TestParamInfo<LoopChange>& info) {
                              // GoogleTest accepts only letters, digits and underscores here, so
                              // "the loop's own" becomes the_loop_s_own. Names must still differ
                              // after this, because duplicates are rejected.
                              auto name = juce::String (info.param.name).replaceCharacters (" '", "__");
                              return name.retainCharacters ("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ_").toStdString();
                          });

TEST (StateCache, AClearedLoopIsDroppedAndNotSaved)
{
    OwnPresetFolder presets;
    CoreRig rig;
    captureLoop (rig);
    ASSERT_NE (waitForEncodedLoop (rig.p), nullptr);
    // Taken while the loop exists, because the key is built from the engine's current state and
    // could not be asked for after the release.
    const auto key = currentHistoryKey (rig.p);

    rig.set (ids::freezeEnabled, 0.0f);
    rig.run (1024, silence());
    EXPECT_FALSE (savedLoop (rig.p).isValid());
    // The entry is dropped some time after the release, so the test polls for up to 20 s. The
    // check after the loop tells success from a timeout.
    const auto deadline = juce::Time::getMillisecondCounter() + 20000;
    while (rig.p.flacHistoryCache.find (key) != nullptr && juce::Time::getMillisecondCounter() < deadline)
        juce::Thread::sleep (2);
    EXPECT_EQ (rig.p.flacHistoryCache.find (key), nullptr);
}

TEST (StateCache, ASavedBlobIsJucesFramingOfItsTree)
{
    OwnPresetFolder presets;
    CoreRig rig;
    captureLoop (rig, 1.5f); // with gains
    // The first save follows the capture without waiting for the encoding, while the second may
    // find the texts cached. Both have to give a blob that survives parsing and writing by JUCE
    // byte for byte.
    for (int save = 0; save < 2; ++save)
    {
        SCOPED_TRACE (save);
        const auto blob = saveState (rig.p);
        const auto xml = juce::parseXML (blobText (blob));
        ASSERT_NE (xml, nullptr);
        ASSERT_NE (xml->getChildByName ("FREEZE_BUFFER"), nullptr);
        EXPECT_EQ (blob, juceBlob (*xml));
    }
}

TEST (StateCache, AnEncodingIsSharedByTheThreadsThatWantIt)
{
    const int frames = 48000;
    const auto dry = makeHistory (frames, 0.7f), wet = makeHistory (frames, 2.5f);
    // The fields are start, length, generation and sample rate, in that order.
    const morvel::HistoryKey key { 100, frames, 4, 48000.0 };
    // A peak of 0.7 stays at gain 1, while 2.5 lies above full scale and is stored with gain 2.5.
    const auto expectTexts = [&] (const std::shared_ptr<const morvel::HistoryTexts>& texts) {
        ASSERT_NE (texts, nullptr);
        EXPECT_EQ (texts->key, key);
        EXPECT_EQ (texts->dryGain, 1.0f);
        EXPECT_EQ (texts->wetGain, 2.5f);
        EXPECT_TRUE (texts->dryText == morvel::encodeHistoryFlac (dry, frames, 48000.0, 1.0f));
        EXPECT_TRUE (texts->wetText == morvel::encodeHistoryFlac (wet, frames, 48000.0, 2.5f));
    };

    // A thread that stops before its second text leaves it to the next one.
    {
        morvel::HistoryEncoding encoding (key, dry, wet);
        int asked = 0;
        // The first question gets 1 > 1, false, and the work goes on. The second gets 2 > 1, true,
        // and the call gives up with null.
        EXPECT_EQ (encoding.finish (std::chrono::milliseconds (50), [&] { return ++asked > 1; }), nullptr);
        expectTexts (encoding.finish (std::chrono::milliseconds (50)));
    }
    // Four threads at once all get the same texts.
    {
        morvel::HistoryEncoding encoding (key, dry, wet);
        std::array<std::shared_ptr<const morvel::HistoryTexts>, 4> results;
        std::vector<std::thread> threads;
        // Each thread writes to its own array element, so the results need no lock. They may be
        // read only after the joins below.
        for (auto& result : results)
            threads.emplace_back ([&] { result = encoding.finish (std::chrono::seconds (10)); });
        for (auto& thread : threads)
            thread.join();
        for (const auto& result : results)
            expectTexts (result);
    }
}
