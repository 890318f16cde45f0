/*
 * Saves plug-in processors into state blobs, loads the blobs into other processors and compares
 * what arrives with what was stored. A state goes from saveState through blobTree, which gives an
 * editable tree, and through frameTree back into a blob for loadState, so a test can change a
 * single attribute on the way. The audio of a captured loop is compared as samples through
 * Snapshot, because its stored form may be quantised. Whether the loop engine has been prepared
 * before the load decides if a stored loop is restored at once or held until prepare. Stored blobs
 * of older versions and a limit check on raw XML text complete the tests.
 */
#include "storage/PluginState.h"
#include "tests/storage/StateTestRig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace morvel::test;
namespace ids = morvel::ids;

namespace
{
// Everything a project stores, set to values a new processor does not have.
void changeEverything (CoreRig& rig)
{
    auto& p = rig.p;
    rig.set (ids::grainMix, 0.3f);
    rig.set (ids::echoTime, 5.0f);
    rig.set (ids::spaceDecay, 0.8f);
    rig.set (ids::vinylDetune, 0.45f);
    rig.set (ids::freezeLength, 3.0f);
    rig.set (ids::freezePitch, 3.0f);
    rig.set (ids::lfo1Depth, 0.4f);
    rig.set (ids::masterFilter, 0.25f);
    rig.set (ids::freezeAdsrEnabled, 1.0f);

    p.setLfoTarget (0, 0, "MIX");
    p.setLfoTarget (1, 6, "DRY IN");
    p.setLfoTarget (2, 7, "WET OUT");

    // The six numbers are a permutation of 0 to 5. A stored order that repeats an engine is not
    // taken over on loading, so a careless edit here would make the round trip fail.
    const int order[] = { 3, 1, 5, 0, 2, 4 };
    for (int j = 0; j < 6; ++j)
        p.fxOrder[(size_t) j] = order[j];

    // Points are numbered 1 to 4, so row i - 1 belongs to point i: row 2 with x 0.6 becomes point
    // 3, which the round trip reads back. Index 0 stays untouched.
    const float points[4][2] = { { 0.05f, 0.2f }, { 0.2f, 0.5f }, { 0.6f, 0.1f }, { 0.9f, 0.7f } };
    for (int i = 1; i <= 4; ++i)
    {
        p.envelopePoints[(size_t) i].x = points[i - 1][0];
        p.envelopePoints[(size_t) i].y = points[i - 1][1];
    }
    p.uiScale = 0.85f;
    p.loopShape = 3;

    // The result is an index into the preset list, negative on failure. ASSERT_GE returns from
    // this helper alone, so after a failure here the calling test still runs on, without a
    // selected preset.
    const int saved = p.saveUserPreset ("ROUND TRIP", 3, 5, "TESTER", {});
    ASSERT_GE (saved, 0);
    p.selectedPreset = saved;
}

juce::ValueTree withoutHistoryTexts (juce::ValueTree tree)
{
    // A ValueTree refers to shared data. Without the copy, removing the two texts would also strip
    // them from the tree the caller still holds.
    tree = tree.createCopy();
    // If the state has no loop, this gives an invalid tree, on which removeProperty does nothing.
    // The audio texts are left out because the round trip compares the samples themselves within a
    // tolerance.
    auto fb = tree.getChildWithName ("FREEZE_BUFFER");
    fb.removeProperty ("histDryB64", nullptr);
    fb.removeProperty ("histWetB64", nullptr);
    return tree;
}

float gainOf (const juce::ValueTree& fb, const char* name)
{
    // A missing gain means that the history was stored at its own level, so 1 is the neutral
    // factor. The tolerances computed from this value then stay at one plain 24-bit step.
    return fb.hasProperty (name) ? (float) (double) fb.getProperty (name) : 1.0f;
}

class PluginState : public testing::Test
{
protected:
    // The test framework builds a new fixture object for each test, so this member is constructed
    // before the test body runs and outlives the processors that are local to the body.
    OwnPresetFolder presets;
};
} // namespace

