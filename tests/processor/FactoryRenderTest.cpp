#include "processor/MorvelAudioProcessor.h"
#include "storage/PresetCategories.h"
#include "tests/processor/FactoryRender.h"
#include "tests/support/MusicSignals.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>

namespace juce
{
inline void PrintTo (const String& text, std::ostream* os) { *os << "\"" << text << "\""; }
} // namespace juce

// Every factory preset, loaded the way the editor loads it, on a plucked phrase, a drum loop
// and a pad, each followed by silence: the level it plays at, its peaks, its DC, whether it
// ever falls silent and how its tail ends; then on held and plucked low notes. The phrase
// renders are kept for listening.
namespace
{
using namespace morvel;
using morvel::test::MusicKind;
using morvel::test::renderRate;
using morvel::test::inputSeconds;
using morvel::test::tailSeconds;

constexpr int blockSize = 512;
constexpr double prerollSeconds = 0.5; // the preset's fade-out, apply and fade-in happen here
const float peakCeiling = juce::Decibels::decibelsToGain (-1.0f); // the headroom every preset leaves

// Repeats and reverb modes build up within each note, so a short input and tail show the peaks.
constexpr double noteSeconds = 16.0;
constexpr double noteTailSeconds = 3.0;

class RunningPlayHead : public juce::AudioPlayHead
{
public:
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setBpm (120.0);
        info.setTimeSignature (juce::AudioPlayHead::TimeSignature { 4, 4 });
        info.setPpqPosition (ppq);
        info.setIsPlaying (true);
        return info;
    }

    double ppq = 0.0;
};

struct Figures
{
    bool finite = true;
    float peak = 0.0f;
    double loudnessDb = 0.0;   // output RMS over the input's length against the input's
    double maxDc = 0.0;        // largest |mean| of a channel over the whole render
    double silentAt = -1.0;    // start of the first 0.5 s window below -50 dBFS while the input plays
    double tailPeakDb = 0.0;   // peak of the last second
    double quietAfter = 0.0;   // seconds after the input until the output stays below -60 dBFS
    double brightness = 0.0;   // dB: how much brighter than the input (RMS of the slope against RMS)
    double correlation = 0.0;  // of left and right over the input's length (the input's is inputCorrelation)
    double inputCorrelation = 0.0;
    double wetBrightness = 0.0; // dB: the same for what the preset adds (output less the delayed input)
};

// RMS of the sample-to-sample step against the RMS, in dB: rises with the mean frequency.
double slopeDb (const juce::AudioBuffer<float>& b, int end)
{
    double slope = 0.0, level = 0.0;
    for (int ch = 0; ch < b.getNumChannels(); ++ch)
        for (int i = 1; i < end; ++i)
        {
            const double x = b.getSample (ch, i), step = x - b.getSample (ch, i - 1);
            slope += step * step;
            level += x * x;
        }
    return 10.0 * std::log10 ((slope + 1.0e-20) / (level + 1.0e-20));
}

double channelCorrelation (const juce::AudioBuffer<float>& b, int end)
{
    double lr = 0.0, ll = 0.0, rr = 0.0;
    for (int i = 0; i < end; ++i)
    {
        const double l = b.getSample (0, i), r = b.getSample (1, i);
        lr += l * r;
        ll += l * l;
        rr += r * r;
    }
    return lr / std::sqrt (ll * rr + 1.0e-30);
}

double rms (const juce::AudioBuffer<float>& b, int start, int end)
{
    double sum = 0.0;
    for (int ch = 0; ch < b.getNumChannels(); ++ch)
        for (int i = start; i < end; ++i)
            sum += (double) b.getSample (ch, i) * b.getSample (ch, i);
    return std::sqrt (sum / (double) juce::jmax (1, (end - start) * b.getNumChannels()));
}

double toDb (double gain) { return 20.0 * std::log10 (juce::jmax (gain, 1.0e-12)); }

