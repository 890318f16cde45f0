/*
 * Checks the export of a captured loop to a WAV file, from the engine call down to the bytes on
 * disk. The fixture points an environment variable at a fresh temporary folder, so tests can count
 * and inspect what was written. Most tests drive a CoreRig until it holds a loop, call exportLoop
 * with Settings, then read the returned path back and measure length, pitch or sample steps. The
 * capture has to come first, because without a loop the export returns an empty path. Other tests
 * cover file names, the fallback folder, a failed write and exports that race with captures.
 */
#include "platform/Platform.h"
#include "loop/LoopExport.h"
#include "tests/storage/StateTestRig.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <atomic>
#include <csignal>
#include <sys/resource.h>
#include <thread>

using namespace morvel::test;
namespace ids = morvel::ids;

namespace
{
// Exports go to a folder of this test only.
class LoopExport : public testing::Test
{
protected:
    // Creates the root but not the exports folder below it, so the export code has to make that
    // folder itself.
    void SetUp() override
    {
        root = uniqueTempFolder ("quirn-export-");
        ASSERT_TRUE (root.createDirectory());
        folder = root.getChildFile ("exports");
        env = std::make_unique<ScopedEnv> ("MORVEL_EXPORT_DIR", folder.getFullPathName().toRawUTF8());
    }

    void TearDown() override
    {
        // The environment setting ends before the folder is deleted, so the variable does not
        // outlive the directory it names.
        env.reset();
        root.deleteRecursively();
    }

    // Default values give a forward loop at its captured pitch. Drift is 0.5 even then, so a test
    // that compares samples across the wrap has to turn it off.
    struct Settings
    {
        bool reverse = false;
        float pitch = 0.0f, blend = 0.0f, drift = 0.5f;
        bool envelopeOn = false;
        float layer = 0.5f;
        bool halftime = false;
        float fxPitch = 0.0f, masterFilter = 0.0f;
        bool lowCut = false;
    };

    // Settings are passed by position and many neighbours are floats, so two swapped arguments
    // would still compile. The 0.0f after blend and the default envelope stay fixed for all tests
    // here.
    static juce::String exportLoop (FreezeProcessor& engine, const Settings& s)
    {
        return engine.exportLoopToWav (s.reverse, s.pitch, s.blend, 0.0f, s.drift, s.envelopeOn,
                                       FreezeProcessor::defaultEnvelope, s.layer, s.halftime, s.fxPitch,
                                       s.masterFilter, s.lowCut);
    }

    // Matches every file name, not just WAV files, so a partial or temporary file left in the
    // folder is counted too. A folder that does not exist yet gives an empty list.
    juce::Array<juce::File> exported() const
    {
        return folder.findChildFiles (juce::File::findFiles, false, "*");
    }

    juce::File root, folder;
    std::unique_ptr<ScopedEnv> env;
};

// On a file that cannot be read the buffer is empty and the rate keeps the caller's value, so the
// length checks in the tests fail instead of reading through a null reader.
juce::AudioBuffer<float> readWav (const juce::File& file, double& rate)
{
    juce::WavAudioFormat wav;
    // The reader takes ownership of the stream; the true argument has the stream deleted as well
    // when no reader can be made.
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (new juce::FileInputStream (file), true));
    if (reader == nullptr)
        return {};
    rate = reader->sampleRate;
    juce::AudioBuffer<float> out ((int) reader->numChannels, (int) reader->lengthInSamples);
    reader->read (&out, 0, out.getNumSamples(), 0, true, true);
    return out;
}

// Rising zero crossings per second of channel 0 between two sample positions.
double frequencyOf (const juce::AudioBuffer<float>& b, double rate, int start, int end)
{
    const float* x = b.getReadPointer (0);
    int first = -1, last = -1, count = 0;
    for (int i = start + 1; i < end; ++i)
        if (x[i - 1] < 0.0f && x[i] >= 0.0f)
        {
            if (first < 0)
                first = i;
            last = i;
            ++count;
        }
    // N crossings enclose N - 1 periods: crossings at 100, 245 and 390 give 2 x 48000 / 290, about
    // 331 Hz. With fewer than two crossings there is no period to measure and the result is 0.
    return count > 1 ? (count - 1) * rate / (double) (last - first) : 0.0;
}

// Finds the largest jump between neighbouring samples over all channels. The jump from the last
// sample back to the first is not included, which lets the wrap test compare that one against it.
float largestStep (const juce::AudioBuffer<float>& b)
{
    float step = 0.0f;
    for (int c = 0; c < b.getNumChannels(); ++c)
        for (int i = 1; i < b.getNumSamples(); ++i)
            step = std::max (step, std::abs (b.getSample (c, i) - b.getSample (c, i - 1)));
    return step;
}