// Saves, loads into a second rig and saves again. Comparing the two texts catches a value that the
// reader drops or alters. A value the writer left out would be absent from both texts, which is
// why the target's own fields are checked as well.
TEST_F (PluginState, RoundTripKeepsEveryPartOfTheState)
{
    CoreRig source;
    changeEverything (source);
    captureLoop (source, 1.5f); // louder than full scale: the history is normalised
    ASSERT_TRUE (source.p.loopEngine.frozen);

    const auto blob = saveState (source.p);
    const auto saved = blobTree (blob);
    ASSERT_TRUE (saved.isValid());
    const auto fb = saved.getChildWithName ("FREEZE_BUFFER");
    ASSERT_TRUE (fb.isValid());
    EXPECT_EQ (fb["format"].toString(), "flac24");
    EXPECT_GT (gainOf (fb, "dryGain"), 1.4f);

    CoreRig target;
    loadState (target.p, blob);
    const auto again = blobTree (saveState (target.p));
    // The comparison is made on text, so the order of attributes and children has to match too,
    // not just their values.
    EXPECT_EQ (withoutHistoryTexts (again).toXmlString(), withoutHistoryTexts (saved).toXmlString());

    // The state as the processor sees it, not only as text.
    EXPECT_EQ (target.p.lfoSlots[0].engine, 0);
    EXPECT_EQ (target.p.lfoSlots[1].label, "DRY IN");
    EXPECT_EQ (target.p.lfoSlots[2].engine, 7);
    EXPECT_EQ (target.p.fxOrder[0].load(), 3);
    EXPECT_EQ (target.p.fxOrder[5].load(), 4);
    EXPECT_FLOAT_EQ (target.p.envelopePoints[3].x.load(), 0.6f);
    EXPECT_FLOAT_EQ (target.p.uiScale.load(), 0.85f);
    EXPECT_EQ (target.p.loopShape.load(), 3);
    ASSERT_GE (target.p.selectedPreset.load(), 0);
    // Compared by key and not by index: the state names its preset by key, and each processor
    // looks that key up in its own list.
    EXPECT_EQ (target.p.presets[(size_t) target.p.selectedPreset.load()].key,
               source.p.presets[(size_t) source.p.selectedPreset.load()].key);
    EXPECT_NEAR (getPlain (target.p, ids::echoTime), 5.0f, 1e-6f);
    EXPECT_NEAR (getPlain (target.p, ids::grainMix), 0.3f, 1e-6f);
    // The restored loop switches freezeEnabled on, and loading leaves loopPlaying off. Neither
    // value is just a copy of the stored parameter, as the tests with edited switches show.
    EXPECT_EQ (getPlain (target.p, ids::freezeEnabled), 1.0f);
    EXPECT_EQ (getPlain (target.p, ids::loopPlaying), 0.0f);

    // The history decodes to the saved samples within 24-bit precision at its gain.
    const auto a = Snapshot::of (source.p.loopEngine);
    const auto b = Snapshot::of (target.p.loopEngine);
    ASSERT_TRUE (b.frozen);
    EXPECT_EQ (b.loopLength, a.loopLength);
    EXPECT_EQ (b.contentLength, a.contentLength);
    EXPECT_EQ (b.windowBack, a.windowBack);
    // One step of a signed 24-bit sample is 2^-23 of full scale, and decoding multiplies it by the
    // gain. With a gain of 1.5 the permitted difference is about 1.19e-7 x 1.5 = 1.8e-7.
    EXPECT_LE (largestDifference (a.dry, b.dry), std::ldexp (1.0f, -23) * gainOf (fb, "dryGain"));
    EXPECT_LE (largestDifference (a.wet, b.wet), std::ldexp (1.0f, -23) * gainOf (fb, "wetGain"));
}

TEST_F (PluginState, StateLoadedBeforePrepareIsHeldAndSavedUnchanged)
{
    CoreRig source;
    captureLoop (source);
    const auto blob = saveState (source.p);
    const auto fb = blobTree (blob).getChildWithName ("FREEZE_BUFFER");

    // The last argument leaves the rig unprepared, so the loop engine cannot take the history yet
    // and loadState has to keep it pending.
    CoreRig target (48000.0, 512, false);
    loadState (target.p, blob);
    EXPECT_TRUE (target.p.loopEngine.restorePending);
    EXPECT_FALSE (target.p.loopEngine.frozen);
    // A host may save before it ever prepares the processor. The pending loop must then be written
    // out again, or that save would lose it. isEquivalentTo compares the contents, since these are
    // two separate trees.
    EXPECT_TRUE (blobTree (saveState (target.p)).getChildWithName ("FREEZE_BUFFER").isEquivalentTo (fb));

    // Preparing is what turns the pending restore into a frozen loop. The order load, save,
    // prepare matters here: prepared earlier, the save above would no longer test the held data.
    target.prepare (512);
    EXPECT_FALSE (target.p.loopEngine.restorePending);
    ASSERT_TRUE (target.p.loopEngine.frozen);
    const auto a = Snapshot::of (source.p.loopEngine);
    const auto b = Snapshot::of (target.p.loopEngine);
    EXPECT_LE (largestDifference (a.dry, b.dry), std::ldexp (1.0f, -23) * gainOf (fb, "dryGain"));

    // Once the loop engine holds it, the loop is encoded afresh, to the same texts.
    const auto after = blobTree (saveState (target.p)).getChildWithName ("FREEZE_BUFFER");
    EXPECT_EQ (after["histDryB64"].toString(), fb["histDryB64"].toString());
}