Figures measure (const juce::AudioBuffer<float>& input, const juce::AudioBuffer<float>& output, int latency)
{
    Figures f;
    const int inputEnd = input.getNumSamples();
    const int total = output.getNumSamples();
    for (int ch = 0; ch < output.getNumChannels(); ++ch)
    {
        double sum = 0.0;
        for (int i = 0; i < total; ++i)
        {
            const auto x = output.getSample (ch, i);
            f.finite = f.finite && std::isfinite (x);
            f.peak = juce::jmax (f.peak, std::abs (x));
            sum += x;
        }
        f.maxDc = juce::jmax (f.maxDc, std::abs (sum / total));
    }
    f.loudnessDb = toDb (rms (output, 0, inputEnd)) - toDb (rms (input, 0, inputEnd));

    const int window = (int) (0.5 * renderRate);
    for (int start = window; start + window <= inputEnd && f.silentAt < 0.0; start += window)
        if (toDb (rms (output, start, start + window)) < -50.0)
            f.silentAt = start / renderRate;

    f.tailPeakDb = toDb (output.getMagnitude (total - (int) renderRate, (int) renderRate));
    const int step = (int) (0.1 * renderRate);
    int lastLoud = inputEnd;
    for (int start = inputEnd; start + step <= total; start += step)
        if (output.getMagnitude (start, step) >= 0.001f)
            lastLoud = start + step;
    f.quietAfter = (lastLoud - inputEnd) / renderRate;
    f.brightness = slopeDb (output, inputEnd) - slopeDb (input, inputEnd);
    f.correlation = channelCorrelation (output, inputEnd);
    f.inputCorrelation = channelCorrelation (input, inputEnd);

    juce::AudioBuffer<float> wet (2, inputEnd);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < inputEnd; ++i)
            wet.setSample (ch, i, output.getSample (ch, i) - (i >= latency ? input.getSample (ch, i - latency) : 0.0f));
    f.wetBrightness = slopeDb (wet, inputEnd) - slopeDb (input, inputEnd);
    return f;
}

class FactoryRender : public ::testing::TestWithParam<juce::String>
{
protected:
    void SetUp() override
    {
        root = test::uniqueTempFolder ("quirn-factory-render-");
        ASSERT_TRUE (root.createDirectory());
        presetDir = std::make_unique<test::ScopedEnv> ("MORVEL_PRESET_DIR", root.getFullPathName().toRawUTF8());
        sharedDir = std::make_unique<test::ScopedEnv> ("MORVEL_FACTORY_SHARED_DIR",
                                                       test::factoryBankFolder().getFullPathName().toRawUTF8());
    }

    void TearDown() override
    {
        sharedDir.reset();
        presetDir.reset();
        root.deleteRecursively();
    }

    // The preset loaded into a fresh processor, the input played through it, then tail seconds
    // of silence.
    juce::AudioBuffer<float> render (const juce::AudioBuffer<float>& input, double tail, int& categoryMask, int& latency)
    {
        MorvelAudioProcessor p;
        RunningPlayHead head;
        p.setPlayHead (&head);
        p.setRateAndBufferSizeDetails (renderRate, blockSize);
        p.prepareToPlay (renderRate, blockSize);
        p.seedRandomness (GetParam().hashCode64()); // every run renders the same

        const int index = p.findPresetByKey (GetParam());
        EXPECT_GE (index, 0) << "the bank was not installed";
        if (index < 0)
            return {};
        const auto& entry = p.presets[(size_t) index];
        categoryMask = 0;
        for (const int c : { entry.cat0, entry.cat1, entry.cat2 })
            if (c >= 0)
                categoryMask |= 1 << c;
        p.setPendingPresetTree (entry.params);

        const int preroll = (int) (prerollSeconds * renderRate);
        const int length = input.getNumSamples() + (int) (tail * renderRate);
        juce::AudioBuffer<float> out (2, length);
        juce::AudioBuffer<float> block (2, blockSize);
        juce::MidiBuffer midi;
        head.ppq = -prerollSeconds * 2.0;
        for (int at = -preroll; at < length; at += blockSize)
        {
            const int n = juce::jmin (blockSize, length - at);
            block.setSize (2, n, false, false, true);
            block.clear();
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < n; ++i)
                    if (at + i >= 0 && at + i < input.getNumSamples())
                        block.setSample (ch, i, input.getSample (ch, at + i));
            p.processBlock (block, midi);
            p.handleAsyncUpdate(); // the message thread serves the preset apply at once
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < n; ++i)
                    if (at + i >= 0)
                        out.setSample (ch, at + i, block.getSample (ch, i));
            head.ppq += n / renderRate * 2.0;
        }
        latency = p.getLatencySamples();
        p.setPlayHead (nullptr);
        return out;
    }

    juce::File root;
    std::unique_ptr<test::ScopedEnv> presetDir, sharedDir;
};

