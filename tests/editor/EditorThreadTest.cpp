/*
 * Runs the editor on the message thread while a second thread keeps calling processBlock on the
 * same processor. The fixture prepares the processor and starts that thread before a test body
 * runs, and stops it before the processor is released. The tests pump messages and follow the
 * audio through an atomic block counter, which shows that blocks keep coming and sets how long the
 * toggling lasts.
 */
#include "processor/Parameters.h"
#include "tests/editor/support/EditorFixture.h"
#include "tests/processor/CoreTestRig.h"

#include <atomic>
#include <cmath>

namespace
{
using morvel::test::EditorFixture;
namespace ids = morvel::ids;

// Processes 512-sample blocks at about real time with a host that starts and stops its
// transport every half second, as a host's audio thread does while the user works.
class AudioThread : public juce::Thread
{
public:
    explicit AudioThread (MorvelAudioProcessor& p) : juce::Thread ("editor test audio"), processor (p)
    {
        head.position = morvel::test::hostAt (120.0, 0.0, false);
        processor.setPlayHead (&head);
    }

    ~AudioThread() override
    {
        // The thread has to end before the play head is cleared: run() still writes head and hands
        // blocks to the processor, and head dies with this object.
        stopThread (4000);
        processor.setPlayHead (nullptr);
    }

    void run() override
    {
        juce::AudioBuffer<float> block (2, 512);
        juce::MidiBuffer midi;
        double ppq = 0.0;
        int64_t t = 0;
        const auto tone = morvel::test::sineWave (220.0, 48000.0, 0.3f);
        while (! threadShouldExit())
        {
            // 47 blocks of 512 samples last about 0.501 s at 48 kHz, so blocks 0 to 46 are
            // stopped, 47 to 93 play, and so on.
            const bool playing = (blocks.load() / 47) % 2 == 1;
            head.position = morvel::test::hostAt (120.0, ppq, playing);
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < 512; ++i)
                    block.setSample (ch, i, tone (t + i, ch));
            processor.processBlock (block, midi);
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < 512; ++i)
                    if (! std::isfinite (block.getSample (ch, i)))
                        nonFinite = true;
            // At 120 BPM two beats pass per second, so a playing block adds about 0.0213 beats;
            // the position holds still while stopped.
            if (playing)
                ppq += 512.0 / 48000.0 * 2.0;
            t += 512;
            ++blocks;
            wait (10);
        }
    }

    std::atomic<int> blocks { 0 };
    std::atomic<bool> nonFinite { false };

private:
    MorvelAudioProcessor& processor;
    morvel::test::FakePlayHead head;
};

class EditorThreads : public EditorFixture
{
protected:
    void SetUp() override
    {
        EditorFixture::SetUp();
        processor->setRateAndBufferSizeDetails (48000.0, 512);
        processor->prepareToPlay (48000.0, 512);
        audio = std::make_unique<AudioThread> (*processor);
        audio->startThread (juce::Thread::Priority::high);
    }

    void TearDown() override
    {
        closeEditor();
        if (audio != nullptr)
        {
                EXPECT_FALSE (audio->nonFinite) << "the output stays finite";
        }
        // Destroying the thread object stops it, so no processBlock is under way when
        // releaseResources is called.
        audio.reset();
        processor->releaseResources();
        EditorFixture::TearDown();
    }

    std::unique_ptr<AudioThread> audio;
};

TEST_F (EditorThreads, OpeningAndClosingTheEditorWhileAudioRuns)
{
    for (int round = 0; round < 4; ++round)
    {
        SCOPED_TRACE (round);
        const int before = audio->blocks.load();
        auto& e = openEditor();
        if (round % 2 == 1)
            showInWindow();
        morvel::test::pumpMessages (150);
        // The host's state can flip between two updates of the editor, so the match is waited for
        // rather than checked once.
        EXPECT_TRUE (morvel::test::pumpUntil ([&] { return e.lastHostPlaying == processor->hostPlaying.load(); }))
            << "the transport follow keeps up";
        closeEditor();
        morvel::test::pumpMessages (20); // deferred calls of the closed editor come due
        EXPECT_GT (audio->blocks.load(), before) << "the audio thread never waits for the editor";
    }
}

TEST_F (EditorThreads, TimersAndRefreshesRunBesideTheAudioThread)
{
    auto& e = openEditor();
    showInWindow();
    const char* bypasses[] { ids::grainBypass, ids::echoBypass, ids::spaceBypass,
                             ids::vinylBypass, ids::reverseBypass, ids::driveBypass };
    int toggles = 0;
    const int startBlocks = audio->blocks.load();
    // 120 blocks outlast a full stopped-and-playing cycle of 94, so the transport both starts and
    // stops in this stretch whatever phase it begins in.
    while (audio->blocks.load() < startBlocks + 120)
    {
        const auto* id = bypasses[toggles % 6];
        const auto* raw = processor->parameters.getRawParameterValue (id);
        e.context.setParameterValueWithGesture (id, raw->load() > 0.5f ? 0.0f : 1.0f);
        ++toggles;
        morvel::test::pumpMessages (15);
    }
    const auto mirrored = [&]
    {
        // engineEnabled is the inverse of the bypass parameters, indexed in the order of the
        // bypasses array: a raw value of 0 must show as true.
        for (size_t i = 0; i < 6; ++i)
            if (e.context.engineEnabled[i] != (processor->parameters.getRawParameterValue (bypasses[i])->load() < 0.5f))
                return false;
        return true;
    };
    EXPECT_TRUE (morvel::test::pumpUntil (mirrored)) << "the last toggles reach the context through one refresh";
    EXPECT_GT (spy->writes (ids::loopPlaying), 0) << "the host transport started and stopped the loop";
}
} // namespace
