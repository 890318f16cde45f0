// The waveform: its display of the live output and of a held loop, and the editing of the
// loop's volume curve and region, on a prepared processor whose loop is restored directly.
#include "tests/editor/main/HeldLoop.h"
#include "tests/editor/support/EditorFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <numeric>

namespace
{
using morvel::test::EditorFixture;
using morvel::test::makeMouseEvent;
using morvel::test::MouseDriver;
using morvel::test::MouseOptions;

constexpr double rate = 48000.0;
constexpr int beat = 24000; // 120 BPM

class Waveform : public EditorFixture
{
protected:
    void SetUp() override
    {
        EditorFixture::SetUp();
        processor->prepareToPlay (rate, 512);
        auto& e = openEditor();
        wave = &e.waveform;
        wave->stopTimer();
        wave->drivenExternally = true;
        processor->addListener (&host);
    }

    void TearDown() override
    {
        processor->removeListener (&host);
        EditorFixture::TearDown();
    }

    void restoreLoop (int loopBeats, int end, const morvel::test::HistoryFill& fill = {})
    {
        morvel::test::restoreHeldLoop (*processor, loopBeats, end, fill);
        ASSERT_TRUE (processor->loopEngine.frozen);
    }

    void ticks (int n)
    {
        for (int i = 0; i < n; ++i)
            wave->timerCallback();
    }

    // Paints once, so the columns the region grab tests are current.
    void layOut() { morvel::test::renderComponent (*wave); }

    juce::Point<float> atPlot (float fx, float fy) const
    {
        return { MorvelWaveform::plotInset + fx * wave->plotWidth(), MorvelWaveform::plotInset + fy * wave->plotHeight() };
    }

    void drag (juce::Point<float> from, juce::Point<float> to,
               juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier)
    {
        MouseDriver mouse (*wave);
        mouse.press (from, mods);
        mouse.drag ((from + to) * 0.5f);
        mouse.drag (to);
        mouse.release (to);
    }

    // Pixels inside the plot that are not transparent.
    int drawnPixels()
    {
        const auto image = morvel::test::renderComponent (*wave);
        int drawn = 0;
        for (int y = 22; y < image.getHeight() - 34; y += 2)
            for (int x = 22; x < image.getWidth() - 22; x += 2)
                drawn += image.getPixelAt (x, y).getAlpha() > 0 ? 1 : 0;
        return drawn;
    }

