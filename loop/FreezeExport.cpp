/*
 * Renders the frozen loop offline into a stereo 32-bit float WAV and returns its path.
 * exportLoopToWav first copies the dry and wet history into a LoopCopy, so the rest of the work
 * runs on private data. One loop cycle is then read with seam, envelope and wash, and passes in
 * turn through pitch shift, low cut, halftime, effect pitch and master filter. The filter and
 * halftime helpers replay the loop before keeping a pass, so that their state at the file's end
 * fits its start. makeExportFile creates the file, which is read back before its path is handed
 * out.
 */
#include "loop/FreezeProcessor.h"
#include "loop/LoopExport.h"

#include "dsp/HalftimeEngine.h"
#include "dsp/MasterFilter.h"
#include "platform/Platform.h"
#include "storage/SafeFiles.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>

namespace morvel
{
juce::File defaultExportFolder()
{
    const auto music = platform::userMusicFolder();
    // Without a music folder the invalid File travels on to createUniqueIn, which refuses it, and
    // makeExportFile turns to the temporary folder.
    if (music.getFullPathName().isEmpty())
        return {};
    return music.getChildFile ("Wexmoor").getChildFile ("QUIRN Exports");
}

juce::File exportFolder()
{
    const auto fromEnvironment = platform::getEnvironmentVariable ("MORVEL_EXPORT_DIR");
    // A relative path is ignored, since its meaning would hang on the process's current directory.
    if (fromEnvironment.isNotEmpty() && juce::File::isAbsolutePath (fromEnvironment))
        return juce::File (fromEnvironment);
    return defaultExportFolder();
}

namespace
{
// Creates the first free "<name>[ k].wav" in folder; an invalid File when none can be.
juce::File createUniqueIn (const juce::File& folder, const juce::String& name)
{
    if (folder.getFullPathName().isEmpty() || ! folder.createDirectory())
        return {};
    for (int k = 1; k < 10000; ++k)
    {
        // The first try carries no number: X.wav, then X 2.wav, up to X 9999.wav.
        const auto file = folder.getChildFile (name + (k == 1 ? juce::String() : " " + juce::String (k)) + ".wav");
        // Creating the file is itself the test for a free name. A name in use moves the loop on;
        // another failure ends it without trying further names in that folder.
        switch (createFileExclusively (file))
        {
            case ExclusiveCreate::created: return file;
            case ExclusiveCreate::alreadyExists: continue;
            case ExclusiveCreate::failed: return {};
        }
    }
    return {};
}
} // namespace

// The returned file already exists on disk, so the caller has to fill it or delete it. Its name
// holds the time to the second; another export within that second gets the suffix 2.
juce::File makeExportFile()
{
    static juce::CriticalSection lock;
    const juce::ScopedLock scoped (lock);

    const auto name = "QUIRN Loop " + juce::Time::getCurrentTime().formatted ("%Y-%m-%d %H-%M-%S");
    if (auto file = createUniqueIn (exportFolder(), name); file != juce::File())
        return file;
    return createUniqueIn (platform::temporaryFolder(), name);
}
} // namespace morvel

namespace
{
constexpr double pi = juce::MathConstants<double>::pi;
// The loop's fixed make-up gain, as the playback applies it.
constexpr float makeUpGain = 5.6f;

// The loop and the history just before it, copied while no capture swapped the buffers:
// frame 0 is ring index start - before.
struct LoopCopy
{
    juce::AudioBuffer<float> dry, wet;
    int length = 0, before = 0, count = 0, seam = 0;
    bool seamUsed = false;
    double rate = 44100.0, bpm = 120.0;
    double offset = 0.0;
};

bool wavFileHolds (const juce::File& file, int frames, double rate)
{
    // A file that cannot be opened or parsed yields no reader and counts as a mismatch. The reader
    // takes over the input stream.
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (new juce::FileInputStream (file), true));
    return reader != nullptr && reader->lengthInSamples == frames && reader->numChannels == 2
           && reader->bitsPerSample == 32 && reader->usesFloatingPointData && reader->sampleRate == rate;
}

// Runs the first two channels through the filter twice, writing only the second pass, so
// the filter state carries across the loop point as it does while looping.
template <typename PerSample>
void twoPasses (juce::AudioBuffer<float>& buffer, PerSample&& process)
{
    const int channels = juce::jmin (buffer.getNumChannels(), 2);
    // process keeps its state per channel index, so running the channels one after another within
    // a pass mixes nothing. Pass 0 leaves data as it was, so pass 1 filters the same input again,
    // starting from the state at the loop's end.
    for (int pass = 0; pass < 2; ++pass)
        for (int c = 0; c < channels; ++c)
        {
            float* data = buffer.getWritePointer (c);
            for (int i = 0; i < buffer.getNumSamples(); ++i)
            {
                const float y = process (c, data[i]);
                if (pass == 1)
                    data[i] = y;
            }
        }
}
} // namespace

