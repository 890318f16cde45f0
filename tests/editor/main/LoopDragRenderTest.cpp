// The drag-out's background render against the message thread: hand-over, abandoning,
// replacing and destruction mid-render, a prepare at a new rate while it reads the loop, and
// a drag whose settings changed since the press, rendered again off the message thread.
// Also run under ThreadSanitizer (tools/tsan.sh).
#include "editor/main/LoopDragRender.h"
#include "editor/main/MorvelViewLayout.h"
#include "loop/LoopExport.h"
#include "processor/Parameters.h"
#include "tests/editor/main/HeldLoop.h"
#include "tests/editor/support/EditorFixture.h"

#include <gtest/gtest.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <limits>

namespace
{
using morvel::test::EditorFixture;
using morvel::test::pumpUntil;
namespace ids = morvel::ids;
using Settings = LoopDragRender::Settings;

bool onMessageThread()
{
    return juce::MessageManager::getInstance()->isThisTheMessageThread();
}

// Watches a LoopDragRender's renders through its renderFile seam: how many ran and on which
// thread; while closed, a render waits before writing until it is opened or abandoned.
class RenderWatch
{
public:
    explicit RenderWatch (LoopDragRender& render)
    {
        open();
        render.renderFile = [this, real = render.renderFile] (const Settings& s, const std::function<bool()>& abandoned)
        {
            ++started;
            if (onMessageThread())
                ++onMessage;
            while (! gate.wait (5))
                if (abandoned())
                    return juce::String();
            return real (s, abandoned);
        };
    }

    void open() { gate.signal(); }
    void close() { gate.reset(); }

    std::atomic<int> started { 0 }, onMessage { 0 };

private:
    juce::WaitableEvent gate { true };
};

juce::AudioBuffer<float> readWav (const juce::File& file)
{
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (new juce::FileInputStream (file), true));
    if (reader == nullptr)
        return {};
    juce::AudioBuffer<float> audio ((int) reader->numChannels, (int) reader->lengthInSamples);
    reader->read (&audio, 0, audio.getNumSamples(), 0, true, true);
    return audio;
}

// The largest sample difference of two files of one shape; infinity when their shapes differ.
float maxDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    if (a.getNumChannels() != b.getNumChannels() || a.getNumSamples() != b.getNumSamples() || a.getNumSamples() == 0)
        return std::numeric_limits<float>::infinity();
    float most = 0.0f;
    for (int c = 0; c < a.getNumChannels(); ++c)
        for (int i = 0; i < a.getNumSamples(); ++i)
            most = std::max (most, std::abs (a.getSample (c, i) - b.getSample (c, i)));
    return most;
}

class LoopDragRenderTest : public EditorFixture
{
protected:
    void SetUp() override
    {
        EditorFixture::SetUp();
        processor->prepareToPlay (48000.0, 512);
        morvel::test::restoreHeldLoop (*processor, 4, 30000);
        ASSERT_TRUE (processor->loopEngine.frozen);
        folder = morvel::exportFolder();
    }

    bool finish (LoopDragRender& render, int timeoutMs = 60000)
    {
        return pumpUntil ([&] { return ! render.isRendering(); }, timeoutMs);
    }

    int exportedFiles() const { return folder.getNumberOfChildFiles (juce::File::findFiles, "*.wav"); }

    juce::File folder;
};

TEST_F (LoopDragRenderTest, HandsOverTheFileOnceForTheSettingsItWasRenderedWith)
{
    LoopDragRender render (*processor);
    EXPECT_FALSE (render.take (Settings::read (*processor)).has_value()) << "nothing before a start";

    const int before = exportedFiles();
    const auto settings = Settings::read (*processor);
    render.start (settings);
    ASSERT_TRUE (finish (render));
    const auto path = render.take (settings);
    ASSERT_TRUE (path.has_value());
    const juce::File file (*path);
    ASSERT_TRUE (file.existsAsFile());
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (new juce::FileInputStream (file), true));
    ASSERT_NE (reader, nullptr);
    EXPECT_EQ (reader->lengthInSamples, 4 * 24000);
    EXPECT_FALSE (render.take (settings).has_value()) << "handed over once";
    EXPECT_EQ (exportedFiles(), before + 1);

    // Settings changed since the press: no hand-over, and the stale file goes.
    render.start (settings);
    ASSERT_TRUE (finish (render));
    auto changed = settings;
    changed.reverse = ! changed.reverse;
    EXPECT_FALSE (render.take (changed).has_value());
    EXPECT_EQ (exportedFiles(), before + 1);
    file.deleteFile();
}