TEST_F (PluginState, SavesWithoutANewCaptureEncodeOnce)
{
    CoreRig rig;
    captureLoop (rig);
    // The encoded loop is awaited before the first save, so that the counter is read after the
    // encoding has finished and a save that encoded again would show up as 2.
    ASSERT_NE (waitForEncodedLoop (rig.p), nullptr);
    const auto first = blobTree (saveState (rig.p)).getChildWithName ("FREEZE_BUFFER");
    EXPECT_EQ (rig.p.flacHistoryCache.encodings(), 1);
    // Audio keeps running between the two saves while the loop stays the same. Passing blocks
    // alone must not make the cached encoding stale.
    rig.run (4096, silence());
    const auto second = blobTree (saveState (rig.p)).getChildWithName ("FREEZE_BUFFER");
    EXPECT_EQ (rig.p.flacHistoryCache.encodings(), 1);
    EXPECT_EQ (second["histDryB64"].toString(), first["histDryB64"].toString());
    EXPECT_EQ (second["histWetB64"].toString(), first["histWetB64"].toString());

    // A new capture changes the history: it is encoded again.
    rig.set (ids::freezeEnabled, 0.0f);
    // The blocks in between let the engine see the switch off. Setting it to 0 and back to 1
    // without running would show the engine no change and so start no second capture.
    rig.run (2048, silence());
    rig.set (ids::freezeEnabled, 1.0f);
    rig.run (2048, loopMaterial (48000.0, 0.3f));
    ASSERT_NE (waitForEncodedLoop (rig.p), nullptr);
    const auto third = blobTree (saveState (rig.p)).getChildWithName ("FREEZE_BUFFER");
    EXPECT_EQ (rig.p.flacHistoryCache.encodings(), 2);
    EXPECT_NE (third["histDryB64"].toString(), first["histDryB64"].toString());
}

TEST_F (PluginState, ALoopStaysWhateverLoopSwitchWasStored)
{
    CoreRig source;
    captureLoop (source);
    auto tree = blobTree (saveState (source.p));
    // Both switches are set against the stored loop: freezeEnabled to 0 although a loop is
    // present, and loopPlaying to 1 although loading turns playback off.
    paramChild (tree, ids::freezeEnabled).setProperty ("value", 0.0, nullptr);
    paramChild (tree, ids::loopPlaying).setProperty ("value", 1.0, nullptr);

    CoreRig target;
    loadState (target.p, frameTree (tree));
    EXPECT_EQ (getPlain (target.p, ids::freezeEnabled), 1.0f);
    EXPECT_EQ (getPlain (target.p, ids::loopPlaying), 0.0f);
    // One second of audio at 48 kHz. The engine follows the switch while blocks run, so a switch
    // left at 0 would release the loop here even if it was frozen right after the load.
    target.run (48000, silence());
    EXPECT_TRUE (target.p.loopEngine.frozen) << "the next blocks keep the restored loop";
}

TEST_F (PluginState, AStateWithoutALoopLeavesTheSwitchAsStored)
{
    // Both values are needed: with one of them alone, a loader that forced the switch to a fixed
    // position could pass.
    for (const float stored : { 0.0f, 1.0f })
    {
        SCOPED_TRACE (stored);
        MorvelAudioProcessor source;
        setPlain (source, ids::freezeEnabled, stored);
        const auto blob = saveState (source);
        ASSERT_FALSE (blobTree (blob).getChildWithName ("FREEZE_BUFFER").isValid());

        MorvelAudioProcessor target;
        // The target starts at the opposite value, 1 for a stored 0 and 0 for a stored 1, so the
        // final check fails if the load leaves the switch alone.
        setPlain (target, ids::freezeEnabled, 1.0f - stored);
        loadState (target, blob);
        EXPECT_EQ (getPlain (target, ids::freezeEnabled), stored);
    }
}

// The same state without a loop meets two targets. A loop that the engine already plays survives
// it, while a loop still waiting for prepare belongs to the earlier state and is dropped along
// with it.
TEST_F (PluginState, AStateWithoutALoopKeepsAPlayingLoopButDropsAHeldOne)
{
    CoreRig source;
    captureLoop (source);
    const auto withLoop = saveState (source.p);
    MorvelAudioProcessor empty;
    const auto withoutLoop = saveState (empty);

    CoreRig playing;
    captureLoop (playing);
    loadState (playing.p, withoutLoop);
    EXPECT_TRUE (playing.p.loopEngine.frozen);

    CoreRig held (48000.0, 512, false);
    loadState (held.p, withLoop);
    ASSERT_TRUE (held.p.loopEngine.restorePending);
    loadState (held.p, withoutLoop);
    EXPECT_FALSE (held.p.loopEngine.restorePending);
    EXPECT_FALSE (blobTree (saveState (held.p)).getChildWithName ("FREEZE_BUFFER").isValid());
    // Preparing is the moment at which a held loop would come back, so the engine is checked once
    // more after it. The cleared flag alone would not show that the held data is gone as well.
    held.prepare (512);
    EXPECT_FALSE (held.p.loopEngine.frozen);
}