    MorvelWaveform* wave = nullptr;
    morvel::test::HostNotifications host;
};

TEST_F (Waveform, TheLiveBandNeedsDisplayData)
{
    processor->inputLevel = 0.5f; // loud input: no idle wave
    processor->displayUpdated = false;
    ticks (2);
    ASSERT_EQ (wave->idleLevel, 0.0f);
    EXPECT_EQ (drawnPixels(), 0) << "nothing before the processor has processed a block";

    for (size_t i = 0; i < processor->peakMax.size(); ++i)
    {
        processor->peakMax[i] = 0.3f;
        processor->peakMin[i] = 0.3f;
    }
    processor->displayUpdated = true;
    ticks (1);
    EXPECT_GT (drawnPixels(), 1000);
}

TEST_F (Waveform, IdleWaveFadesInAfterSilenceAndOutOnInput)
{
    processor->inputLevel = 0.0f;
    ticks (1);
    EXPECT_EQ (wave->idleLevel, 1.0f) << "a quiet input shows the idle wave at once";

    processor->inputLevel = 0.0025f;
    int out = 0;
    while (wave->idleLevel > 0.0f && out < 100)
    {
        ticks (1);
        ++out;
    }
    EXPECT_EQ (out, 11);

    processor->inputLevel = 0.001f;
    ticks (149); // 2.48 s of silence
    EXPECT_EQ (wave->idleLevel, 0.0f);
    ticks (3);
    EXPECT_GT (wave->idleLevel, 0.0f);
    ticks (100); // 4.2 s
    EXPECT_LT (wave->idleLevel, 1.0f);
    ticks (21); // past 4.5 s: two seconds of fade
    EXPECT_EQ (wave->idleLevel, 1.0f);
    EXPECT_GT (drawnPixels(), 100);
}

// 16 beats at 48 kHz and 120 BPM: 9600 columns of exactly 40 samples; the span ends at ring
// index 1000, so it begins near the ring's end and wraps. Column bounds k x 384000 pass 2^31.
TEST_F (Waveform, OverviewColumnsFollowTheSpanAcrossTheRingWrap)
{
    const int size = processor->loopEngine.ringSize;
    ASSERT_GT (size, 16 * beat);
    // Span sample j lies at ring index (1000 - 384000 + j) mod size.
    constexpr int beforeWrap = 382000; // ring index size - 1000
    constexpr int afterWrap = 383100;  // ring index 100
    restoreLoop (4, 1000, [] (float* dl, float* dr, float* wl, float* wr, int) {
        dl[beforeWrap] = dr[beforeWrap] = 1.0f;
        wl[afterWrap] = wr[afterWrap] = 0.5f;
        dl[37] = -0.25f; // the oldest column, read as a magnitude
    });
    ticks (1);

    ASSERT_EQ (wave->dryOverview.size(), 9600u);
    ASSERT_EQ (wave->wetOverview.size(), 9600u);
    EXPECT_DOUBLE_EQ (wave->overviewBeats, 16.0);
    const auto peakColumn = [] (const std::vector<float>& v) { return (int) (std::max_element (v.begin(), v.end()) - v.begin()); };
    EXPECT_EQ (peakColumn (wave->dryOverview), beforeWrap / 40);
    EXPECT_EQ (peakColumn (wave->wetOverview), afterWrap / 40);
    EXPECT_FLOAT_EQ (wave->dryOverview[beforeWrap / 40], 1.0f);
    EXPECT_FLOAT_EQ (wave->wetOverview[afterWrap / 40], 0.5f);
    EXPECT_FLOAT_EQ (wave->dryOverview[0], 0.125f); // (0.25 + 0) / 2
    const float rest = std::accumulate (wave->dryOverview.begin(), wave->dryOverview.end(), 0.0f)
                       + std::accumulate (wave->wetOverview.begin(), wave->wetOverview.end(), 0.0f);
    EXPECT_FLOAT_EQ (rest, 1.0f + 0.5f + 0.125f) << "nothing else in the span";
    EXPECT_EQ (wave->overviewFreezeStart, 1000);

    // The default window is the newest 4 beats, stretched over the plot: with a flat curve the
    // tallest column is the dry impulse, 2000 of 96000 samples before the loop's end.
    for (auto& point : processor->envelopePoints)
        point.y = 0.0f;
    ticks (1);
    layOut();
    const int plot = (int) wave->columnHeights.size();
    ASSERT_EQ (plot, (int) wave->plotWidth());
    const auto tallest = (int) (std::max_element (wave->columnHeights.begin(), wave->columnHeights.end()) - wave->columnHeights.begin());
    EXPECT_NEAR (tallest, (1.0 - 2000.0 / 96000.0) * (plot - 1), 1.5);
    EXPECT_TRUE (std::none_of (wave->columnHeights.begin(), wave->columnHeights.end(), [] (float h) { return h < 0.0f; }));

    // Dropping the loop drops the overview.
    processor->loopEngine.frozen = false;
    ticks (1);
    EXPECT_TRUE (wave->dryOverview.empty());
    EXPECT_EQ (wave->playFraction, -1.0f);
}

TEST_F (Waveform, StepShapeWrapsAndMorphsOverSixteenTicksIntoTheProcessor)
{
    struct Case { int from, direction, to; };
    for (const auto c : { Case { 0, -1, 7 }, Case { 7, 1, 0 }, Case { 3, 1, 4 } })
    {
        SCOPED_TRACE (c.from);
        processor->loopShape = c.from;
        const int before = host.count;
        wave->stepShape (c.direction);
        EXPECT_EQ (processor->loopShape.load(), c.to);
        EXPECT_EQ (host.count, before + 1);

        float lastX = -1.0f;
        bool moving = true;
        for (int t = 1; t <= 16; ++t)
        {
            ticks (1);
            const float x = processor->envelopePoints[2].x.load();
            if (t < 16)
            {
                moving = moving && wave->morphStart >= 0.0 && x != lastX;
                lastX = x;
            }
        }
        EXPECT_TRUE (moving) << "the processor hears every step of the morph";
        EXPECT_EQ (wave->morphStart, -1.0) << "done on the 16th tick";
        for (size_t i = 0; i < 4; ++i)
        {
            EXPECT_EQ (wave->points[i + 1], MorvelWaveform::shapes[(size_t) c.to][i]);
            EXPECT_EQ (processor->envelopePoints[i + 1].y.load(), MorvelWaveform::shapes[(size_t) c.to][i].y);
        }
        EXPECT_EQ (host.count, before + 1);
    }

    // Grabbing a handle mid-morph stops the morph where it is.
    restoreLoop (4, 20000);
    ticks (1);
    wave->stepShape (1);
    ticks (5);
    const auto held = wave->points;
    MouseDriver mouse (*wave);
    mouse.press (atPlot (held[2].x, held[2].y));
    EXPECT_EQ (wave->dragPoint, 2);
    ticks (20);
    EXPECT_EQ (wave->points, held);
    mouse.release (atPlot (held[2].x, held[2].y));
}

TEST_F (Waveform, HandlesStayWithinTheirBoundsAndNotifyOncePerEdit)
{
    restoreLoop (4, 20000);
    ticks (1);
    ASSERT_TRUE (wave->loopAvailable);

    struct Case
    {
        const char* name;
        int handle;
        float toX, toY;
        float x, y; // expected
    };
    // Default handles: 1 (0.02, 0.15), 2 (0.12, 0.35), 3 (0.7, 0.4), 4 (0.92, 0.6).
    const Case cases[] {
        { "2 before handle 1", 2, 0.0f, 0.5f, 0.02f + 0.02f, 0.5f },
        { "1 left of the plot", 1, -0.5f, 0.3f, 0.005f, 0.3f },
        { "1 past handle 2", 1, 0.5f, 0.3f, 0.04f - 0.02f, 0.3f },
        { "3 past handle 4", 3, 0.99f, 0.5f, 0.92f - 0.02f, 0.5f },
        { "4 right of the plot", 4, 1.5f, 0.5f, 0.995f, 0.5f },
        { "4 above the plot", 4, 0.95f, -1.0f, 0.95f, 0.02f },
        { "4 below the plot", 4, 0.95f, 2.0f, 0.95f, 0.98f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto start = wave->points[(size_t) c.handle];
        const int before = host.count;
        drag (atPlot (start.x, start.y), atPlot (c.toX, c.toY));
        const auto p = wave->points[(size_t) c.handle];
        EXPECT_NEAR (p.x, c.x, 1.0e-5f);
        EXPECT_NEAR (p.y, c.y, 1.0e-5f);
        EXPECT_EQ (processor->envelopePoints[(size_t) c.handle].x.load(), p.x);
        EXPECT_EQ (host.count, before + 1);
        EXPECT_EQ (wave->dragPoint, -1);
    }

    // A press and release without movement, on a handle or on the waveform, tells the host nothing.
    const int before = host.count;
    for (const auto p : { atPlot (wave->points[3].x, wave->points[3].y), atPlot (0.4f, 0.5f) })
    {
        MouseDriver (*wave).click (p);
    }
    EXPECT_EQ (host.count, before);

    // Right-button presses, drags and releases are ignored.
    const auto p4 = wave->points[4];
    drag (atPlot (p4.x, p4.y), atPlot (0.5f, 0.9f), juce::ModifierKeys::rightButtonModifier);
    EXPECT_EQ (wave->points[4], p4);
    EXPECT_EQ (host.count, before);
}

TEST_F (Waveform, RegionDragMovesTheWindowThroughTheHistoryMirroredWhenReversed)
{
    restoreLoop (4, 20000); // 16 beats of history, a 4-beat loop: the window moves up to 12 beats
    ticks (1);
    layOut();
    ASSERT_DOUBLE_EQ (wave->maxOffsetBeats, 12.0);
    const float w = wave->plotWidth();

    struct Case
    {
        const char* name;
        bool reversed;
        int region;
        float dx;         // drag distance in plot widths
        double offset;    // window offset in beats afterwards
        bool notifies;
    };
    const Case cases[] {
        { "a plot width right reaches a loop length further back", false, 1, 1.0f, 4.0, true },
        { "left from the newest window stays there", false, 1, -1.0f, 0.0, false },
        { "far right stops at the oldest window", false, 1, 5.0f, 12.0, true },
        { "reversed: a plot width right moves forward in time", true, 2, 1.0f, 0.0, true },
        { "reversed: a plot width left moves back in time", true, 2, -0.5f, 6.0, true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        {
            const morvel::test::HostSpy::Allowance setup (*spy);
            auto* reverse = processor->parameters.getParameter ("freeze_reverse");
            reverse->setValueNotifyingHost (c.reversed ? 1.0f : 0.0f);
        }
        processor->loopRegion = c.region;
        processor->loopEngine.activeRegion = c.region;
        processor->regionFineOffset = { 0.0f, c.region };
        ticks (30); // the window glides to its region
        ASSERT_DOUBLE_EQ (wave->offsetShown, 4.0 * (c.region - 1));
        layOut();

        const int before = host.count;
        const auto from = atPlot (0.5f, 0.5f);
        ASSERT_TRUE (wave->hitTest ((int) from.x, (int) from.y));
        MouseDriver mouse (*wave);
        mouse.press (from);
        ASSERT_TRUE (wave->regionDragging);
        mouse.drag (from + juce::Point<float> (c.dx * w, 0.0f));
        EXPECT_NEAR (wave->offsetShown, c.offset, 1.0e-9);
        ticks (3);
        EXPECT_NEAR (wave->offsetShown, c.offset, 1.0e-9) << "the drag owns the offset";
        EXPECT_GT (wave->regionHighlight, 0.0f);
        mouse.release (from + juce::Point<float> (c.dx * w, 0.0f));

        const auto fine = processor->regionFineOffset.load();
        EXPECT_EQ (fine.region, c.region);
        EXPECT_NEAR (fine.beats, c.offset - 4.0 * (c.region - 1), 1.0e-4);
        EXPECT_EQ (host.count, before + (c.notifies ? 1 : 0));
    }

    // A double click on the waveform returns the window to its region's own place.
    const int before = host.count;
    const auto p = atPlot (0.5f, 0.5f);
    MouseOptions twice;
    twice.clicks = 2;
    wave->mouseDoubleClick (makeMouseEvent (*wave, p, twice));
    EXPECT_EQ (processor->regionFineOffset.load().beats, 0.0f);
    EXPECT_EQ (host.count, before + 1);
    ticks (30);
    EXPECT_DOUBLE_EQ (wave->offsetShown, 4.0);
}

TEST_F (Waveform, NoRegionGrabWhenTheLoopFillsTheHistory)
{
    restoreLoop (16, 20000);
    ticks (1);
    layOut();
    EXPECT_DOUBLE_EQ (wave->maxOffsetBeats, 0.0);
    MouseDriver mouse (*wave);
    mouse.press (atPlot (0.5f, 0.5f));
    EXPECT_FALSE (wave->regionDragging);
    mouse.release (atPlot (0.5f, 0.5f));
    // The plot alone takes the mouse: the frame around it belongs to the panel below.
    EXPECT_FALSE (wave->hitTest (17, 50));
    EXPECT_FALSE (wave->hitTest (100, wave->getHeight() - 30));
    EXPECT_TRUE (wave->hitTest (18, 18));
}
} // namespace
