/*
 * Reads the phrase renders back from disk, turns each into dB spectrogram frames and uses those
 * frames twice: reduced to band profiles that are compared pairwise, and painted as tiles. The
 * single test at the end drives it all, and the helpers above it keep no state between calls. The
 * render test must have written its FLAC files first, because a preset without one fails here.
 * Entry 0 of the titles, spectrograms and profiles is the dry phrase, and the three lists must
 * stay index-aligned.
 */
#include "tests/processor/FactoryRender.h"
#include "tests/support/MusicSignals.h"

#include <gtest/gtest.h>
#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_dsp/juce_dsp.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>
#include <memory>
#include <vector>

// The contact sheet of the factory bank: one spectrogram per phrase render (left by the
// render test), the dry phrase first, in one PNG for people to look at. It also checks that
// no two presets sound alike: their band energies over time must differ.
namespace
{
using namespace morvel;

// At 48 kHz, 2048 samples give bins 23.4 Hz apart, and a hop of 1024 gives a frame every 21.3 ms.
constexpr int fftOrder = 11;
constexpr int fftSize = 1 << fftOrder;
constexpr int hop = fftSize / 2;
constexpr int numBands = 24;
// Shared by the comparison bands and the picture's frequency axis. The span is 500:1, so each of
// the 24 bands reaches about 1.3 times as high as it starts.
constexpr double lowestHz = 40.0, highestHz = 20000.0;

// Frames of dB magnitudes (fftSize / 2 bins each) of the mono sum.
std::vector<std::vector<float>> spectrogram (const juce::AudioBuffer<float>& audio)
{
    juce::dsp::FFT fft (fftOrder);
    juce::dsp::WindowingFunction<float> window (fftSize, juce::dsp::WindowingFunction<float>::hann, false);
    std::vector<std::vector<float>> frames;
    std::vector<float> data (2 * fftSize);
    // A Hann window sums to about fftSize / 2 = 1024, so a full-scale sine centred on a bin has
    // magnitude 512, and 512 * 2 / 1024 = 1 reads as 0 dB.
    const float norm = 2.0f / (fftSize * 0.5f);
    // Only whole windows are taken, so audio shorter than fftSize yields no frames.
    for (int start = 0; start + fftSize <= audio.getNumSamples(); start += hop)
    {
        // The transform works in place and leaves its result here, and the mix below adds to what
        // is there, so the buffer must be cleared for every frame. It is twice fftSize because the
        // transform needs that much room.
        std::fill (data.begin(), data.end(), 0.0f);
        for (int i = 0; i < fftSize; ++i)
            for (int ch = 0; ch < audio.getNumChannels(); ++ch)
                data[(size_t) i] += audio.getSample (ch, start + i) / (float) audio.getNumChannels();
        window.multiplyWithWindowingTable (data.data(), fftSize);
        fft.performFrequencyOnlyForwardTransform (data.data());
        std::vector<float> frame (fftSize / 2);
        for (int b = 0; b < fftSize / 2; ++b)
            frame[(size_t) b] = juce::Decibels::gainToDecibels (data[(size_t) b] * norm, -140.0f);
        frames.push_back (std::move (frame));
    }
    return frames;
}

double binToHz (double bin) { return bin * test::renderRate / fftSize; }

// Energy in numBands log-spaced bands, per 0.25 s, over the input's length: what two presets
// are compared by.
std::vector<float> bandProfile (const std::vector<std::vector<float>>& frames)
{
    // 11.7 truncates to 11 frames, so the 80 steps read at most the first 880 frames.
    const int framesPerStep = (int) (0.25 * test::renderRate / hop);
    const int steps = (int) (test::inputSeconds / 0.25);
    // The tiny starting energy keeps the logarithm below finite for bands that receive nothing.
    std::vector<double> energy ((size_t) (steps * numBands), 1.0e-12);
    for (int f = 0; f < steps * framesPerStep && f < (int) frames.size(); ++f)
        for (int b = 1; b < fftSize / 2; ++b)
        {
            // floor, not a plain cast: a cast would pull values between -1 and 0 up into band 0.
            // Bin 43 (1008 Hz) gives 12.46 and lands in band 12, while bin 1 (23 Hz) comes out
            // negative and is skipped.
            const auto band = (int) std::floor (numBands * std::log (binToHz (b) / lowestHz) / std::log (highestHz / lowestHz));
            if (band >= 0 && band < numBands)
                energy[(size_t) ((f / framesPerStep) * numBands + band)] += std::pow (10.0, frames[(size_t) f][(size_t) b] / 10.0);
        }
    std::vector<float> profile;
    // Limiting at -100 dB makes two near-silent cells equal, so differences far below hearing
    // don't count towards the distance.
    for (const auto e : energy)
        profile.push_back ((float) juce::jmax (-100.0, 10.0 * std::log10 (e)));
    return profile;
}

// Mean absolute difference in dB over all time and band cells. Both profiles must have the same
// non-zero length, which bandProfile ensures with its fixed steps * numBands.
double profileDistance (const std::vector<float>& a, const std::vector<float>& b)
{
    double sum = 0.0;
    for (size_t i = 0; i < a.size(); ++i)
        sum += std::abs (a[i] - b[i]);
    return sum / (double) a.size();
}

juce::Colour heat (float db)
{
    // -100 dB maps to 0 and -10 dB to 1. For example, -55 dB gives t = 0.5 and x = 2.5, halfway
    // between stops 2 and 3.
    const float t = juce::jlimit (0.0f, 1.0f, (db + 100.0f) / 90.0f);
    const juce::Colour stops[] { juce::Colour (0xff000004), juce::Colour (0xff3b0f70), juce::Colour (0xff8c2981),
                                 juce::Colour (0xffde4968), juce::Colour (0xfffe9f6d), juce::Colour (0xfffcfdbf) };
    const float x = t * 5.0f;
    // Capped at 4 so that stops[i + 1] still exists when t is 1.
    const int i = juce::jmin (4, (int) x);
    return stops[i].interpolatedWith (stops[i + 1], x - (float) i);
}

// A tile: the spectrogram on a log frequency axis, time left to right, the input's end marked.
void drawTile (juce::Graphics& g, juce::Rectangle<int> area, const std::vector<std::vector<float>>& frames,
               const juce::String& title)
{
    g.setColour (juce::Colour (0xff101014));
    g.fillRect (area);
    auto plot = area.reduced (4).withTrimmedTop (18);
    g.setColour (juce::Colours::white);
    g.setFont (juce::Font (14.0f, juce::Font::bold));
    g.drawText (title, area.reduced (6, 2).withHeight (18), juce::Justification::centredLeft);

    const double seconds = test::inputSeconds + test::tailSeconds;
    juce::Image image (juce::Image::RGB, plot.getWidth(), plot.getHeight(), false);
    for (int x = 0; x < plot.getWidth(); ++x)
    {
        // A pixel column covers several frames and shows the loudest, so short hits stay visible.
        // f1 is at least f0 + 1, so each column looks at one frame or more.
        const int f0 = (int) ((double) x / plot.getWidth() * seconds * test::renderRate / hop);
        const int f1 = juce::jmax (f0 + 1, (int) ((double) (x + 1) / plot.getWidth() * seconds * test::renderRate / hop));
        for (int y = 0; y < plot.getHeight(); ++y)
        {
            // Row 0 is the top and the highest frequency; the half pixel samples the middle of the
            // row.
            const double hz = lowestHz * std::pow (highestHz / lowestHz, 1.0 - (y + 0.5) / plot.getHeight());
            const int bin = juce::jlimit (1, fftSize / 2 - 1, (int) std::round (hz * fftSize / test::renderRate));
            float db = -140.0f;
            for (int f = f0; f < f1 && f < (int) frames.size(); ++f)
                db = juce::jmax (db, frames[(size_t) f][(size_t) bin]);
            image.setPixelAt (x, y, heat (db));
        }
    }
    g.drawImageAt (image, plot.getX(), plot.getY());

    // Guides: 100 Hz, 1 kHz and 10 kHz across, every 10 s down, the input's end brighter.
    g.setFont (juce::Font (10.0f));
    for (const double hz : { 100.0, 1000.0, 10000.0 })
    {
        // The inverse of the row-to-frequency mapping above, so both must change together. 1 kHz
        // sits 52% of the way up.
        const auto y = plot.getY() + (int) (plot.getHeight() * (1.0 - std::log (hz / lowestHz) / std::log (highestHz / lowestHz)));
        g.setColour (juce::Colours::white.withAlpha (0.18f));
        g.drawHorizontalLine (y, (float) plot.getX(), (float) plot.getRight());
        g.setColour (juce::Colours::white.withAlpha (0.6f));
        g.drawText (hz >= 1000.0 ? juce::String ((int) (hz / 1000.0)) + "k" : juce::String ((int) hz),
                    plot.getRight() - 26, y - 11, 24, 10, juce::Justification::centredRight);
    }
    for (int second = 10; second < (int) seconds; second += 10)
    {
        const auto x = plot.getX() + (int) (plot.getWidth() * second / seconds);
        g.setColour (juce::Colours::white.withAlpha (second == (int) test::inputSeconds ? 0.5f : 0.15f));
        g.drawVerticalLine (x, (float) plot.getY(), (float) plot.getBottom());
    }
}

juce::AudioBuffer<float> readFlac (const juce::File& file)
{
    juce::FlacAudioFormat flac;
    // The reader takes over the released stream, and the true flag deletes the stream if opening
    // fails.
    std::unique_ptr<juce::AudioFormatReader> reader (flac.createReaderFor (file.createInputStream().release(), true));
    // The empty buffer returned here fails the caller's length check, so an unreadable file is
    // reported there.
    if (reader == nullptr || reader->sampleRate != test::renderRate)
        return {};
    juce::AudioBuffer<float> audio ((int) reader->numChannels, (int) reader->lengthInSamples);
    reader->read (&audio, 0, audio.getNumSamples(), 0, true, true);
    return audio;
}

TEST (FactorySheet, EveryPresetHasARenderAndNoTwoSoundAlike)
{
    const auto keys = test::factoryPresetKeys();
    ASSERT_FALSE (keys.empty());
    const int expectedLength = (int) ((test::inputSeconds + test::tailSeconds) * test::renderRate);

    // The dry inputs go beside the renders, to listen against.
    for (const auto kind : { test::MusicKind::phrase, test::MusicKind::drums, test::MusicKind::pad })
        EXPECT_TRUE (test::writeRenderFlac (test::makeMusic (kind, test::renderRate, test::inputSeconds),
                                            test::factoryRenderFolder().getChildFile ("dry/" + juce::String (test::musicName (kind)) + ".flac")));

    std::vector<juce::String> titles { "DRY PHRASE" };
    auto dry = test::makeMusic (test::MusicKind::phrase, test::renderRate, test::inputSeconds);
    // Pads the dry phrase with silence to the length of a render, so its tile shares their time
    // axis.
    dry.setSize (2, expectedLength, true, true);
    std::vector<std::vector<std::vector<float>>> spectrograms { spectrogram (dry) };

    for (const auto& key : keys)
    {
        const auto audio = readFlac (test::factoryRenderFile (key));
        // A missing render fails the test but not fatally, so the others are still compared and
        // drawn.
        EXPECT_EQ (audio.getNumSamples(), expectedLength) << key << ": no render in " << test::factoryRenderFolder().getFullPathName();
        if (audio.getNumSamples() != expectedLength)
            continue;
        titles.push_back (key);
        spectrograms.push_back (spectrogram (audio));
    }

    std::vector<std::vector<float>> profiles;
    for (const auto& frames : spectrograms)
        profiles.push_back (bandProfile (frames));
    // Starts at 1 because the dry phrase is not judged itself, but b starts at 0, so a preset that
    // barely changes the phrase fails too. That also guarantees at least one candidate for every
    // a.
    for (size_t a = 1; a < profiles.size(); ++a)
    {
        double nearest = 1.0e9;
        size_t nearestIndex = 0;
        for (size_t b = 0; b < profiles.size(); ++b)
            if (b != a && profileDistance (profiles[a], profiles[b]) < nearest)
            {
                nearest = profileDistance (profiles[a], profiles[b]);
                nearestIndex = b;
            }
        std::printf ("%-17s nearest %-17s %5.2f dB\n", titles[a].toRawUTF8(), titles[nearestIndex].toRawUTF8(), nearest);
        EXPECT_GT (nearest, 1.0) << titles[a] << " sounds like " << titles[nearestIndex];
    }

    constexpr int columns = 6, tileWidth = 420, tileHeight = 190;
    // Rounds up so a partly filled last row gets its space: 13 tiles need 3 rows.
    const int rows = ((int) spectrograms.size() + columns - 1) / columns;
    juce::Image sheet (juce::Image::RGB, columns * tileWidth, rows * tileHeight, true);
    {
        // The inner scope ends the drawing context before the sheet is encoded.
        juce::Graphics g (sheet);
        g.fillAll (juce::Colours::black);
        for (size_t i = 0; i < spectrograms.size(); ++i)
            drawTile (g, { (int) (i % columns) * tileWidth, (int) (i / columns) * tileHeight, tileWidth - 2, tileHeight - 2 },
                      spectrograms[i], titles[i]);
    }
    const auto png = juce::File (QUIRN_BINARY_DIR).getChildFile ("screenshots/factory-spectrograms.png");
    png.getParentDirectory().createDirectory();
    // An output stream on an existing file appends, so an old sheet has to go first.
    png.deleteFile();
    auto stream = png.createOutputStream();
    ASSERT_NE (stream, nullptr);
    juce::PNGImageFormat format;
    EXPECT_TRUE (format.writeImageToStream (sheet, *stream));
}
} // namespace