TEST_F (LoopDragRenderTest, DiscardedReplacedAndDestroyedRendersLeaveNoFiles)
{
    // A pitched loop takes long enough to be caught mid-render.
    auto settings = Settings::read (*processor);
    settings.pitch = 7.0f;
    const int before = exportedFiles();
    {
        LoopDragRender render (*processor);
        render.start (settings);
        EXPECT_TRUE (render.isRendering());
        render.discard();
        EXPECT_FALSE (render.isRendering());
        EXPECT_FALSE (render.take (settings).has_value());

        // A second start replaces the first: only the second's file is handed out.
        auto plain = Settings::read (*processor);
        render.start (settings);
        render.start (plain);
        ASSERT_TRUE (finish (render));
        const auto path = render.take (plain);
        ASSERT_TRUE (path.has_value());
        juce::File (*path).deleteFile();

        // Destroyed while rendering: the destructor abandons the render.
        render.start (settings);
        EXPECT_TRUE (render.isRendering());
    }
    EXPECT_EQ (exportedFiles(), before);
}

TEST_F (LoopDragRenderTest, APrepareAtANewRateWhileRenderingIsSafe)
{
    LoopDragRender render (*processor);
    const int before = exportedFiles();
    for (const double rate : { 44100.0, 96000.0, 48000.0 })
    {
        render.start (Settings::read (*processor));
        processor->prepareToPlay (rate, 512);
        morvel::test::restoreHeldLoop (*processor, 4, 30000);
        ASSERT_TRUE (finish (render));
        if (const auto path = render.take (Settings::read (*processor)); path.has_value() && path->isNotEmpty())
            juce::File (*path).deleteFile();
        render.discard();
    }
    EXPECT_EQ (exportedFiles(), before);
}
TEST_F (LoopDragRenderTest, ADragTakesOnlyAFileOfItsSettingsAndHasAStaleOneRenderedAgainInTheBackground)
{
    LoopDragRender render (*processor);
    RenderWatch watch (render);
    const int before = exportedFiles();
    const auto pressed = Settings::read (*processor);
    auto dragged = pressed;
    dragged.masterFilter = 0.6f;
    auto later = dragged;
    later.layer = 0.9f;

    watch.close();
    render.start (pressed);
    EXPECT_FALSE (render.takeForDrag (dragged).has_value()) << "the press's render is under way";
    EXPECT_TRUE (render.isRendering());
    watch.open();
    ASSERT_TRUE (finish (render));
    EXPECT_EQ (watch.started, 1) << "a drag waits for the render under way, it does not replace it";

    // Finished with other settings: its file goes and the drag's settings are rendered.
    watch.close();
    EXPECT_FALSE (render.takeForDrag (dragged).has_value());
    EXPECT_TRUE (render.isRendering());
    EXPECT_EQ (exportedFiles(), before);
    EXPECT_FALSE (render.takeForDrag (later).has_value()) << "still rendering";
    watch.open();
    ASSERT_TRUE (finish (render));

    // The drag's own render is handed out though the settings moved on meanwhile.
    const auto path = render.takeForDrag (later);
    ASSERT_TRUE (path.has_value());
    EXPECT_TRUE (juce::File (*path).existsAsFile());
    EXPECT_EQ (watch.started, 2);
    EXPECT_EQ (watch.onMessage, 0);
    EXPECT_EQ (exportedFiles(), before + 1);
    juce::File (*path).deleteFile();

    // A render overtaken by a newer press leaves no file and no result.
    watch.close();
    render.start (pressed);
    render.start (dragged);
    watch.open();
    ASSERT_TRUE (finish (render));
    EXPECT_FALSE (render.take (pressed).has_value());
    EXPECT_EQ (exportedFiles(), before) << "the overtaken file and the untaken one are gone";
}

// The whole drag through the editor: a setting changed by the host, a morph or a region step
// between the press on the handle and the drag.
class DragOutAfterAChange : public LoopDragRenderTest
{
protected:
    void SetUp() override
    {
        LoopDragRenderTest::SetUp();
        setPlain (ids::freezeAdsrEnabled, 1.0f); // the curve shapes the file
        auto& e = openEditor();
        e.mainView.stopTimer();
        watch = std::make_unique<RenderWatch> (e.loopDragRender);
        e.mainView.startFileDrag = [this] (const juce::String& path)
        {
            dragged.add (path);
            return true;
        };
    }