// Damages a good state in one way per case. Each damaged blob must leave the processor's saved
// state identical and the output gain at 1, so a refused load can be neither seen nor heard.
TEST_F (PluginState, FramingErrorsChangeNothingAndRaiseNoFade)
{
    CoreRig rig;
    const auto before = saveState (rig.p);
    const auto text = blobText (before);

    auto wrongMagic = before;
    // Byte 0 is the start of the magic number. The rest of the blob stays intact, so the magic
    // alone can be the reason for the refusal.
    static_cast<char*> (wrongMagic.getData())[0] = 'X';
    auto zeroCount = before;
    // The second 32-bit word is the length of the text. At 0 the blob claims to hold no XML,
    // although the text still follows.
    static_cast<juce::uint32*> (zeroCount.getData())[1] = 0;
    juce::MemoryBlock eightBytes (before.getData(), 8);
    // The half text gets a frame of its own with a matching length, so the framing check passes
    // and the refusal has to come from the XML parser.
    const auto truncated = frame (text.substring (0, text.length() / 2));
    auto otherRoot = blobTree (before);
    otherRoot = otherRoot.createCopy();
    // The type of a ValueTree is fixed when it is made, so a root with another name has to be a
    // new tree that takes over the properties and children.
    juce::ValueTree renamed ("PARAMS");
    renamed.copyPropertiesAndChildrenFrom (otherRoot, nullptr);

    struct Case { const char* what; juce::MemoryBlock blob; };
    const Case cases[] = {
        { "8 bytes", eightBytes },
        { "wrong magic", wrongMagic },
        { "count 0", zeroCount },
        { "truncated XML", truncated },
        { "root other than PARAMETERS", frameTree (renamed) },
        { "not XML", frame ("just text") },
        { "empty", juce::MemoryBlock() },
    };

    // A state that changes things, applied only if the blob is accepted.
    rig.set (ids::grainMix, 0.9f);
    // Taken after grainMix moved to 0.9, while the damaged blobs come from the state with 0.5. Had
    // one of them been applied, the next save would differ from this one.
    const auto changed = saveState (rig.p);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        loadState (rig.p, c.blob);
        EXPECT_EQ (saveState (rig.p), changed);
        EXPECT_EQ (lowestFadeGain (rig), 1.0f);
    }

    // The counterpart to the cases above: the undamaged blob is accepted, grainMix returns from
    // 0.9 to 0.5 and the gain drops to 0. Without it, a loader that refused everything would pass.
    loadState (rig.p, before);
    EXPECT_NEAR (getPlain (rig.p, ids::grainMix), 0.5f, 1e-6f);
    EXPECT_EQ (lowestFadeGain (rig), 0.0f) << "an accepted state fades out and in";
}