void FreezeProcessor::exportLowCut (juce::AudioBuffer<float>& buffer, double rate, float cutoffHz)
{
    LoopLowCut filter;
    filter.sampleRate = rate > 0.0 ? rate : 44100.0;
    designLowCut (filter, cutoffHz);
    twoPasses (buffer, [&] (int c, float x) {
        // The sections run in series, the high output of one feeding the next.
        for (size_t s = 0; s < filter.sections.size(); ++s)
            x = filter.state[c][s].process (x, filter.sections[s]).high;
        return x;
    });
}

void FreezeProcessor::exportHalftime (juce::AudioBuffer<float>& buffer, double rate, int segmentLength)
{
    const int n = buffer.getNumSamples();
    if (n <= 0)
        return;

    constexpr int block = 512;
    HalftimeEngine engine;
    engine.prepare (rate, block);
    // A length of zero or less makes the whole buffer one segment; a longer one than n is cut to
    // n.
    engine.fixedSegmentSamples = juce::jlimit (1, n, segmentLength > 0 ? segmentLength : n);

    // The lead-in lasts at least two loops and at least 1.5 s. At 48 kHz a loop of 12000 samples
    // needs 72000, so reps is 6 and work holds 7 copies, the last of which is kept. A mono buffer
    // fills both channels of work.
    const int reps = (int) std::ceil ((double) juce::jmax (2 * n, (int) (1.5 * rate)) / (double) n);
    juce::AudioBuffer<float> work (2, (reps + 1) * n);
    for (int r = 0; r <= reps; ++r)
        for (int c = 0; c < 2; ++c)
            work.copyFrom (c, r * n, buffer, juce::jmin (c, buffer.getNumChannels() - 1), 0, n);

    for (int start = 0; start < work.getNumSamples(); start += block)
    {
        const int length = juce::jmin (block, work.getNumSamples() - start);
        // The view refers to work's own memory, so the engine's output replaces its input there.
        // The last block may be shorter than 512.
        juce::AudioBuffer<float> view (work.getArrayOfWritePointers(), 2, start, length);
        engine.process (view, true, 120.0, 0.0, false, 4.0);
    }
    for (int c = 0; c < juce::jmin (2, buffer.getNumChannels()); ++c)
        buffer.copyFrom (c, 0, work, c, reps * n, n);
}

void FreezeProcessor::exportMasterFilter (juce::AudioBuffer<float>& buffer, double rate, float value)
{
    if (value <= 0.0005f)
        return;

    MasterFilter design;
    design.prepare (rate > 0.0 ? rate : 44100.0);
    const auto coefficients = design.computeCoefficients (juce::jlimit (0.0f, 1.0f, value));
    // Two low-pass stages in series per channel, starting from zero; the first of the two passes
    // settles them.
    morvel::dsp::Svf first[2] {}, second[2] {};
    twoPasses (buffer, [&] (int c, float x) {
        return second[c].process (first[c].process (x, coefficients.first).low, coefficients.second).low;
    });
}