    void TearDown() override
    {
        for (const auto& path : dragged)
            juce::File (path).deleteFile();
        closeEditor(); // its render thread runs the watch's seam
        watch.reset();
        LoopDragRenderTest::TearDown();
    }

    // A file of the loop as the processor's current settings render it.
    juce::AudioBuffer<float> reference()
    {
        const juce::File file (Settings::read (*processor).render (processor->loopEngine, {}));
        auto audio = readWav (file);
        file.deleteFile();
        return audio;
    }

    std::unique_ptr<RenderWatch> watch;
    juce::StringArray dragged;
};

TEST_F (DragOutAfterAChange, RendersTheFileAgainInTheBackgroundAndDragsItOnceReady)
{
    struct Case
    {
        const char* name;
        std::function<void()> change;
    };
    const Case cases[] {
        { "LOOP VOL automated", [this] { setPlain (ids::freezeLayer, 0.9f); } },
        { "FILTER automated", [this] { setPlain (ids::masterFilter, 0.6f); } },
        { "shape morphed", [this] { processor->envelopePoints[3].y = 0.9f; } },
        { "region stepped", [this]
          {
              editor->mainView.onRegionStep (+1);
              // The audio thread moves the loop's window to the new region.
              auto& loop = processor->loopEngine;
              loop.windowOffset = (processor->loopRegion.load() - 1) * loop.loopLength.load();
          } },
        // Last: the later cases would all render pitched.
        { "global pitch automated", [this] { setPlain (ids::fxPitch, 5.0f); } },
    };

    auto& view = editor->mainView;
    const auto handle = morvel::mainview::dragHandleHit.getCentre();
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const int rendersBefore = watch->started;
        const auto old = reference();
        dragged.clear();

        morvel::test::MouseDriver mouse (view);
        mouse.press (handle);
        c.change();
        const auto changed = reference();
        ASSERT_GT (maxDifference (old, changed), 1.0e-3f) << "the change shows in the file";
        ASSERT_TRUE (pumpUntil ([&] { return ! view.isDragFilePending(); }, 60000)) << "the press's render";

        mouse.drag (handle + juce::Point<float> (6.0f, 0.0f));
        EXPECT_TRUE (dragged.isEmpty()) << "no drag of a file made with the old settings";
        EXPECT_TRUE (view.isDragFilePending()) << "rendering again";
        EXPECT_TRUE (view.dragOutWaiting);
        EXPECT_EQ (view.getMouseCursor(), juce::MouseCursor (juce::MouseCursor::WaitCursor));

        ASSERT_TRUE (pumpUntil ([&] { return ! view.isDragFilePending(); }, 60000));
        mouse.drag (handle + juce::Point<float> (12.0f, 0.0f));
        mouse.drag (handle + juce::Point<float> (18.0f, 0.0f));
        mouse.release (handle + juce::Point<float> (18.0f, 0.0f));

        ASSERT_EQ (dragged.size(), 1);
        EXPECT_LT (maxDifference (readWav (juce::File (dragged[0])), changed), 1.0e-6f) << "the file has the new settings";
        EXPECT_EQ (watch->started - rendersBefore, 2) << "the press's render and one more";
        EXPECT_EQ (watch->onMessage, 0) << "nothing rendered on the message thread";
    }
}

TEST_F (DragOutAfterAChange, AnEditorClosedWhileTheDragWaitsLeavesNoFile)
{
    const int before = exportedFiles();
    const auto handle = morvel::mainview::dragHandleHit.getCentre();
    morvel::test::MouseDriver mouse (editor->mainView);
    mouse.press (handle);
    setPlain (ids::masterFilter, 0.6f);
    ASSERT_TRUE (pumpUntil ([&] { return ! editor->mainView.isDragFilePending(); }, 60000));
    watch->close();
    mouse.drag (handle + juce::Point<float> (6.0f, 0.0f));
    ASSERT_TRUE (editor->mainView.isDragFilePending());
    closeEditor();
    EXPECT_TRUE (dragged.isEmpty());
    EXPECT_EQ (exportedFiles(), before);
}
} // namespace