TEST_P (FactoryRender, PlaysAtTheInputsLevelWithoutClipsDcOrEndlessTailsAndSoundsLikeItsCategories)
{
    const auto startMs = juce::Time::getMillisecondCounterHiRes();
    std::map<MusicKind, Figures> figures;
    int categories = 0;
    for (const auto kind : { MusicKind::phrase, MusicKind::drums, MusicKind::pad })
    {
        SCOPED_TRACE (test::musicName (kind));
        const auto input = test::makeMusic (kind, renderRate, inputSeconds);
        int latency = 0;
        const auto output = render (input, tailSeconds, categories, latency);
        ASSERT_EQ (output.getNumSamples(), input.getNumSamples() + (int) (tailSeconds * renderRate));
        const auto f = figures[kind] = measure (input, output, latency);
        const bool mayRing = (categories & ((1 << frozenCategory) | (1 << longTailCategory))) != 0;

        std::printf ("%-17s %-6s level %+5.1f dB  peak %6.1f dBFS  dc %.1e  quiet after %4.1f s  tail %6.1f dBFS"
                     "  brighter %+5.1f dB  wet %+5.1f dB  L/R %.2f (dry %.2f)\n",
                     GetParam().toRawUTF8(), test::musicName (kind), f.loudnessDb, toDb (f.peak), f.maxDc,
                     f.quietAfter, f.tailPeakDb, f.brightness, f.wetBrightness, f.correlation, f.inputCorrelation);

        EXPECT_TRUE (f.finite);
        EXPECT_LE (f.peak, peakCeiling) << "peak " << toDb (f.peak) << " dBFS";
        EXPECT_GE (f.loudnessDb, -6.0);
        EXPECT_LE (f.loudnessDb, 3.0);
        EXPECT_LT (f.maxDc, 1.0e-3);
        EXPECT_LT (f.silentAt, 0.0) << "silent from " << f.silentAt << " s";
        if (! mayRing)
        {
            EXPECT_LT (f.tailPeakDb, -60.0) << "still sounding " << tailSeconds << " s after the input";
        }

        if (kind == MusicKind::phrase)
        {
            EXPECT_TRUE (test::writeRenderFlac (output, test::factoryRenderFile (GetParam())));
        }
    }

    // What some categories promise, measured on the tonal inputs (the phrase and the pad).
    const auto& phrase = figures[MusicKind::phrase];
    const auto& pad = figures[MusicKind::pad];
    const auto is = [&] (int category) { return (categories & (1 << category)) != 0; };
    double longestRing = 0.0;
    for (const auto& [kind, f] : figures)
        longestRing = juce::jmax (longestRing, f.quietAfter);
    if (is (wideCategory))
    {
        EXPECT_LT (phrase.correlation, phrase.inputCorrelation - 0.15) << "WIDE, yet left and right stay alike";
    }
    if (is (longTailCategory))
    {
        EXPECT_GE (longestRing, 6.0) << "LONG TAIL, yet quiet " << longestRing << " s after the input";
    }
    if (is (frozenCategory))
    {
        EXPECT_GE (longestRing, 15.0) << "FROZEN, yet quiet " << longestRing << " s after the input";
    }
    if (is (darkCategory))
    {
        // Either the whole sound gets darker, or what the preset adds is darker than the source.
        const bool darker = phrase.brightness <= -0.8 && pad.brightness <= -0.8;
        const bool darkWet = phrase.wetBrightness <= -2.5 && pad.wetBrightness <= -2.5;
        EXPECT_TRUE (darker || darkWet) << "DARK, yet brighter by " << phrase.brightness << " and " << pad.brightness
                                        << " dB (added: " << phrase.wetBrightness << " and " << pad.wetBrightness << " dB)";
    }
    if (is (shimmerCategory))
    {
        EXPECT_GE (pad.wetBrightness, 0.0) << "SHIMMER, yet what it adds to the pad is darker than the pad";
    }
    if (is (cleanCategory))
    {
        EXPECT_LE (std::abs (phrase.brightness), 1.5) << "CLEAN, yet it changes the phrase's tone";
        EXPECT_LE (std::abs (pad.brightness), 1.5) << "CLEAN, yet it changes the pad's tone";
    }
    std::printf ("%s: %.1f s\n", GetParam().toRawUTF8(), (juce::Time::getMillisecondCounterHiRes() - startMs) / 1000.0);
}

// Held and plucked nearly pure low notes: where echo repeats and reverb modes add up in phase
// with the note, the peaks must still leave the same headroom.
TEST_P (FactoryRender, LeavesHeadroomOnHeldAndPluckedLowNotes)
{
    for (const auto kind : { MusicKind::held, MusicKind::plucked })
    {
        SCOPED_TRACE (test::musicName (kind));
        const auto input = test::makeMusic (kind, renderRate, noteSeconds);
        int categories = 0, latency = 0;
        const auto output = render (input, noteTailSeconds, categories, latency);
        ASSERT_EQ (output.getNumSamples(), input.getNumSamples() + (int) (noteTailSeconds * renderRate));
        const auto f = measure (input, output, latency);
        std::printf ("%-17s %-7s level %+5.1f dB  peak %6.1f dBFS\n", GetParam().toRawUTF8(), test::musicName (kind),
                     f.loudnessDb, toDb (f.peak));
        EXPECT_TRUE (f.finite);
        EXPECT_LE (f.peak, peakCeiling) << "peak " << toDb (f.peak) << " dBFS";
        EXPECT_LT (f.maxDc, 1.0e-3);
    }
}

INSTANTIATE_TEST_SUITE_P (Bank, FactoryRender, ::testing::ValuesIn (test::factoryPresetKeys()),
                          [] (const ::testing::TestParamInfo<juce::String>& info) {
                              return test::renderName (info.param).toStdString();
                          });
} // namespace
