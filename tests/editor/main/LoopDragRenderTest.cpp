// The drag-out's background render against the message thread: hand-over, abandoning,
// replacing and destruction mid-render, and a prepare at a new rate while it reads the loop.
// Also run under ThreadSanitizer (tools/tsan.sh).
#include "editor/main/LoopDragRender.h"
#include "loop/LoopExport.h"
#include "processor/Parameters.h"
#include "tests/editor/main/HeldLoop.h"
#include "tests/editor/support/EditorFixture.h"

#include <gtest/gtest.h>
#include <juce_audio_formats/juce_audio_formats.h>

namespace
{
using morvel::test::EditorFixture;
using Settings = LoopDragRender::Settings;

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
        return morvel::test::pumpUntil ([&] { return ! render.isRendering(); }, timeoutMs);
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
} // namespace
