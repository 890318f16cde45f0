/*
 * Exercises the editor as a whole: its child views, page switching, scaling, painting and its ties
 * to the processor. The views share one context that points into the processor. Changes reach the
 * editor by two routes: bypass and mix parameters through an asynchronous refresh, and plain
 * processor fields such as the selected preset and the host transport by polling on a tick. Tests
 * of those routes change something, pump messages or ticks, and then look at the editor; a check
 * made before pumping shows that the change really waits.
 */
#include "platform/Platform.h"
#include "processor/Parameters.h"
#include "resources/Resources.h"
#include "storage/UpdateChecker.h"
#include "tests/editor/support/EditorFixture.h"
#include "tests/processor/CoreTestRig.h"

#include <gmock/gmock.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>

namespace
{
using morvel::test::EditorFixture;
namespace ids = morvel::ids;

class EditorShell : public EditorFixture
{
protected:
    void setWithGesture (const char* id, float plainValue)
    {
        editor->context.setParameterValueWithGesture (id, plainValue);
    }

    // Reads the parameter in its own units, not in the 0 to 1 range a host sees. The pointer is
    // null for an unknown id, so id must name a registered parameter.
    float plain (const char* id) { return processor->parameters.getRawParameterValue (id)->load(); }

    // Views shown, by component name, in child order.
    juce::StringArray visibleViews()
    {
        // isVisible reads a child's own flag, not whether it is on screen, so this works for an
        // editor without a window. The grip is left out because it stays up while pages change and
        // would repeat in the expected lists.
        juce::StringArray names;
        for (auto* child : editor->getChildren())
            if (child->isVisible() && child != editor->resizeGrip.get())
                names.add (child->getName());
        return names;
    }
};

TEST_F (EditorShell, BuildsItsViewsBackToFrontWithTheGripOnTop)
{
    auto& e = openEditor();
    juce::StringArray names;
    for (auto* child : e.getChildren())
        names.add (child->getName());
    // Children are listed back to front, which is also the painting order, and the mouse is
    // offered to the front ones first. Reordering the views changes what covers what.
    EXPECT_EQ (names, juce::StringArray ({ "MorvelView", "MorvelWaveform", "MorvelFxScopes", "MorvelFxView",
                                          "MorvelDeepView", "MorvelPresetView", "MorvelLfoView",
                                          "MorvelChassisControls", "MorvelResizeGrip" }));
    EXPECT_TRUE (e.resizeGrip->isAlwaysOnTop());
    EXPECT_TRUE (e.resizeGrip->isVisible());
    EXPECT_EQ (e.page, EditorPage::Main);
    EXPECT_EQ (e.deepReturnPage, EditorPage::Fx);
    EXPECT_EQ (e.presetReturnPage, EditorPage::Main);

    // Every view reaches the shared context; the waveform, the preset and LFO pages the processor.
    EXPECT_EQ (e.waveform.processor, processor.get());
    EXPECT_EQ (e.presetView.processor, processor.get());
    EXPECT_EQ (e.lfoView.processor, processor.get());
    for (auto* context : { e.scopes.context, e.mainView.context, e.fxView.context, e.deepView.context,
                           e.presetView.context, e.lfoView.context, e.chassis.context })
        EXPECT_EQ (context, &e.context);
    // These are addresses inside the processor, not copies, so the processor must outlive the
    // editor.
    EXPECT_EQ (e.context.parameters, &processor->parameters);
    EXPECT_EQ (e.context.presetIndex, &processor->selectedPreset);
    EXPECT_EQ (e.context.favourites, &processor->favourites);
    EXPECT_EQ (e.context.favouritesLock, &processor->favouritesLock);
    EXPECT_EQ (e.context.engineOrder, &processor->fxOrder);
    EXPECT_EQ (e.context.hostBpm, &processor->hostBpm);
    EXPECT_EQ (e.context.outputPeak, &processor->outputPeak);

    // The host cannot resize the window; the grip resizes it through limits and a fixed aspect.
    EXPECT_FALSE (e.isResizable());
    auto* constrainer = e.getConstrainer();
    ASSERT_NE (constrainer, nullptr);
    EXPECT_EQ (constrainer->getMinimumWidth(), 750);
    EXPECT_EQ (constrainer->getMinimumHeight(), 460);
    EXPECT_EQ (constrainer->getMaximumWidth(), 1500);
    EXPECT_EQ (constrainer->getMaximumHeight(), 921);
    EXPECT_DOUBLE_EQ (constrainer->getFixedAspectRatio(), 1000.0 / 614.0);
}

TEST_F (EditorShell, OpensAtTheStoredScaleClampedTo075Through15)
{
    struct Case { float stored; int width, height; };
    // Finite values are clamped, 2.0 to 1.5 and 0.5 to 0.75. NaN and infinity are not clamped but
    // replaced by 1.0, so infinity does not open the largest editor.
    const Case cases[] { { 2.0f, 1500, 921 }, { 0.5f, 750, 460 }, { 1.25f, 1250, 768 }, { 1.0f, 1000, 614 },
                         { 1.5f, 1500, 921 }, { 0.75f, 750, 460 }, { std::nanf (""), 1000, 614 },
                         { INFINITY, 1000, 614 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.stored);
        processor->uiScale = c.stored;
        auto& e = openEditor();
        EXPECT_EQ (e.getWidth(), c.width);
        EXPECT_EQ (e.getHeight(), c.height);
        if (std::isfinite (c.stored))
        {
                EXPECT_EQ (processor->uiScale.load(), c.stored) << "opening does not store a scale";
        }
    }
}

TEST_F (EditorShell, ResizedScalesEveryViewAndPlacesTheGripInTheCorner)
{
    auto& e = openEditor();
    struct Case { float scale; juce::Rectangle<int> grip; };
    // The grip is 22 design units square at 978, 592, and its position and size are rounded
    // separately. At the 0.75 step s is 460 / 614, so x is 732.7, giving 733, and the width 16.48
    // gives 16; the right edge is then 749, one pixel short of 750.
    for (const Case c : { Case { 1.0f, { 978, 592, 22, 22 } }, Case { 1.5f, { 1467, 888, 33, 33 } },
                          Case { 0.75f, { 733, 444, 16, 16 } }, Case { 1.25f, { 1222, 740, 28, 28 } } })
    {
        SCOPED_TRACE (c.scale);
        e.setUiScale (c.scale);
        const float s = e.currentScale();
        for (auto* child : e.getChildren())
        {
            SCOPED_TRACE (child->getName());
            // The grip is placed in window pixels and gets the scale as a number; a transform as
            // well would scale it twice.
            if (child == e.resizeGrip.get())
                EXPECT_TRUE (child->getTransform().isIdentity());
            else
                EXPECT_EQ (child->getTransform(), juce::AffineTransform::scale (s));
        }
        // 750 x 460 is a little wider than 0.75: the height sets s.
        EXPECT_FLOAT_EQ (s, c.scale == 0.75f ? 460.0f / 614.0f : c.scale);
        EXPECT_EQ (e.resizeGrip->getBounds(), c.grip);
        EXPECT_FLOAT_EQ (e.resizeGrip->scale, s);
        // These bounds stay in design units at all four scales because the transform does the
        // scaling.
        EXPECT_EQ (e.waveform.getBounds(), juce::Rectangle<int> (49, 114, 628, 191));
        for (auto* view : std::initializer_list<juce::Component*> { &e.mainView, &e.scopes, &e.fxView, &e.deepView,
                                                                    &e.presetView, &e.lfoView, &e.chassis })
            EXPECT_EQ (view->getBounds(), juce::Rectangle<int> (0, 0, 1000, 614)) << view->getName();
    }
}

TEST_F (EditorShell, ShowsOnePageAtATimeWithTheStripOnEveryPage)
{
    auto& e = openEditor();
    const juce::StringArray strip { "MorvelChassisControls" };
    struct Case { EditorPage page; juce::StringArray shown; };
    const Case cases[] {
        { EditorPage::Fx, { "MorvelFxView", "MorvelChassisControls" } },
        { EditorPage::Deep, { "MorvelDeepView", "MorvelChassisControls" } },
        { EditorPage::Presets, { "MorvelPresetView", "MorvelChassisControls" } },
        { EditorPage::Lfo, { "MorvelLfoView", "MorvelChassisControls" } },
        { EditorPage::Main, { "MorvelView", "MorvelWaveform", "MorvelFxScopes", "MorvelChassisControls" } },
    };
    EXPECT_EQ (visibleViews(), cases[4].shown) << "after construction";
    for (const auto& c : cases)
    {
        SCOPED_TRACE ((int) c.page);
        e.setPage (c.page);
        EXPECT_EQ (e.page, c.page);
        EXPECT_EQ (visibleViews(), c.shown);

        // While the tour covers the editor all eight views hide; the grip stays.
        e.showPages (false);
        EXPECT_EQ (visibleViews(), juce::StringArray());
        EXPECT_TRUE (e.resizeGrip->isVisible());
        // The views come back for the page that was set before, so hiding them must not change it.
        e.showPages (true);
        EXPECT_EQ (visibleViews(), c.shown);
    }
}

TEST_F (EditorShell, BypassAutomationReachesTheContextThroughOneAsynchronousRefresh)
{
    auto& e = openEditor();
    EXPECT_EQ (e.context.engineEnabled, (std::array<bool, 6> {})) << "a new processor bypasses every engine";

    // Three changes arrive before the message loop runs; the pending update collapses them into
    // one refresh, which reads the latest values.
    setWithGesture (ids::grainBypass, 0.0f);
    setWithGesture (ids::vinylBypass, 0.0f);
    setWithGesture (ids::echoMix, 0.25f);
    EXPECT_FALSE (e.context.engineEnabled[0]) << "the refresh waits for the message loop";
    EXPECT_TRUE (e.isUpdatePending());

    morvel::test::pumpMessages (20);
    EXPECT_FALSE (e.isUpdatePending());
    // A bypass of 0 means enabled: grain is entry 0 and vinyl entry 3. Echo, entry 1, got a new
    // mix but no bypass change, so it stays false.
    const std::array<bool, 6> expected { true, false, false, true, false, false };
    EXPECT_EQ (e.context.engineEnabled, expected);
    EXPECT_EQ (e.scopes.engineEnabledCopy, expected);
    EXPECT_FLOAT_EQ (e.context.engineMix[1], 0.25f);
    EXPECT_FLOAT_EQ (e.context.engineMix[0], plain (ids::grainMix));
}

TEST_F (EditorShell, FollowsThePresetSelectedElsewhereWithinOneTick)
{
    auto& e = openEditor();
    morvel::test::OffscreenHost host (e);
    e.setPage (EditorPage::Presets);
    EXPECT_EQ (e.context.currentPresetIndex, -1);

    processor->selectedPreset = 3;
    // The page switch above may have repainted too, so the record is emptied before the tick under
    // test.
    host.clear();
    morvel::test::pumpTicks (2);
    EXPECT_EQ (e.context.currentPresetIndex, 3);
    EXPECT_TRUE (host.repaints().contains (e.presetView.getBounds())) << "the preset page is repainted";

    // An unchanged selection repaints nothing of its own.
    host.clear();
    e.refreshFromProcessor();
    EXPECT_EQ (host.repaints().size(), 0);
}

TEST_F (EditorShell, ARefreshLeavesTheCurveAloneWhileAPointIsDraggedOrAShapeMorphs)
{
    auto& e = openEditor();
    struct Case { int dragPoint; double morphStart; bool pulled; };
    // A dragPoint of -1 and a negative morphStart both mean idle. A morphStart of 0.0 already
    // counts as a running morph, so a check for idle must ask for below zero, not for zero or
    // below.
    for (const Case c : { Case { -1, -1.0, true }, Case { 2, -1.0, false }, Case { -1, 0.0, false } })
    {
        SCOPED_TRACE (juce::String (c.dragPoint) + " " + juce::String (c.morphStart));
        // Pulling first makes the curve equal to the processor's, so the copy taken next holds the
        // points that a held back refresh must keep.
        e.waveform.pullShapeFromProcessor();
        const auto before = e.waveform.points;
        processor->envelopePoints[2].x = 0.5f;
        processor->envelopePoints[2].y = 0.25f;
        e.waveform.dragPoint = c.dragPoint;
        e.waveform.morphStart = c.morphStart;
        e.refreshFromProcessor();
        EXPECT_EQ (e.waveform.points[2], c.pulled ? juce::Point<float> (0.5f, 0.25f) : before[2]);
        processor->envelopePoints[2].x = before[2].x;
        processor->envelopePoints[2].y = before[2].y;
    }
    e.waveform.dragPoint = -1;
    e.waveform.morphStart = -1.0;
}

TEST_F (EditorShell, AutoplayFollowsTheHostTransportWithoutAGesture)
{
    auto& e = openEditor();
    ASSERT_GT (plain (ids::loopAutoplay), 0.5f) << "autoplay is on by default";

    // Autoplay reacts to a change of hostPlaying between ticks, not to its level; lastHostPlaying
    // remembers the state last seen.
    processor->hostPlaying = true;
    morvel::test::pumpTicks (2);
    EXPECT_EQ (plain (ids::loopPlaying), 1.0f);
    EXPECT_EQ (spy->gestureBegins (ids::loopPlaying), 0);
    processor->hostPlaying = false;
    morvel::test::pumpTicks (2);
    EXPECT_EQ (plain (ids::loopPlaying), 0.0f);

    // With autoplay off a host start changes nothing, but it is still seen: switching
    // autoplay on later does not react to the old start.
    setWithGesture (ids::loopAutoplay, 0.0f);
    // The value stays 0 either way, so a repeated write of 0 would not show in it; the count of
    // writes does show it.
    const int writes = spy->writes (ids::loopPlaying);
    processor->hostPlaying = true;
    morvel::test::pumpTicks (2);
    EXPECT_TRUE (e.lastHostPlaying);
    EXPECT_EQ (plain (ids::loopPlaying), 0.0f);
    setWithGesture (ids::loopAutoplay, 1.0f);
    morvel::test::pumpTicks (2);
    EXPECT_EQ (plain (ids::loopPlaying), 0.0f);
    EXPECT_EQ (spy->writes (ids::loopPlaying), writes);
}

TEST_F (EditorShell, ADemoInstanceHidesItsGripAndStartsNoUpdateCheck)
{
    const auto stateFile = morvel::update::updateStateFile();
    const auto fresh = stateFile.loadFileAsString();
    // Without the state file a check is due, so the demo flag alone decides between the two cases.
    ASSERT_TRUE (stateFile.deleteFile());

    struct Case { bool demo; bool checks; };
    for (const Case c : { Case { true, false }, Case { false, true } })
    {
        SCOPED_TRACE (c.demo);
        processor->isDemoInstance = c.demo;
        auto& e = openEditor();
        EXPECT_EQ (e.resizeGrip->isVisible(), ! c.demo);
        EXPECT_EQ (e.updateChecker != nullptr, c.checks);
        closeEditor(); // stops a running check
    }
    processor->isDemoInstance = false;

    // A check done less than a day ago is not repeated.
    ASSERT_TRUE (stateFile.replaceWithText (fresh));
    EXPECT_TRUE (openEditor().updateChecker == nullptr);
}

TEST_F (EditorShell, ClosingTheEditorWithATourCallPendingLeavesNothingBehind)
{
    // The offer's 650 ms wait and the tour's deferred close both hold only a safe pointer.
    morvel::test::ScopedEnv tour ("MORVEL_TOUR", "1");
    for (int round = 0; round < 2; ++round)
    {
        auto& e = openEditor();
        e.openTourWhenReady (3);
        e.closeTourAsync();
        closeEditor();
        // The editor was closed before the message loop ran, so both calls find it gone. The 700
        // ms outlast the 650 ms wait; with a shorter pump the late call would not be covered.
        morvel::test::pumpMessages (700);
    }
    auto& e = openEditor();
    // Here the editor stays open and the deferred close does run: it must return to the page set
    // before hiding, not to Main.
    e.setPage (EditorPage::Lfo);
    e.showPages (false);
    e.closeTourAsync();
    morvel::test::pumpMessages (20);
    EXPECT_EQ (e.page, EditorPage::Lfo);
    EXPECT_TRUE (e.lfoView.isVisible()) << "the deferred close shows the pages again";
    EXPECT_TRUE (e.chassis.isVisible());
}

TEST_F (EditorShell, PaintsTheBackgroundAndTheHighResolutionCopyOnlyWhereTheDisplayNeedsIt)
{
    auto& e = openEditor();
    const bool artwork = ! morvel::resources::get (morvel::resources::background).isEmpty();
    const bool hiResArtwork = ! morvel::resources::get (morvel::resources::backgroundHiRes).isEmpty();

    const auto paintAt = [&e] (float pixelScale)
    {
        // The image starts cleared, so a pixel that paint leaves out reads as black. At 2.1 it is
        // 2100 x 1289 pixels.
        juce::Image image (juce::Image::RGB, juce::roundToInt (1000 * pixelScale), juce::roundToInt (614 * pixelScale), true);
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale (pixelScale));
        e.paint (g);
        return image;
    };
    // Returns the share of pixels that are not black, sampled at every 37th pixel from 10 in both
    // directions; at 1000 x 614 that is 27 x 17 = 459 samples.
    const auto drawnShare = [] (const juce::Image& image)
    {
        int drawn = 0, samples = 0;
        for (int y = 10; y < image.getHeight(); y += 37)
            for (int x = 10; x < image.getWidth(); x += 37, ++samples)
                drawn += image.getPixelAt (x, y) != juce::Colours::black ? 1 : 0;
        return (float) drawn / (float) samples;
    };