// Returns the full path of the finished file, or an empty string when there is no loop, the copy
// was not consistent, shouldAbort asked to stop, a pitch shift failed or the file could not be
// written.
juce::String FreezeProcessor::exportLoopToWav (bool reverse, float pitch, float blend, float wash, float drift,
                                               bool envelopeOn, const EnvelopePoints& points, float layer,
                                               bool halftime, float fxPitch, float masterFilter, bool lowCut,
                                               const std::function<bool()>& shouldAbort)
{
    // What the render reads, copied while no capture, restore or reallocation changed it.
    LoopCopy loop;
    bool copied = false;
    const bool consistent = readFrozenHistory ([&] (const FrozenHistory& history) {
        // Cleared on entry, so that a run which leaves early cannot pass off an earlier run's copy
        // as its own.
        copied = false;
        const int size = history.size;
        const int length = juce::jmin ((int) loopLength, size);
        if (length <= 0)
            return;

        // The offset is limited so that loop and offset together fit in the ring. With size 1000,
        // freezeStart 100, back 50 and length 200 the start is -150, which wraps to 850.
        const int back = juce::jlimit (0, size - length, (int) windowOffset);
        const int start = history.wrap ((int64_t) history.freezeStart - back - length);
        loop.length = length;
        loop.rate = sampleRate;
        loop.bpm = bpm;
        const int tempoLength = tempoLoopLength;
        // The file lasts count frames while the loop is read over length frames; they differ when
        // a tempo length is set.
        loop.count = juce::jmax (1, tempoLength > 0 ? tempoLength : length);
        loop.seam = juce::jmin (length / 4, (int) seamLength);
        // The crossfade needs recorded audio before the loop. If too little was captured, the loop
        // wraps without it.
        loop.seamUsed = loop.seam > 0 && (int64_t) loop.seam + length + back <= (int64_t) history.capturedSamples;
        const float beats = loopBeats;
        if (anchorValid && beats > 0.0f)
        {
            const double m = juce::jmin (4.0, (double) beats);
            double a = std::fmod (-(double) anchorPpq, m);
            // fmod keeps the sign of its first argument. With 4 beats and anchorPpq 1 it gives -1,
            // this makes it 3, and the offset becomes 0.75: the loop's first frame falls a quarter
            // into the file.
            if (a < 0.0)
                a += m;
            loop.offset = a / beats;
        }
        else
            loop.offset = 0.0;

        // The seam reads up to one sample before the loop's first one seam samples back.
        loop.before = loop.seamUsed ? loop.seam + 1 : 0;
        const int frames = length + loop.before;
        juce::AudioBuffer<float>* copies[2] = { &loop.dry, &loop.wet };
        for (int b = 0; b < 2; ++b)
        {
            copies[b]->setSize (2, frames, false, false, true);
            for (int c = 0; c < 2; ++c)
            {
                const float* in = history.data (b == 1, c);
                float* out = copies[b]->getWritePointer (c);
                int p = history.wrap ((int64_t) start - loop.before);
                for (int f = 0; f < frames; ++f)
                {
                    out[f] = morvel::loadSharedSample (in + p);
                    if (++p == size)
                        p = 0;
                }
            }
        }
        copied = true;
    });
    if (! consistent || ! copied)
        return {};
    const auto aborted = [&shouldAbort] { return shouldAbort != nullptr && shouldAbort(); };

    const int L = loop.length;
    const int count = loop.count;
    const double rate = loop.rate;
    // Undoes the pitch change of reading L frames in count steps. With L 48000 and count 24000 the
    // loop runs twice as fast, an octave up, and this is -12.
    const float tempoSemitones = count != L ? (float) (12.0 * std::log2 ((double) count / (double) L)) : 0.0f;

    const float d = drift * 0.25f;
    const bool drifting = d > 0.001f;
    // At full drift d is 0.25, which gives a sine of 0.1375 Hz that moves the read position by up
    // to 0.2 % of the loop. The phase starts at zero, so equal settings render equal drift.
    const double driftStep = ((double) d * 0.35 + 0.05) / rate;
    double driftPhase = 0.0;
    const bool washing = wash > 0.001f;
    // The one-pole smoothing slows as wash rises, from about 0.15 per sample down to 0.005 at full
    // wash, while more of its output is mixed in.
    const float washCoefficient = (1.0f - wash) * 0.145f + 0.005f;
    float washState[2] {};

    juce::AudioBuffer<float> output (2, count);
    // Index 0 is the loop's first frame; negative indices down to -before reach the history ahead
    // of it.
    auto read = [&] (const juce::AudioBuffer<float>& history, int c, int index) {
        return history.getSample (c, index + loop.before);
    };
    for (int i = 0; i < count; ++i)
    {
        double whole = 0.0;
        const auto frac = (float) std::modf ((double) i / (double) count + loop.offset, &whole);
        double pos = reverse ? 1.0 - frac : frac;
        if (drifting)
        {
            driftPhase += driftStep;
            if (driftPhase >= 1.0)
                driftPhase -= 1.0;
            // The added 1 keeps the argument of fmod positive when the sine pulls a position near
            // 0 below it.
            pos = std::fmod (std::sin (2.0 * pi * driftPhase) * d * 0.008 + pos + 1.0, 1.0);
        }
        const double x = (double) (L - 1) * pos;
        const int i0 = juce::jlimit (0, L - 1, (int) x);
        const int i1 = juce::jmin (L - 1, i0 + 1);
        const auto f = (float) (x - i0);
        const bool inSeam = loop.seamUsed && x > (double) (L - loop.seam - 1);
        // Fades from the loop to the audio recorded just before it. One seam length before the end
        // a is 1; at x = L - 1 it is 0 and frame -1 sounds, which is followed by frame 0 at the
        // wrap without a jump.
        const auto a = inSeam ? (float) (0.5 * (1.0 - std::cos (((double) (L - 1) - x) * pi / loop.seam))) : 1.0f;
        // Takes frac instead of pos, so the envelope keeps running forwards in time when the loop
        // is reversed or drifting.
        const float env = envelopeOn ? envelopeValue (frac, points) : 1.0f;

        for (int c = 0; c < 2; ++c)
        {
            float dry = (1.0f - f) * read (loop.dry, c, i0) + f * read (loop.dry, c, i1);
            float wet = (1.0f - f) * read (loop.wet, c, i0) + f * read (loop.wet, c, i1);
            if (inSeam)
            {
                const float preDry = (1.0f - f) * read (loop.dry, c, i0 - L) + f * read (loop.dry, c, i1 - L);
                const float preWet = (1.0f - f) * read (loop.wet, c, i0 - L) + f * read (loop.wet, c, i1 - L);
                dry = (1.0f - a) * preDry + a * dry;
                wet = (1.0f - a) * preWet + a * wet;
            }
            float mix = (1.0f - blend) * dry + blend * wet;
            if (washing)
            {
                washState[c] += (mix - washState[c]) * washCoefficient;
                mix += (washState[c] - mix) * wash;
            }
            output.setSample (c, i, env * mix * layer * makeUpGain);
        }
    }

    // The user's pitch and the tempo correction share one shift, and it is left out when they
    // cancel to within 0.01 semitones.
    if (const float total = pitch + tempoSemitones; std::abs (total) > 0.01f)
        if (! renderPitchShift (output, total, rate, aborted))
            return {};

    if (lowCut)
        exportLowCut (output, rate, 350.0f);

    if (halftime)
    {
        const double tempo = loop.bpm > 1.0 ? loop.bpm : 120.0;
        const double bar = 240.0 / tempo * rate;
        // A loop shorter than a bar of four beats is repeated to fill it. At 120 bpm and 48 kHz a
        // bar is 96000 samples, so a count of 24000 gives 4 tiles and a file four times as long.
        const int tiles = (int) std::round (bar / (double) count);
        if (tiles > 1)
        {
            juce::AudioBuffer<float> tiled (2, tiles * count);
            for (int t = 0; t < tiles; ++t)
                for (int c = 0; c < 2; ++c)
                    tiled.copyFrom (c, t * count, output, c, 0, count);
            output = std::move (tiled);
        }
        const int n = output.getNumSamples();
        int parts = (int) std::round ((double) n / juce::jmax (bar, 1.0));
        parts = parts < 1 ? 1 : juce::jmin (8, parts);
        // Lowered until the parts divide n exactly, so that a whole number of segments fills the
        // file and the pattern meets its start at the wrap.
        while (parts > 1 && n % parts != 0)
            --parts;
        exportHalftime (output, rate, n / parts);
    }

    if (std::abs (fxPitch) > 0.01f)
        if (! renderPitchShift (output, fxPitch, rate, aborted))
            return {};

    exportMasterFilter (output, rate, masterFilter);
    // The last check comes before the file is created, so an aborted export leaves nothing on
    // disk.
    if (aborted())
        return {};

    // The file: written in one call through a 32 kB buffer, then read back, so that a file
    // cut short (a full disk, a vanished folder) is removed instead of handed to the host.
    const auto file = morvel::makeExportFile();
    if (file == juce::File())
        return {};
    const int frames = output.getNumSamples();
    bool written = false;
    {
        auto stream = std::make_unique<juce::FileOutputStream> (file, 32768);
        // A FileOutputStream opens at the end of an existing file, hence the move to 0 and the
        // truncation.
        if (stream->openedOk() && stream->setPosition (0) && stream->truncate().wasOk())
        {
            juce::WavAudioFormat wav;
            std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), rate, 2, 32, {}, 0));
            if (writer != nullptr)
            {
                // The writer owns the stream only once it has been created; if creation fails, the
                // unique_ptr still closes it. Leaving this block destroys the writer and completes
                // the file, which has to happen before it is read back.
                stream.release();
                written = writer->writeFromAudioSampleBuffer (output, 0, frames);
            }
        }
    }
    if (! written || ! wavFileHolds (file, frames, rate))
    {
        file.deleteFile();
        return {};
    }
    return file.getFullPathName();
}