TEST_F (PluginState, ReadingRulesForTheRootAndItsElements)
{
    MorvelAudioProcessor source;
    ASSERT_GE (source.saveUserPreset ("SELECTED", 3, 5, "TESTER", {}), 0);
    const auto base = blobTree (saveState (source));

    // A case changes one part of a good state with edit, and check then looks at the processor
    // that loaded it. The type auto& in the lambdas stands for the parameter types declared here.
    struct Case
    {
        const char* what;
        std::function<void (juce::ValueTree&)> edit;
        std::function<void (MorvelAudioProcessor&)> check;
    };
    // The clamped order shows how the rules combine: slots 9, 1, 2, missing, 4, -3 read as 5, 1,
    // 2, 3, 4, 0, which is again a permutation and so is accepted. Two slots holding 2 are not,
    // and the order stays 0 to 5. Child 0 of ENV_POINTS is point 1 and child 1 is point 2. With
    // its number changed to 0, the first child may alter neither point 0 nor point 1.
    const Case cases[] = {
        { "a repeated engine leaves the order",
          [] (auto& t) { auto o = t.getChildWithName ("FX_ORDER"); o.setProperty ("slot0", "2", nullptr); o.setProperty ("slot1", "2", nullptr); },
          [] (auto& p) { for (int j = 0; j < 6; ++j) EXPECT_EQ (p.fxOrder[(size_t) j].load(), j); } },
        { "9 reads as 5, -3 as 0, a missing slot as its position",
          [] (auto& t) { auto o = t.getChildWithName ("FX_ORDER"); o.setProperty ("slot0", "9", nullptr); o.setProperty ("slot5", "-3", nullptr); o.removeProperty ("slot3", nullptr); },
          [] (auto& p) { EXPECT_EQ (p.fxOrder[0].load(), 5); EXPECT_EQ (p.fxOrder[5].load(), 0); EXPECT_EQ (p.fxOrder[3].load(), 3); } },
        { "a point with x nan keeps its x and takes its y",
          [] (auto& t) { auto pt = t.getChildWithName ("ENV_POINTS").getChild (1); pt.setProperty ("x", "nan", nullptr); pt.setProperty ("y", "0.5", nullptr); },
          [] (auto& p) { EXPECT_FLOAT_EQ (p.envelopePoints[2].x.load(), 0.3f); EXPECT_FLOAT_EQ (p.envelopePoints[2].y.load(), 0.5f); } },
        { "point numbers outside 1..4 are skipped",
          [] (auto& t) { auto pt = t.getChildWithName ("ENV_POINTS").getChild (0); pt.setProperty ("i", 0, nullptr); pt.setProperty ("x", 0.99, nullptr); },
          [] (auto& p) { EXPECT_FLOAT_EQ (p.envelopePoints[0].x.load(), 0.0f); EXPECT_FLOAT_EQ (p.envelopePoints[1].x.load(), 0.02f); } },
        { "uiScale 2.0 loads as 1.5", [] (auto& t) { t.setProperty ("uiScale", 2.0, nullptr); },
          [] (auto& p) { EXPECT_FLOAT_EQ (p.uiScale.load(), 1.5f); } },
        { "uiScale 0.1 loads as 0.75", [] (auto& t) { t.setProperty ("uiScale", 0.1, nullptr); },
          [] (auto& p) { EXPECT_FLOAT_EQ (p.uiScale.load(), 0.75f); } },
        { "uiScale inf loads as 1", [] (auto& t) { t.setProperty ("uiScale", "inf", nullptr); },
          [] (auto& p) { EXPECT_FLOAT_EQ (p.uiScale.load(), 1.0f); } },
        { "an empty preset key selects nothing", [] (auto& t) { t.setProperty ("presetSelKey", "", nullptr); },
          [] (auto& p) { EXPECT_EQ (p.selectedPreset.load(), -1); } },
        { "an unknown preset key selects nothing", [] (auto& t) { t.setProperty ("presetSelKey", "NO SUCH", nullptr); },
          [] (auto& p) { EXPECT_EQ (p.selectedPreset.load(), -1); } },
        { "no preset key keeps the selection", [] (auto& t) { t.removeProperty ("presetSelKey", nullptr); },
          [] (auto& p) { EXPECT_EQ (p.selectedPreset.load(), 0); } },
        { "a non-numeric loop shape reads as 0", [] (auto& t) { t.setProperty ("loopShape", "abc", nullptr); },
          [] (auto& p) { EXPECT_EQ (p.loopShape.load(), 0); } },
        { "an LFO index outside 0..2 is skipped",
          [] (auto& t) { auto r = t.getChildWithName ("LFO_ROUTING"); auto l = r.getChild (0); l.setProperty ("index", 3, nullptr); l.setProperty ("engine", 1, nullptr); l.setProperty ("param", "MIX", nullptr); },
          [] (auto& p) { EXPECT_EQ (p.lfoSlots[0].engine, -1); } },
        { "a non-finite value takes the parameter's default",
          [] (auto& t) { paramChild (t, ids::echoFeedback).setProperty ("value", "nan", nullptr); },
          [] (auto& p) { EXPECT_NEAR (getPlain (p, ids::echoFeedback), 0.4275f, 1e-6f); } },
        { "every state switches the loop envelope on and playback off",
          [] (auto& t) { paramChild (t, ids::freezeAdsrEnabled).setProperty ("value", 0.0, nullptr); paramChild (t, ids::loopPlaying).setProperty ("value", 1.0, nullptr); },
          [] (auto& p) { EXPECT_EQ (getPlain (p, ids::freezeAdsrEnabled), 1.0f); EXPECT_EQ (getPlain (p, ids::loopPlaying), 0.0f); } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        MorvelAudioProcessor target;
        // Values that a case can recognise as kept. A point with x nan must still show 0.3, and a
        // state without presetSelKey must leave the selection at 0, while an unknown key turns it
        // into -1.
        target.envelopePoints[2].x = 0.3f;
        target.selectedPreset = 0;
        // Each case edits its own copy. Edits on a shared tree would pile up, and later cases
        // would fail for reasons that are not theirs.
        auto tree = base.createCopy();
        c.edit (tree);
        loadState (target, frameTree (tree));
        c.check (target);
    }
}

TEST_F (PluginState, FavouriteKeysInAStateChangeNoFavourite)
{
    MorvelAudioProcessor p;
    const int index = p.saveUserPreset ("NOT A FAVOURITE", 3, 5, "TESTER", {});
    ASSERT_GE (index, 0);
    auto tree = blobTree (saveState (p));
    // The key belongs to a preset that exists, so a reader that acted on either attribute would
    // find it and set the flag. A made-up key would prove nothing.
    tree.setProperty ("favKeys", p.presets[(size_t) index].key, nullptr);
    tree.setProperty ("favorites", p.presets[(size_t) index].key, nullptr);
    loadState (p, frameTree (tree));
    EXPECT_FALSE (p.favourites[index]);
    // The writer fills favKeys from the processor's own favourites and does not pass on what was
    // loaded, so the list comes out empty.
    EXPECT_EQ (blobTree (saveState (p))["favKeys"].toString(), "");
}

// Fixes the layout of the written tree by position: attribute names and children are compared by
// index. Adding, removing or moving one in the writer means changing the lists and counts here.
TEST_F (PluginState, WriterOrderAndAttributes)
{
    CoreRig rig;
    captureLoop (rig);
    const auto tree = blobTree (saveState (rig.p));
    const char* rootAttributes[] = { "loopShape", "uiScale", "presetSelKey", "favKeys", "stateVersion" };
    ASSERT_EQ (tree.getNumProperties(), 5);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ (tree.getPropertyName (i).toString(), rootAttributes[i]);
    EXPECT_EQ ((int) tree["stateVersion"], 5);

    const int n = tree.getNumChildren();
    // A fatal check, because the positions below rest on it: PARAM elements take 0 to 98 and the
    // four other elements 99 to 102, the loop being last.
    ASSERT_EQ (n, 99 + 4);
    for (int i = 0; i < 99; ++i)
        EXPECT_EQ (tree.getChild (i).getType().toString(), "PARAM");
    EXPECT_EQ (tree.getChild (99).getType().toString(), "LFO_ROUTING");
    EXPECT_EQ (tree.getChild (100).getType().toString(), "FX_ORDER");
    EXPECT_EQ (tree.getChild (101).getType().toString(), "ENV_POINTS");
    EXPECT_EQ (tree.getChild (102).getType().toString(), "FREEZE_BUFFER");

    const auto fb = tree.getChild (102);
    // These eleven come first and in this order. The gains are attributes that may be missing, so
    // the loop compares the first eleven names and sets no total count.
    const char* always[] = { "frozen", "freezeStart", "loopLen", "writePos", "sampleRate", "loopBeats", "format",
                             "histDryB64", "histWetB64", "contentLen", "windowBack" };
    for (int i = 0; i < 11; ++i)
        EXPECT_EQ (fb.getPropertyName (i).toString(), always[i]);
    EXPECT_EQ ((int) fb["loopLen"], rig.p.loopEngine.loopLength.load());
    EXPECT_EQ ((double) fb["sampleRate"], 48000.0);
    EXPECT_EQ ((double) fb["loopBeats"], 4.0);

    // The text is JUCE's memory-block base64, which JUCE reads back.
    juce::MemoryBlock flac;
    EXPECT_TRUE (flac.fromBase64Encoding (fb["histDryB64"].toString()));
    // A FLAC stream starts with these four bytes, so the decoded text is a complete stream with
    // its header and not bare audio frames.
    EXPECT_EQ (juce::String (static_cast<const char*> (flac.getData()), 4), "fLaC");

    // Single line, JUCE's header, the zero byte after the count.
    const auto blob = saveState (rig.p);
    EXPECT_TRUE (blobText (blob).startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"));
    EXPECT_FALSE (blobText (blob).containsChar ('\n'));
    EXPECT_EQ (static_cast<const char*> (blob.getData())[blob.getSize() - 1], 0);
    // The blob is 4 bytes of magic, 4 bytes of little-endian length, the text and one zero byte. A
    // text of 1000 bytes gives a blob of 1009, and 1009 - 9 is the stored length.
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (static_cast<const char*> (blob.getData()) + 4), blob.getSize() - 9);
}

// Prepares only the loop engine of an unprepared processor at rate and captures one
// second-long loop in it with the host stopped: no other engine is built at that rate.
void captureInLoopEngine (MorvelAudioProcessor& p, double rate)
{
    auto& engine = p.loopEngine;
    engine.prepare (rate, 4096);
    FreezeProcessor::BlockParams params;
    params.lengthIndex = 3; // two beats: one second at 120 BPM
    const auto material = loopMaterial (rate, 0.8f);
    juce::AudioBuffer<float> block (2, 4096);
    int64_t t = 0;
    // The bound ends the loop if no capture happens. At 705,600 Hz it is 1,058,400 / 4096 = 258 in
    // whole numbers, plus 2, so 260 blocks or about 1.5 seconds. Normally frozen ends it earlier.
    for (int b = 0; b < (int) (1.5 * rate) / 4096 + 2 && ! engine.frozen; ++b)
    {
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 4096; ++i)
                block.setSample (ch, i, material (t + i, ch));
        // The switch goes on after 1.2 seconds, when the rings already hold more than the one
        // second the loop needs. Switched on from the start, there would be no full window to
        // capture.
        params.loopOn = t > (int64_t) (1.2 * rate);
        // process works on the block in place. The dry signal therefore has to be taken before it
        // and the wet signal after it; in another order both rings could receive the same audio.
        engine.captureDry (block);
        engine.process (block, params);
        engine.captureWet (block);
        t += 4096;
    }
}

