#include "tests/editor/support/EditorFixture.h"
#include "tests/processor/CoreTestRig.h"

#include <atomic>
#include <thread>

namespace
{
using morvel::test::EditorFixture;

// A saved state whose three LFO links are the given ones (engine -1: unlinked).
juce::MemoryBlock stateWithLinks (const std::array<LfoSlot, 3>& links)
{
    MorvelAudioProcessor source;
    for (int i = 0; i < 3; ++i)
    {
        const auto& link = links[(size_t) i];
        if (link.engine >= 0)
            source.setLfoTarget (i, link.engine, link.label);
    }
    juce::MemoryBlock state;
    source.getStateInformation (state);
    return state;
}

// The LFO page on the message thread while a host restores and saves states on its own thread
// and an audio thread processes: the page reads the links, the LFO phases and the tempo
// without locks. Run under ThreadSanitizer by tools/tsan.sh.
class LfoPageThreads : public EditorFixture
{
protected:
    void SetUp() override
    {
        EditorFixture::SetUp();
        processor->setRateAndBufferSizeDetails (48000.0, 512);
        processor->prepareToPlay (48000.0, 512);
        head.position = morvel::test::hostAt (118.0, 0.0, false);
        processor->setPlayHead (&head);
    }

    void TearDown() override
    {
        stop = true;
        for (auto* t : { &audio, &host })
            if (t->joinable())
                t->join();
        processor->setPlayHead (nullptr);
        processor->releaseResources();
        EditorFixture::TearDown();
    }

    void startAudio()
    {
        audio = std::thread ([this]
        {
            juce::AudioBuffer<float> block (2, 512);
            juce::MidiBuffer midi;
            while (! stop)
            {
                block.clear();
                processor->processBlock (block, midi);
                ++blocks;
                std::this_thread::sleep_for (std::chrono::milliseconds (2));
            }
        });
    }

    morvel::test::FakePlayHead head;
    std::atomic<bool> stop { false };
    std::atomic<int> blocks { 0 }, restores { 0 };
    std::thread audio, host;
};

TEST_F (LfoPageThreads, AStateRestoredOnAnotherThreadWhileThePagePaints)
{
    // Labels long enough to live on the heap, so a torn read would be a dangling one.
    const juce::MemoryBlock states[2] {
        stateWithLinks ({ LfoSlot { 1, "FEEDBACK" }, LfoSlot { 6, "DRY IN" }, LfoSlot { 2, "PREDELAY" } }),
        stateWithLinks ({ LfoSlot { 5, "CHARACTER" }, LfoSlot {}, LfoSlot { 12, "SHIMMER" } }),
    };
    const morvel::test::HostSpy::Allowance restoring (*spy); // a restore writes without gestures

    auto& e = openEditor();
    e.setPage (EditorPage::Lfo);
    auto& page = e.lfoView;
    startAudio();
    host = std::thread ([&]
    {
        for (int n = 0; ! stop && n < 60; ++n)
        {
            const auto& state = states[n % 2];
            processor->setStateInformation (state.getData(), (int) state.getSize());
            juce::MemoryBlock saved;
            processor->getStateInformation (saved);
            ++restores;
        }
    });

    // The page paints and ticks as its timer would; now and then it links and unlinks, which
    // writes the links from the message thread too.
    int frames = 0;
    while (restores.load() < 60 && frames < 20000)
    {
        page.timerCallback();
        morvel::test::renderComponent (page);
        if (frames % 25 == 0)
            page.linkLfo (1, 4, "SHIMMER");
        if (frames % 25 == 12)
            processor->clearLfoTarget (1);
        ++frames;
    }
    host.join();
    EXPECT_EQ (restores.load(), 60);
    EXPECT_GT (blocks.load(), 0);

    // Once the host is done, the page shows the state it restored last.
    page.timerCallback();
    EXPECT_EQ (page.boxes[0].mode, LfoBoxMode::Linked);
    EXPECT_EQ (page.boxes[0].engine, 5);
    EXPECT_EQ (page.targetLabels[0], "CHARACTER");
    EXPECT_EQ (page.boxes[2].mode, LfoBoxMode::Unassigned) << "target 12 is outside the table";
}
} // namespace