// Reads through a byte offset without a bounds check: the caller keeps at + 4 within the block, or
// at + 2 for the 16-bit version.
juce::uint32 le32 (const juce::MemoryBlock& m, size_t at) { return juce::ByteOrder::littleEndianInt (static_cast<const char*> (m.getData()) + at); }
juce::uint16 le16 (const juce::MemoryBlock& m, size_t at) { return juce::ByteOrder::littleEndianShort (static_cast<const char*> (m.getData()) + at); }
} // namespace

TEST_F (LoopExport, NoLoopGivesNoPathAndNoFile)
{
    MorvelAudioProcessor unprepared;
    EXPECT_EQ (exportLoop (unprepared.loopEngine, {}), "");
    CoreRig rig;
    rig.run (48000, loopMaterial (48000.0, 0.8f));
    EXPECT_EQ (exportLoop (rig.p.loopEngine, {}), "");
    // Claiming a name creates the file, so an empty folder also shows that no claimed file was
    // left behind.
    EXPECT_TRUE (exported().isEmpty());
}

// Pitch must change the frequency but not the duration: an octave up reads 662 Hz, a fifth down
// about 220.9 Hz, each in the same 96000 samples.
TEST_F (LoopExport, FileHoldsOneCycleAtTheLoopsPitch)
{
    CoreRig rig;
    captureLoop (rig);
    ASSERT_TRUE (rig.p.loopEngine.frozen);
    const int length = rig.p.loopEngine.loopLength;
    ASSERT_EQ (length, 96000); // four beats at 120 BPM

    struct Case { const char* what; float pitch; double hz; };
    for (const auto& c : { Case { "as captured", 0.0f, 331.0 }, Case { "an octave up", 12.0f, 662.0 },
                           Case { "a fifth down", -7.0f, 331.0 * std::pow (2.0, -7.0 / 12.0) } })
    {
        SCOPED_TRACE (c.what);
        Settings s;
        s.pitch = c.pitch;
        const auto path = exportLoop (rig.p.loopEngine, s);
        ASSERT_TRUE (path.isNotEmpty());
        double rate = 0.0;
        const auto audio = readWav (juce::File (path), rate);
        EXPECT_EQ (rate, 48000.0);
        ASSERT_EQ (audio.getNumChannels(), 2);
        EXPECT_EQ (audio.getNumSamples(), length);
        // A tenth of a second is left out at both ends, and half a percent of tolerance is about
        // 8.6 cents.
        EXPECT_NEAR (frequencyOf (audio, rate, 4800, length - 4800), c.hz, c.hz * 0.005);
    }
}

TEST_F (LoopExport, AfterATempoChangeTheFileIsAsLongAsThePlaybackAndInTune)
{
    CoreRig rig;
    captureLoop (rig);
    rig.set (ids::loopPlaying, 1.0f);
    rig.head.position = hostAt (96.0, 0.0, false);
    // These blocks carry the new tempo to the engine, so tempoLoopLength is read after them.
    rig.run (4096, silence());
    const int count = rig.p.loopEngine.tempoLoopLength;
    ASSERT_EQ (count, 120000); // 96000 x 120 / 96

    const auto path = exportLoop (rig.p.loopEngine, {});
    double rate = 0.0;
    const auto audio = readWav (juce::File (path), rate);
    EXPECT_EQ (audio.getNumSamples(), count);
    // Read slower by 96000 / 120000, shifted up by 12 log2 (1.25) semitones: as captured.
    EXPECT_NEAR (frequencyOf (audio, rate, 6000, count - 6000), 331.0, 331.0 * 0.005);
}

// Without the slow drift (whose cycle is not the loop's) the last sample leads into the
// first one as the audio before the loop start did: the position advances by (L - 1) / L
// per sample, so the wrap spans at most two samples of the original.
TEST_F (LoopExport, TheWrapIsSeamless)
{
    // 337.7 Hz does not fit the two-second loop a whole number of times: cut plainly, the
    // loop would jump at its end.
    CoreRig rig;
    // Two seconds hold 675.4 cycles, which would leave a plain cut 0.4 of a cycle out of phase.
    captureLoop (rig, 0.8f, 3.0, sineWave (337.7, 48000.0, 0.8f));
    for (const bool lowCut : { false, true })
    {
        SCOPED_TRACE (lowCut ? "with the low cut and the master filter" : "plain");
        Settings s;
        s.drift = 0.0f;
        s.lowCut = lowCut;
        s.masterFilter = lowCut ? 0.4f : 0.0f;
        double rate = 0.0;
        const auto audio = readWav (juce::File (exportLoop (rig.p.loopEngine, s)), rate);
        // Stops on an empty buffer, for which last would be -1.
        ASSERT_GT (audio.getNumSamples(), 0);
        const int last = audio.getNumSamples() - 1;
        // The limit scales with the steps of the exported audio itself, so it holds for the
        // filtered pass too. The extra 0.05 is a margin over the two samples.
        for (int c = 0; c < 2; ++c)
            EXPECT_LE (std::abs (audio.getSample (c, 0) - audio.getSample (c, last)), 2.05f * largestStep (audio));
    }
}