    // Physical pixels per design unit: 2.0 still fits the 2000-pixel artwork (within 2 %), 2.1 does not.
    for (const float pixelScale : { 1.0f, 2.0f, 2.1f })
    {
        SCOPED_TRACE (pixelScale);
        const auto image = paintAt (pixelScale);
        if (artwork)
            EXPECT_GT (drawnShare (image), 0.5f) << "the artwork covers the panel";
        else
            EXPECT_EQ (drawnShare (image), 0.0f) << "without artwork the editor is black";
        EXPECT_TRUE (e.backgroundHiRes.isNull()) << "never decoded inside paint";
    }

    // The large copy arrives from the decoder and is drawn from then on.
    const bool arrived = morvel::test::pumpUntil ([&e] { return e.backgroundHiRes.isValid(); });
    EXPECT_EQ (arrived, hiResArtwork);
    if (arrived)
    {
        EXPECT_EQ (e.backgroundHiRes.getWidth(), 3015);
        EXPECT_GT (drawnShare (paintAt (2.1f)), 0.5f);
    }
}

// A loop captured at once while the host is stopped.
void captureLoop (MorvelAudioProcessor& p)
{
    morvel::test::FakePlayHead head;
    head.position = morvel::test::hostAt (120.0, 0.0, false);
    p.setPlayHead (&head);
    p.setRateAndBufferSizeDetails (48000.0, 512);
    p.prepareToPlay (48000.0, 512);
    juce::AudioBuffer<float> block (2, 512);
    juce::MidiBuffer midi;
    const auto tone = morvel::test::sineWave (330.0, 48000.0, 0.5f);
    int64_t t = 0;
    // Freeze is switched on at block 300, after 300 * 512 = 153600 samples or 3.2 s of tone, so
    // there is audio to capture from. The limit of 400 blocks ends the loop if nothing freezes,
    // which is why the caller asserts frozen afterwards.
    for (int b = 0; b < 400 && ! p.loopEngine.frozen; ++b)
    {
        if (b == 300)
            morvel::test::setPlain (p, ids::freezeEnabled, 1.0f);
        // processBlock writes its output into the same buffer, so the tone is filled in again for
        // the next block. Counting from t keeps the sine continuous across blocks.
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 512; ++i)
                block.setSample (ch, i, tone (t + i, ch));
        p.processBlock (block, midi);
        t += 512;
    }
    // head is a local, so the processor would be left with a dangling pointer after the return.
    p.setPlayHead (nullptr);
}

