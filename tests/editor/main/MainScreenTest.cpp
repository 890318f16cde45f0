// The main screen end to end: a real processor fed with a bar-periodic signal under a
// playing host (a play head advanced per block), a loop captured by switching LOOP on, the
// waveform showing it, the drag handle writing its WAV file, and screenshots of the states.
#include "editor/main/MorvelViewLayout.h"
#include "processor/Parameters.h"
#include "tests/editor/support/EditorFixture.h"
#include "tests/editor/support/Screenshots.h"
#include "tests/processor/CoreTestRig.h"

#include <gtest/gtest.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>

namespace
{
using morvel::test::EditorFixture;
namespace ids = morvel::ids;

constexpr double rate = 48000.0;
constexpr int block = 512;
constexpr int beat = 24000; // 120 BPM
constexpr float beatLevels[4] = { 1.0f, 0.6f, 0.3f, 0.8f };

// A decaying two-tone burst on every beat, loudest on the first of the bar: the same in every bar.
float barSignal (int64_t i, int ch)
{
    const auto inBar = (int) (i % (4 * beat));
    const int b = inBar / beat;
    const double t = (double) (inBar % beat) / rate;
    const double tone = std::sin (juce::MathConstants<double>::twoPi * (220.0 + 110.0 * ch) * (double) i / rate)
                        + 0.4 * std::sin (juce::MathConstants<double>::twoPi * 660.0 * (double) i / rate);
    return (float) (0.4 * beatLevels[b] * std::exp (-t * 5.0) * tone);
}

// RMS of each of n equal windows of the first channel's samples [0, length).
std::vector<double> profile (const std::function<float (int)>& sample, int length, int n)
{
    std::vector<double> out ((size_t) n);
    for (int w = 0; w < n; ++w)
    {
        double sum = 0.0;
        const int a = w * length / n, b = (w + 1) * length / n;
        for (int i = a; i < b; ++i)
            sum += (double) sample (i) * sample (i);
        out[(size_t) w] = std::sqrt (sum / juce::jmax (1, b - a));
    }
    return out;
}

double correlation (const std::vector<double>& a, const std::vector<double>& b)
{
    double ab = 0.0, aa = 0.0, bb = 0.0;
    for (size_t i = 0; i < a.size(); ++i)
    {
        ab += a[i] * b[i];
        aa += a[i] * a[i];
        bb += b[i] * b[i];
    }
    return ab / std::sqrt (aa * bb);
}

class MainScreen : public EditorFixture
{
protected:
    void SetUp() override
    {
        EditorFixture::SetUp();
        processor->setPlayHead (&head);
        processor->prepareToPlay (rate, block);
        set (ids::freezeAdsrEnabled, 0.0f); // the file then follows the loop's own levels
        auto& e = openEditor();
        e.waveform.stopTimer();
        e.waveform.drivenExternally = true;
        e.mainView.stopTimer();
    }

    void TearDown() override
    {
        processor->setPlayHead (nullptr);
        EditorFixture::TearDown();
    }

    void set (const char* id, float plainValue)
    {
        const morvel::test::HostSpy::Allowance setup (*spy);
        morvel::test::setPlain (*processor, id, plainValue);
    }

    // Plays samples of the signal with the host running, then lets the views catch up.
    void play (int64_t samples)
    {
        juce::AudioBuffer<float> buffer (2, block);
        juce::MidiBuffer midi;
        for (int64_t done = 0; done < samples; done += block)
        {
            head.position = morvel::test::hostAt (120.0, (double) elapsed / beat, true);
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < block; ++i)
                    buffer.setSample (ch, i, barSignal (elapsed + i, ch));
            processor->processBlock (buffer, midi);
            elapsed += block;
        }
        tick();
    }

    void tick (int n = 2)
    {
        for (int i = 0; i < n; ++i)
        {
            editor->waveform.timerCallback();
            editor->mainView.timerCallback();
        }
    }

    // LOOP on, as the hardware strip switches it: one gesture.
    void pressLoop()
    {
        auto* loop = processor->parameters.getParameter (ids::freezeEnabled);
        loop->beginChangeGesture();
        loop->setValueNotifyingHost (1.0f);
        loop->endChangeGesture();
    }

    void click (juce::Point<float> p) { morvel::test::MouseDriver (editor->mainView).click (p); }

    void screenshots (const juce::String& name) { EXPECT_EQ (morvel::test::writeEditorScreenshots (*editor, name).size(), 2); }

    morvel::test::FakePlayHead head;
    int64_t elapsed = 0;
};