TEST_F (LoopExport, TwoExportsInOneSecondGetTwoNames)
{
    // The names are claimed before anything is rendered, so two claims fit in one second
    // however slow the machine is; a clock that turns meanwhile only retries.
    for (int attempt = 0; attempt < 5; ++attempt)
    {
        const auto second = juce::Time::getCurrentTime().formatted ("%Y-%m-%d %H-%M-%S");
        const auto a = morvel::makeExportFile();
        const auto b = morvel::makeExportFile();
        // The clock is read again after both claims; if it still shows the same second, both names
        // were made within it.
        const bool sameSecond = juce::Time::getCurrentTime().formatted ("%Y-%m-%d %H-%M-%S") == second;
        if (sameSecond)
        {
            EXPECT_EQ (a.getFileName(), "QUIRN Loop " + second + ".wav");
            EXPECT_EQ (b.getFileName(), "QUIRN Loop " + second + " 2.wav");
            EXPECT_EQ (a.getParentDirectory(), folder);
            EXPECT_TRUE (a.existsAsFile() && b.existsAsFile());
        }
        // Deleted before any retry: if b was claimed just after the second turned, it would hold
        // the plain name of the new second and the next a would get the number 2.
        a.deleteFile();
        b.deleteFile();
        if (sameSecond)
            return;
    }
    FAIL() << "no two claims fell into one second";
}

TEST_F (LoopExport, AnExportIsWrittenUnderTheClaimedName)
{
    CoreRig rig;
    captureLoop (rig);
    const juce::File a (exportLoop (rig.p.loopEngine, {}));
    const juce::File b (exportLoop (rig.p.loopEngine, {}));
    ASSERT_TRUE (a.existsAsFile() && b.existsAsFile());
    EXPECT_NE (a, b);
    for (const auto& file : { a, b })
    {
        EXPECT_EQ (file.getParentDirectory(), folder);
        // The last wildcard also accepts the number that is added when both exports fall into one
        // second.
        EXPECT_TRUE (file.getFileName().matchesWildcard ("QUIRN Loop 20*-*-* *-*-*.wav", false)) << file.getFileName();
    }
    EXPECT_EQ (b.getSize(), a.getSize());
}

TEST_F (LoopExport, AnExportFolderThatCannotBeMadeFallsBackToTheTemporaryFolder)
{
    // A regular file stands where a parent folder would be needed, so creating the exports folder
    // below it must fail.
    const auto blocker = root.getChildFile ("a file");
    ASSERT_TRUE (blocker.replaceWithText ("not a folder"));
    const ScopedEnv unusable ("MORVEL_EXPORT_DIR", blocker.getChildFile ("exports").getFullPathName().toRawUTF8());

    CoreRig rig;
    captureLoop (rig);
    const juce::File file (exportLoop (rig.p.loopEngine, {}));
    ASSERT_TRUE (file.existsAsFile());
    EXPECT_EQ (file.getParentDirectory(), morvel::platform::temporaryFolder());
    EXPECT_TRUE (file.getFileName().startsWith ("QUIRN Loop "));
    // This file lies outside the fixture's root, so TearDown would not remove it.
    file.deleteFile();
}