TEST_F (EditorShell, RendersTheLoopToAWavFileForTheDragOut)
{
    auto& e = openEditor();
    ASSERT_TRUE (e.mainView.getDragFilePath);
    // As the drag asks: the file is written in the background, and asked for again once ready.
    const auto dragFile = [&e]
    {
        // An empty path has two meanings: no loop, or a file still being written.
        // isDragFilePending tells them apart, and the second request fetches the finished file.
        auto path = e.mainView.getDragFilePath();
        if (path.isEmpty() && e.mainView.isDragFilePending())
        {
            EXPECT_TRUE (morvel::test::pumpUntil ([&e] { return ! e.mainView.isDragFilePending(); }, 60000));
            path = e.mainView.getDragFilePath();
        }
        return path;
    };
    EXPECT_EQ (dragFile(), juce::String()) << "no loop, no file";

    {
        // The allowance ends with this block, so it covers the capture's direct parameter write
        // but not the drag that follows.
        morvel::test::HostSpy::Allowance allowed (*spy);
        captureLoop (*processor);
    }
    ASSERT_TRUE (processor->loopEngine.frozen);
    EXPECT_TRUE (e.mainView.hasLoop());

    const juce::File file (dragFile());
    ASSERT_TRUE (file.existsAsFile());
    EXPECT_TRUE (file.hasFileExtension ("wav"));
    EXPECT_TRUE (file.isAChildOf (juce::File (morvel::platform::getEnvironmentVariable ("MORVEL_EXPORT_DIR"))));
    juce::WavAudioFormat wav;
    // The true lets the format delete the stream when it cannot open it; otherwise the reader owns
    // the stream.
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (new juce::FileInputStream (file), true));
    ASSERT_NE (reader, nullptr);
    EXPECT_EQ (reader->numChannels, 2u);
    EXPECT_EQ (reader->bitsPerSample, 32u);
    EXPECT_EQ ((int) reader->lengthInSamples, (int) processor->loopEngine.loopLength);
    processor->releaseResources();
}
} // namespace
