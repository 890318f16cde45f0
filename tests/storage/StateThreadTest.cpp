// State saves on two threads while the audio thread plays and captures new loops and the
// render thread encodes them. Run under ThreadSanitizer by tools/tsan.sh; in the ordinary
// builds these check that every save carries a whole loop that existed during the save.
#include "tests/storage/StateTestRig.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

using namespace morvel::test;
namespace ids = morvel::ids;

namespace
{
constexpr double rate = 48000.0;
constexpr int ringSize = 24 * 48000;

// Every sample tells where the ring holds it: (position - 2^20) / 2^23, which 24 bits keep exactly.
float ringPositionSignal (int64_t i)
{
    return (float) ((int) (i % ringSize) - (1 << 20)) / 8388608.0f;
}

int ringPositionOf (float sample)
{
    return (int) std::lrint ((double) sample * 8388608.0) + (1 << 20);
}

struct Capture
{
    int generation = 0;
    int freezeStart = 0;
};

struct Save
{
    int generationBefore = 0, generationAfter = 0;
    bool hasLoop = false, whole = false;
    int freezeStart = 0;
    int lag = 0; // ring positions between the newest saved sample and freezeStart
};

// What a blob says about its loop: the dry history must run without a gap up to the
// sample before its freezeStart (up to a fixed lag), and the wet one must be as long.
Save readSave (const juce::MemoryBlock& blob)
{
    Save save;
    const auto fb = blobTree (blob).getChildWithName ("FREEZE_BUFFER");
    if (! fb.isValid())
        return save;
    save.hasLoop = true;
    save.freezeStart = fb["freezeStart"];
    juce::MemoryBlock dry, wet;
    int dryFrames = 0, wetFrames = 0;
    double dryRate = 0.0, wetRate = 0.0;
    if (! morvel::decodeHistoryFlac (fb["histDryB64"].toString(), dry, dryFrames, dryRate)
        || ! morvel::decodeHistoryFlac (fb["histWetB64"].toString(), wet, wetFrames, wetRate)
        || dryFrames != (int) fb["contentLen"] || wetFrames != dryFrames)
        return save;
    const auto* left = static_cast<const float*> (dry.getData());
    for (int f = 1; f < dryFrames; ++f)
        if (ringPositionOf (left[f]) != (ringPositionOf (left[f - 1]) + 1) % ringSize)
            return save;
    save.lag = ((save.freezeStart - ringPositionOf (left[dryFrames - 1]) - 1) % ringSize + ringSize) % ringSize;
    save.whole = true;
    return save;
}
} // namespace

TEST (StateThreads, SavesDuringCapturesCarryAWholeLoopOfTheirTime)
{
    OwnPresetFolder presets;
    CoreRig rig (rate, 256);
    rig.bypassAll (true);
    rig.set (ids::freezeLength, 3.0f); // 2 beats: one second
    rig.run ((int) rate, [] (int64_t i, int) { return ringPositionSignal (i); }, 256);

    std::atomic<bool> stop { false };
    std::mutex capturesLock;
    std::vector<Capture> captures;
    std::thread audio ([&] {
        int seen = rig.p.loopEngine.historyGeneration.load();
        while (! stop.load())
        {
            rig.run (256, [] (int64_t i, int) { return ringPositionSignal (i); }, 256);
            const int generation = rig.p.loopEngine.historyGeneration.load();
            if (generation != seen)
            {
                seen = generation;
                const std::lock_guard<std::mutex> guard (capturesLock);
                captures.push_back ({ generation, rig.p.loopEngine.freezeStart.load() });
            }
            std::this_thread::sleep_for (std::chrono::microseconds (500));
        }
    });

    std::mutex savesLock;
    std::vector<Save> saves;
    std::vector<std::thread> savers;
    for (int t = 0; t < 2; ++t)
        savers.emplace_back ([&] {
            while (! stop.load())
            {
                const int before = rig.p.loopEngine.historyGeneration.load();
                const auto blob = saveState (rig.p);
                const int after = rig.p.loopEngine.historyGeneration.load();
                auto save = readSave (blob);
                save.generationBefore = before;
                save.generationAfter = after;
                const std::lock_guard<std::mutex> guard (savesLock);
                saves.push_back (save);
            }
        });

    // Each new loop follows the last one at once, often before the render thread has seen
    // the gap between them.
    for (int round = 0; round < 8; ++round)
    {
        rig.set (ids::freezeEnabled, 1.0f);
        std::this_thread::sleep_for (std::chrono::milliseconds (200));
        rig.set (ids::freezeEnabled, 0.0f);
        while (rig.p.loopEngine.frozen)
            std::this_thread::yield();
    }
    rig.set (ids::freezeEnabled, 1.0f);
    std::this_thread::sleep_for (std::chrono::milliseconds (200));
    stop = true;
    audio.join();
    for (auto& saver : savers)
        saver.join();

    ASSERT_GE (captures.size(), 4u);
    const auto last = readSave (saveState (rig.p));
    ASSERT_TRUE (last.whole);
    int withLoop = 0;
    for (const auto& save : saves)
    {
        if (! save.hasLoop)
            continue;
        ++withLoop;
        EXPECT_TRUE (save.whole) << "a save whose texts are not one stretch of history";
        EXPECT_EQ (save.lag, last.lag) << "texts and freezeStart of different loops";
        // The loop current when the save began, or one captured while it ran.
        bool ofItsTime = false;
        for (size_t c = 0; c < captures.size(); ++c)
        {
            const bool currentAtStart = captures[c].generation <= save.generationBefore
                                        && (c + 1 == captures.size() || captures[c + 1].generation > save.generationBefore);
            const bool capturedMeanwhile = captures[c].generation > save.generationBefore
                                           && captures[c].generation <= save.generationAfter;
            if ((currentAtStart || capturedMeanwhile) && captures[c].freezeStart == save.freezeStart)
                ofItsTime = true;
        }
        EXPECT_TRUE (ofItsTime) << "a save carries a loop of another time, freezeStart " << save.freezeStart;
    }
    EXPECT_GE (withLoop, 4);

    // Once all is quiet, the saved texts are the loop's.
    const auto texts = waitForEncodedLoop (rig.p);
    ASSERT_NE (texts, nullptr);
    const auto s = Snapshot::of (rig.p.loopEngine);
    EXPECT_TRUE (texts->dryText
                 == morvel::encodeHistoryFlac (s.dry, s.contentLength, rate, morvel::historyPeakGain (s.dry, s.contentLength)));
    EXPECT_EQ (last.freezeStart, s.freezeStart);
}