TEST_F (LoopExport, HeaderSaysStereo32BitFloatAtTheLoopRate)
{
    CoreRig rig (44100.0);
    captureLoop (rig);
    const int length = rig.p.loopEngine.loopLength;
    juce::MemoryBlock bytes;
    ASSERT_TRUE (juce::File (exportLoop (rig.p.loopEngine, {})).loadFileAsData (bytes));
    ASSERT_GE (bytes.getSize(), 44u);
    EXPECT_EQ (juce::String (static_cast<const char*> (bytes.getData()), 4), "RIFF");
    // The RIFF size leaves out the tag and the size field itself, eight bytes together.
    EXPECT_EQ (le32 (bytes, 4), bytes.getSize() - 8);
    EXPECT_EQ (juce::String (static_cast<const char*> (bytes.getData()) + 8, 4), "WAVE");

    // Walk the chunks: fmt says IEEE float (3, or extensible with a float sub-format),
    // data holds every frame.
    bool sawFormat = false, sawData = false;
    // Starts after the 12 bytes of RIFF, size and WAVE, and goes on while a full eight-byte chunk
    // header remains.
    for (size_t at = 12; at + 8 <= bytes.getSize();)
    {
        const juce::String id (static_cast<const char*> (bytes.getData()) + at, 4);
        const auto size = le32 (bytes, at + 4);
        if (id == "fmt ")
        {
            sawFormat = true;
            const auto tag = le16 (bytes, at + 8);
            // A chunk's body starts at at + 8, and the sub-format of the extensible layout starts
            // 24 bytes into that body with the actual format code.
            EXPECT_TRUE (tag == 3 || (tag == 0xfffe && le16 (bytes, at + 8 + 24) == 3)) << tag;
            EXPECT_EQ (le16 (bytes, at + 10), 2);       // channels
            EXPECT_EQ (le32 (bytes, at + 12), 44100u);  // sample rate
            EXPECT_EQ (le16 (bytes, at + 20), 8);       // block align
            EXPECT_EQ (le16 (bytes, at + 22), 32);      // bits per sample
        }
        else if (id == "data")
        {
            sawData = true;
            // Two channels of four bytes make eight bytes per frame.
            EXPECT_EQ (size, (juce::uint32) length * 8u);
        }
        // Chunks are padded to an even length: a body of 5 bytes moves on by 8 + 5 + 1 = 14.
        at += 8 + size + (size & 1);
    }
    EXPECT_TRUE (sawFormat);
    EXPECT_TRUE (sawData);
}

TEST_F (LoopExport, AFileThatCouldNotBeWrittenIsRemoved)
{
    CoreRig rig;
    captureLoop (rig);

    // The process may write no file beyond 64 kB meanwhile; a loop of 768 kB cannot be.
    rlimit saved {};
    ::getrlimit (RLIMIT_FSIZE, &saved);
    // By default SIGXFSZ ends the process. Ignored, it lets the write fail with an error that the
    // export can handle.
    auto* previous = std::signal (SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    // Lowers just the soft limit; the hard limit stays, so the saved value can be set again
    // without privileges.
    small.rlim_cur = 64 * 1024;
    ASSERT_EQ (::setrlimit (RLIMIT_FSIZE, &small), 0);
    const auto path = exportLoop (rig.p.loopEngine, {});
    ::setrlimit (RLIMIT_FSIZE, &saved);
    std::signal (SIGXFSZ, previous);

    EXPECT_EQ (path, "");
    EXPECT_TRUE (exported().isEmpty()) << exported()[0].getFullPathName();
}

TEST_F (LoopExport, HalfSpeedRepeatsAShortLoopToABarFirst)
{
    CoreRig rig;
    rig.set (ids::freezeLength, 2.0f); // one beat: 24000 samples, a quarter of a bar
    captureLoop (rig);
    ASSERT_EQ (rig.p.loopEngine.loopLength.load(), 24000);
    Settings s;
    s.halftime = true;
    double rate = 0.0;
    const auto audio = readWav (juce::File (exportLoop (rig.p.loopEngine, s)), rate);
    // Four repeats of 24000 samples make the 96000 of one bar.
    EXPECT_EQ (audio.getNumSamples(), 4 * 24000);
    // Half speed: an octave down.
    EXPECT_NEAR (frequencyOf (audio, rate, 2000, 22000), 331.0 / 2.0, 331.0 * 0.01);
}

// An export that meets a capture may give up with an empty path, but then it must leave no file; a
// path that is returned must name a complete loop.
TEST_F (LoopExport, ExportsDuringCapturesAreWholeOrNothing)
{
    CoreRig rig;
    captureLoop (rig);
    std::atomic<bool> done { false };
    // While this thread runs, it alone drives the rig; the main thread just calls the export on
    // the engine.
    std::thread audio ([&] {
        // The audio thread keeps capturing new loops: LOOP off and on, again and again.
        const auto material = loopMaterial (48000.0, 0.5f);
        // The count bounds the thread's work even if done is set late. Even passes switch LOOP off
        // and odd ones switch it on.
        for (int i = 0; ! done && i < 400; ++i)
        {
            rig.set (ids::freezeEnabled, (float) (i & 1));
            rig.run (2048, material, 512);
        }
    });
    int files = 0;
    for (int i = 0; i < 6; ++i)
    {
        const auto path = exportLoop (rig.p.loopEngine, {});
        if (path.isEmpty())
            continue;
        double rate = 0.0;
        const auto audio = readWav (juce::File (path), rate);
        EXPECT_EQ (audio.getNumSamples(), 96000);
        ++files;
    }
    done = true;
    // Joined before the files are counted, and before the rig and the flag it refers to go out of
    // scope.
    audio.join();
    // Equality shows both that abandoned exports left nothing and that no two successful ones
    // shared a name.
    EXPECT_EQ (exported().size(), files);
}
