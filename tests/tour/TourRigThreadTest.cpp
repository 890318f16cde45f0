/*
 * Runs the tour's demo rig in real-time mode, where rendering goes on beside the test while the
 * test pumps messages. Rigs are created and destroyed at once, followed through the pre-roll and
 * beyond it, stopped half-way, and opened and closed through the editor. Position and flags are
 * read with load() because the render thread may change them meanwhile.
 */
#include "editor/MorvelAudioProcessorEditor.h"
#include "processor/MorvelAudioProcessor.h"
#include "tests/tour/support/TourFixture.h"
#include "tour/MorvelTourDemoRig.h"

#include <gtest/gtest.h>

namespace
{
using namespace morvel::test;

// The real-time rig renders on its own high-resolution timer thread beside the message
// thread's demo editor; also run under ThreadSanitizer (tools/tsan.sh).
class TourRigThreads : public TourFixture
{
protected:
    void SetUp() override
    {
        TourFixture::SetUp();
        parent.setBounds (0, 0, 1000, 614);
    }

    // Outlives the rigs placed in it, as they are locals of the tests.
    juce::Component parent;
};

TEST_F (TourRigThreads, ARealtimeRigCanGoAtOnce)
{
    for (int i = 0; i < 3; ++i)
    {
        MorvelTourDemoRig rig (parent, true);
        EXPECT_TRUE (rig.isRealtime());
        EXPECT_EQ (parent.getNumChildComponents(), 1);
    }
    EXPECT_EQ (parent.getNumChildComponents(), 0) << "the demo editor leaves with its rig";
}

TEST_F (TourRigThreads, ARealtimeRigPreRollsThenFollowsTheClock)
{
    MorvelTourDemoRig rig (parent, true);
    rig.advance (10.0);
    // Ten seconds at 120 BPM would be 20 beats, whereas the pre-roll ends at about 18.
    EXPECT_LT (rig.playHead.ppqPosition.load(), 19.0) << "advance renders nothing for a real-time rig";

    ASSERT_TRUE (pumpUntil ([&] { return rig.preRolled.load(); }, 20000)) << "the pre-roll finishes";
    const double atPreRoll = rig.playHead.ppqPosition.load();
    // 844 blocks of 512 samples, at 24000 samples per beat, are about 18.005 beats.
    EXPECT_GE (atPreRoll, 844.0 * 512.0 / 24000.0);
    pumpMessages (1000);
    const double later = rig.playHead.ppqPosition.load();
    // About two beats a second at 120 BPM; the timer and the pumping are not exact.
    EXPECT_GT (later - atPreRoll, 1.0);
    EXPECT_LT (later - atPreRoll, 3.5);
    EXPECT_TRUE (rig.processor()->hostPlaying.load());
}

TEST_F (TourRigThreads, StoppingDuringThePreRollEndsItAtTheNextBlock)
{
    MorvelTourDemoRig rig (parent, true);
    // Waiting for a position above 0 ensures that stop() meets a pre-roll already under way.
    ASSERT_TRUE (pumpUntil ([&] { return rig.playHead.ppqPosition.load() > 0.0; }, 5000)) << "the pre-roll started";
    rig.stop();
    const double stoppedAt = rig.playHead.ppqPosition.load();
    EXPECT_FALSE (rig.preRolled.load()) << "844 blocks are spread over many ticks; this one stopped it half-way";
    EXPECT_LT (stoppedAt, 844.0 * 512.0 / 24000.0);
    pumpMessages (100);
    EXPECT_EQ (rig.playHead.ppqPosition.load(), stoppedAt) << "nothing renders after stop";
}

TEST_F (TourRigThreads, TheEditorsTourOpensAndClosesOnARealtimeRig)
{
    showInWindow();
    editor->openTour();
    // A borrowed pointer: the editor owns the overlay, so this dangles once the wait below sees
    // tourOverlay become null.
    auto* overlay = editor->tourOverlay.get();
    ASSERT_NE (overlay, nullptr);
    auto* rig = dynamic_cast<MorvelTourDemoRig*> (overlay->demo.get());
    ASSERT_NE (rig, nullptr);
    EXPECT_TRUE (rig->isRealtime());
    pumpMessages (300);
    overlay->startTour();
    pumpMessages (700);
    overlay->close (true);
    ASSERT_TRUE (pumpUntil ([this] { return editor->tourOverlay == nullptr; }, 30000)) << "the close fade ends and the overlay goes";
    EXPECT_TRUE (editor->mainView.isVisible());

    // Closing the editor while the tour renders takes the rig with it.
    editor->openTour();
    pumpMessages (200);
    closeEditor();
}
} // namespace