TEST_F (PluginState, AtRatesWithoutFlacTheLoopIsKeptAsRawFloats)
{
    constexpr double rate = 705600.0;
    juce::MemoryBlock blob;
    std::vector<float> window;
    {
        // One engine at this rate at a time: each holds about half a gigabyte of rings.
        MorvelAudioProcessor source;
        captureInLoopEngine (source, rate);
        ASSERT_TRUE (source.loopEngine.frozen);
        blob = saveState (source);
        const auto a = Snapshot::of (source.loopEngine);
        // The window ends windowBack frames before the end of the content. With 1000 frames of
        // content, a windowBack of 200 and a loop of 500 frames, it starts at frame 300.
        const int first = a.contentLength - a.windowBack - a.loopLength;
        const auto* dry = static_cast<const float*> (a.dry.getData());
        // Channels lie one after the other, so channel ch begins at ch x contentLength. The copied
        // window keeps that layout with loopLength as its stride, which the comparison at the end
        // relies on.
        for (int ch = 0; ch < 2; ++ch)
            window.insert (window.end(), dry + (size_t) ch * (size_t) a.contentLength + (size_t) first,
                           dry + (size_t) ch * (size_t) a.contentLength + (size_t) (first + a.loopLength));
    }
    const auto fb = blobTree (blob).getChildWithName ("FREEZE_BUFFER");
    ASSERT_TRUE (fb.isValid());
    EXPECT_EQ (fb["format"].toString(), "f32");
    EXPECT_EQ ((int) fb["loopLen"], (int) rate);
    // The saved content is as long as the loop, 705,600 frames: in this format the material around
    // the window is not stored. That is why the window is compared here and not the whole history.
    EXPECT_EQ ((int) fb["contentLen"], (int) rate);

    MorvelAudioProcessor target;
    // With the loop engine prepared before the load, the history is restored inside loadState and
    // frozen can be checked straight away.
    target.loopEngine.prepare (rate, 4096);
    loadState (target, blob);
    ASSERT_TRUE (target.loopEngine.frozen);
    const auto b = Snapshot::of (target.loopEngine);
    // Fatal, because this length is the stride and the bound for reading window below. Another
    // length would read the wrong samples or run past the end of the vector.
    ASSERT_EQ (b.loopLength, (int) rate);

    // The playing window itself comes back exactly.
    const int bFirst = b.contentLength - b.windowBack - b.loopLength;
    const auto* dst = static_cast<const float*> (b.dry.getData());
    for (int ch = 0; ch < 2; ++ch)
        for (int f = 0; f < b.loopLength; ++f)
            ASSERT_EQ (dst[(size_t) ch * (size_t) b.contentLength + (size_t) (bFirst + f)],
                       window[(size_t) ch * (size_t) b.loopLength + (size_t) f]) << f;
}