TEST_F (MainScreen, ALoopCapturedFromThePlayingInputShowsAndDragsOutAsItsWavFile)
{
    auto& e = *editor;
    play (9 * (int64_t) rate); // 18 beats of history
    EXPECT_FALSE (e.waveform.loopAvailable);
    EXPECT_TRUE (processor->displayUpdated.load());
    screenshots ("main-no-loop");

    pressLoop();
    play (2 * (int64_t) rate); // the capture waits for the next bar line
    auto& loop = processor->loopEngine;
    ASSERT_TRUE (loop.frozen);
    ASSERT_EQ ((int) loop.loopLength, 4 * beat);
    EXPECT_TRUE (e.mainView.loopAvailable);
    EXPECT_TRUE (e.waveform.loopAvailable);
    EXPECT_EQ (e.mainView.getRegionCount(), 4);

    // The waveform shows the loop: its overview holds the bar's beats at their levels.
    ASSERT_EQ (e.waveform.dryOverview.size(), 9600u);
    EXPECT_DOUBLE_EQ (e.waveform.overviewBeats, 16.0);
    const auto& overview = e.waveform.dryOverview;
    float peaks[4] {};
    for (int b = 0; b < 4; ++b)
        for (int k = (12 + b) * 600; k < (13 + b) * 600; ++k)
            peaks[b] = std::max (peaks[b], overview[(size_t) k]);
    for (int b = 0; b < 4; ++b)
        EXPECT_NEAR (peaks[b] / peaks[0], beatLevels[b], 0.05f) << "beat " << b;

    // Playing: the playhead moves.
    click (e.mainView.buttonBounds (0).getCentre());
    EXPECT_EQ (processor->parameters.getRawParameterValue (ids::loopPlaying)->load(), 1.0f);
    play (rate / 2);
    EXPECT_GT (e.waveform.playFraction, 0.0f);
    screenshots ("main-loop-playing");

    // The drag handle: the press renders the file in the background, the drag hands it out.
    set (ids::freezeBlend, 0.0f); // the dry capture, which is the input itself
    juce::StringArray dragged;
    int exports = 0;
    auto export_ = e.mainView.getDragFilePath;
    e.mainView.getDragFilePath = [&] { ++exports; return export_(); };
    e.mainView.startFileDrag = [&] (const juce::String& path) { dragged.add (path); return true; };
    const auto handle = morvel::mainview::dragHandleHit.getCentre();
    morvel::test::MouseDriver mouse (e.mainView);
    mouse.press (handle);
    ASSERT_TRUE (morvel::test::pumpUntil ([&] { return ! e.mainView.isDragFilePending(); }, 20000));
    for (int i = 1; i <= 3; ++i)
        mouse.drag (handle + juce::Point<float> (6.0f * (float) i, -3.0f));
    mouse.release (handle + juce::Point<float> (18.0f, -3.0f));
    EXPECT_EQ (exports, 1);
    ASSERT_EQ (dragged.size(), 1);

    const juce::File file (dragged[0]);
    ASSERT_TRUE (file.existsAsFile());
    EXPECT_TRUE (file.getFileName().startsWith ("QUIRN Loop ")) << file.getFileName();
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (new juce::FileInputStream (file), true));
    ASSERT_NE (reader, nullptr);
    EXPECT_EQ (reader->numChannels, 2u);
    EXPECT_EQ (reader->bitsPerSample, 32u);
    EXPECT_TRUE (reader->usesFloatingPointData);
    EXPECT_EQ (reader->sampleRate, rate);
    ASSERT_EQ (reader->lengthInSamples, 4 * beat);
    juce::AudioBuffer<float> audio (2, 4 * beat);
    reader->read (&audio, 0, 4 * beat, 0, true, true);

    // One bar of the input from a bar line, beat by beat, at one level.
    const auto expected = profile ([] (int i) { return barSignal (i, 0); }, 4 * beat, 64);
    const auto written = profile ([&] (int i) { return audio.getSample (0, i); }, 4 * beat, 64);
    EXPECT_GT (correlation (expected, written), 0.99);
    // At the level the loop plays at: loop volume 0.5 times the make-up gain 5.6.
    EXPECT_NEAR (written[0] / expected[0], 0.5 * 5.6, 0.05);
    EXPECT_GT (written[0], 3.0 * written[40]) << "the file starts on the bar's loudest beat";
    file.deleteFile();

    // Reversed, the waveform mirrors the loop.
    set (ids::freezeBlend, 0.5f);
    set (ids::freezeReverse, 1.0f);
    tick();
    EXPECT_TRUE (e.waveform.loopReversed);
    screenshots ("main-loop-reversed");

    // Dragging the region back in time, held for the screenshot.
    set (ids::freezeReverse, 0.0f);
    tick (20);
    morvel::test::renderComponent (e.waveform);
    const auto from = juce::Point<float> (MorvelWaveform::plotInset + 0.5f * e.waveform.plotWidth(),
                                          MorvelWaveform::plotInset + 0.5f * e.waveform.plotHeight());
    morvel::test::MouseDriver region (e.waveform);
    region.press (from);
    ASSERT_TRUE (e.waveform.regionDragging);
    const auto to = from + juce::Point<float> (0.6f * e.waveform.plotWidth(), 0.0f);
    region.drag (to);
    tick (20);
    EXPECT_GT (e.waveform.regionHighlight, 0.9f);
    screenshots ("main-region-drag");
    region.release (to);
    EXPECT_NEAR (processor->regionFineOffset.load().beats, 0.6f * 4.0f, 1.0e-3f);

    // The audio thread moves the loop window there.
    play (block * 8);
    EXPECT_EQ ((int) loop.windowOffset, (int) std::lround (0.6 * 4 * beat));
}
} // namespace