TEST (PluginStateLimits, XmlNestingAndSizeAreMeasuredBeforeParsing)
{
    auto nested = [] (int depth) {
        juce::String s;
        for (int i = 0; i < depth; ++i)
            s << "<a>";
        for (int i = 0; i < depth; ++i)
            s << "</a>";
        return s.toStdString();
    };
    struct Case { const char* what; std::string text; bool accepted; };
    // The pairs around 32 levels fix the depth limit exactly, while the counts of 9000 elements
    // and 70,000 attributes simply lie above theirs. A '<' inside quotes, comments or CDATA opens
    // no element and must not count. A document type is refused even though its nesting is
    // shallow.
    const Case cases[] = {
        { "32 levels", nested (32), true },
        { "33 levels", nested (33), false },
        { "100,000 levels", nested (100000), false },
        { "closing tags earn no depth", "</a></a></a>" + nested (32), true },
        { "self-closing elements", std::string ("<r>") + "<a x=\"1\"/><a/><a/></r>", true },
        { "'>' inside an attribute value", "<r><a x=\"<b><b>\"/></r>", true },
        { "comments and CDATA", "<r><!-- <a><a> --><![CDATA[<a><a>]]></r>", true },
        { "a document type", "<!DOCTYPE r [<!ENTITY e \"x\">]><r>&e;</r>", false },
        { "too many elements", std::string ("<r>") + [] { std::string s; for (int i = 0; i < 9000; ++i) s += "<a/>"; return s; }() + "</r>", false },
        { "too many attributes", std::string ("<r ") + [] { std::string s; for (int i = 0; i < 70000; ++i) s += "a=\"\" "; return s; }() + "/>", false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        EXPECT_EQ (morvel::state::isWithinXmlLimits (c.text.data(), c.text.size()), c.accepted);
    }
    // One byte over the limit, and all of it spaces: with no tags in the text, its size is the one
    // thing that can be refused.
    std::string big (morvel::state::maxXmlBytes + 1, ' ');
    EXPECT_FALSE (morvel::state::isWithinXmlLimits (big.data(), big.size()));
}

namespace
{
juce::MemoryBlock fixture (const char* name)
{
    juce::MemoryBlock blob;
    // A file that cannot be read leaves the block empty and raises no error here, so callers have
    // to check the size or the loaded result.
    juce::File (QUIRN_SOURCE_DIR).getChildFile ("tests/storage/fixtures").getChildFile (name).loadFileAsData (blob);
    return blob;
}

float peakOf (const juce::MemoryBlock& block)
{
    const auto* s = static_cast<const float*> (block.getData());
    float peak = 0.0f;
    // An empty block gives 0. A NaN sample is passed over, because std::max keeps its first
    // argument when the comparison with NaN is false.
    for (size_t i = 0, n = block.getSize() / sizeof (float); i < n; ++i)
        peak = std::max (peak, std::abs (s[i]));
    return peak;
}
} // namespace

// The stored blobs of older versions (written by fixtures/make-state-fixtures.py) all carry
// vinyl_detune 1, drive_tone 1, freeze_drift 0.3, grain_mix 0.5, echo_mix 1,
// freeze_adsr_enabled 0, loop_playing 1 and freeze_enabled 0. Below version 3 the vinyl and
// drive amounts are scaled by 0.6 (drive_tone around 0.5), below 4 the drift is four times
// as strong (clamped), below 5 a send mix d becomes d / (d + 2).
TEST_F (PluginState, OlderVersionsLoadWithTheirMigrations)
{
    struct Case
    {
        const char* file;
        // Expected values follow from the stored ones. Below version 3, drive_tone 1 becomes 0.5 +
        // 0.5 x 0.6 = 0.8. Below 4, drift 0.3 x 4 = 1.2 is clamped to 1. Below 5, a mix of 0.5
        // becomes 0.5 / 2.5 = 0.2 and a mix of 1 becomes 1/3.
        float vinylDetune, driveTone, freezeDrift, grainMix, echoMix;
        bool loop;          // the loop is restored, and so LOOP is on
        int loopLength;     // after restoring at 48 kHz
        float uiScale;
        int loopShape;
        int firstSlot;
    };
    // For version 0 the resampled length is 4409 x 48000 / 44100 = 4798.9, rounded down to 4798,
    // plus 1 for the first frame. Version 5 is current, so its row holds the stored values
    // unchanged.
    const Case cases[] = {
        // 4410 frames at 44.1 kHz resampled end to end: floor (4409 x 48000 / 44100) + 1.
        { "state-v0.bin", 0.6f, 0.8f, 1.0f, 0.2f, 1.0f / 3.0f, true, 4799, 1.2f, 2, 0 },
        { "state-v2.bin", 0.6f, 0.8f, 1.0f, 0.2f, 1.0f / 3.0f, false, 0, 0.9f, 5, 5 },
        // FLAC under the legacy names: the loop is the whole decoded history.
        { "state-v3.bin", 1.0f, 1.0f, 1.0f, 0.2f, 1.0f / 3.0f, true, 24000, 1.0f, 1, 5 },
        { "state-v4.bin", 1.0f, 1.0f, 0.3f, 0.2f, 1.0f / 3.0f, true, 24000, 1.4f, 7, 5 },
        { "state-v5.bin", 1.0f, 1.0f, 0.3f, 0.5f, 1.0f, false, 0, 1.1f, 4, 5 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.file);
        const auto blob = fixture (c.file);
        ASSERT_GT (blob.getSize(), 100u);
        CoreRig rig;
        loadState (rig.p, blob);
        auto& p = rig.p;
        EXPECT_NEAR (getPlain (p, ids::vinylDetune), c.vinylDetune, 1e-6f);
        EXPECT_NEAR (getPlain (p, ids::driveTone), c.driveTone, 1e-6f);
        EXPECT_NEAR (getPlain (p, ids::freezeDrift), c.freezeDrift, 1e-6f);
        EXPECT_NEAR (getPlain (p, ids::grainMix), c.grainMix, 1e-6f);
        EXPECT_NEAR (getPlain (p, ids::echoMix), c.echoMix, 1e-6f);
        EXPECT_EQ (getPlain (p, ids::freezeAdsrEnabled), 1.0f);
        EXPECT_EQ (getPlain (p, ids::loopPlaying), 0.0f);
        // The blobs store freeze_enabled as 0, so a 1 here can come from nothing but the restored
        // loop.
        EXPECT_EQ (getPlain (p, ids::freezeEnabled), c.loop ? 1.0f : 0.0f);
        EXPECT_EQ ((bool) p.loopEngine.frozen, c.loop);
        if (c.loop)
        {
            EXPECT_EQ (p.loopEngine.loopLength.load(), c.loopLength);
        }
        EXPECT_FLOAT_EQ (p.uiScale.load(), c.uiScale);
        EXPECT_EQ (p.loopShape.load(), c.loopShape);
        EXPECT_EQ (p.fxOrder[0].load(), c.firstSlot);
        // A first slot of 5 marks the rows whose LFO routing and envelope are checked too. The
        // version 0 row expects 0 and skips these checks.
        if (c.firstSlot == 5)
        {
            EXPECT_EQ (p.lfoSlots[0].engine, 1);
            EXPECT_EQ (p.lfoSlots[0].label, "FEEDBACK");
            EXPECT_EQ (p.lfoSlots[2].label, "WET OUT");
            EXPECT_FLOAT_EQ (p.envelopePoints[4].y.load(), 0.8f);
        }
    }
}

TEST_F (PluginState, AVersion4HistoryComesBackWithItsWindowRegionAnchorAndGain)
{
    CoreRig rig;
    loadState (rig.p, fixture ("state-v4.bin"));
    auto& engine = rig.p.loopEngine;
    ASSERT_TRUE (engine.frozen);
    EXPECT_EQ (engine.windowOffset.load(), 24000);
    EXPECT_EQ (engine.capturedSamples.load(), 72000);
    // The loop is 24,000 samples long, half a second at 48 kHz, which is one beat at 120 BPM.
    EXPECT_FLOAT_EQ (engine.loopBeats.load(), 1.0f);
    EXPECT_DOUBLE_EQ (engine.anchorBeats(), 3.5);
    EXPECT_EQ (rig.p.loopRegion.load(), 2);
    EXPECT_FLOAT_EQ (rig.p.regionFineBeats (2), 0.25f);

    const auto s = Snapshot::of (engine);
    ASSERT_EQ (s.contentLength, 72000);
    // Channels are stored one after the other, so the first 72,000 floats are the left channel.
    // The length check above must hold first, or this slice would cover another range.
    juce::MemoryBlock dryLeft (s.dry.getData(), 72000 * sizeof (float));
    EXPECT_NEAR (peakOf (dryLeft), 1.8f, 1e-4f) << "stored at half level with dryGain 2";
    juce::MemoryBlock wetLeft (s.wet.getData(), 72000 * sizeof (float));
    EXPECT_NEAR (peakOf (wetLeft), 0.7f, 1e-4f) << "no wetGain: as stored";
}
