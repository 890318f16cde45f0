// Prints the pitch stages' figures as one table: the processor's cost per block in the
// heaviest settings and while pitches move, the global stage against a plain Rubber Band
// stretcher, memory and prepare time of one instance, latency reported and measured, and
// how the shifted sound measures. Every figure is given for our spectral backend and,
// beside it, for the Rubber Band backend as the reference.
//
//   quirn_pitch_report [--seconds S] [--no-reference] [--worst-case-only] [--memory-only]
//
// S is the length of each processor run in seconds of audio (60 unless given);
// --worst-case-only runs the heaviest processor setting alone (for a profiler);
// --memory-only prints the memory and prepare figures alone.

#include "bench/PlayingHost.h"
#include "bench/ThreadClock.h"
#include "pitch/PitchShifter.h"
#include "pitch/RubberBandBackend.h"
#include "pitch/SpectralBackend.h"
#include "processor/MorvelAudioProcessor.h"
#include "processor/Parameters.h"
#include "tests/pitch/PitchTestSignals.h"

#include <juce_events/juce_events.h>
#include <rubberband/RubberBandStretcher.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

namespace
{
using morvel::pitch::Engine;

// Several figures below are sample counts for this rate: fourBars, the click period, the
// 240-sample click window and the division by 48.0 in measureDelays. They have to change along
// with it.
constexpr double sampleRate = 48000.0;
constexpr double bpm = 120.0;
// A beat at 120 BPM lasts 0.5 s or 24000 samples, so 16 beats are 384000 samples, or 8 s.
constexpr int fourBars = 16 * 24000;

using morvel::bench::PlayingHost;

// A chord with some noise: material the shifters have to work on.
void fillMaterial (juce::AudioBuffer<float>& block, int64_t sample, juce::Random& random)
{
    for (int ch = 0; ch < 2; ++ch)
        for (int j = 0; j < block.getNumSamples(); ++j)
        {
            // Time comes from the running sample position, so the tones go on without a jump from
            // one block to the next. The channel number added to the second tone's phase makes
            // left and right differ.
            const double t = (double) (sample + j) / sampleRate;
            const double tones = std::sin (juce::MathConstants<double>::twoPi * 220.0 * t)
                                 + 0.6 * std::sin (juce::MathConstants<double>::twoPi * 277.2 * t + ch)
                                 + 0.4 * std::sin (juce::MathConstants<double>::twoPi * 329.6 * t);
            // The noise lies within 0.01 either side of zero, and the tones peak below 0.2.
            block.setSample (ch, j, (float) (0.1 * tones + 0.02 * (random.nextFloat() - 0.5f)));
        }
}

// Resident memory of the whole process, or 0 when it can't be read. Callers take the difference of
// two readings, which is why the measurements run in child processes of their own.
double residentBytes()
{
    long pages = 0, resident = 0;
    if (FILE* f = std::fopen ("/proc/self/statm", "r"))
    {
        // The second field of statm is the resident size in pages; the first is read just to get
        // past it.
        if (std::fscanf (f, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose (f);
    }
    // With 4096-byte pages, 25600 resident pages give 104857600 bytes, which the callers' division
    // by 1024 * 1024 turns into 100 MB.
    return (double) resident * (double) sysconf (_SC_PAGESIZE);
}

// Prepares one processor, or only its four pitch stages (the global one, the echo's two
// and the loop's live one), and gives the resident memory that added and the time taken.
enum class Mover
{
    unshifted,  // every pitch at 0: the same processor without pitch work
    none,
    automation, // a new value every block
    sweep,      // knobs turned smoothly back and forth
    lfo         // the loop pitch on an LFO
};

// Text for the table's row labels. Mover::none leaves the switch and gets "held".
const char* nameOf (Mover m)
{
    switch (m)
    {
        case Mover::automation: return "automation every block";
        case Mover::sweep: return "knob sweep";
        case Mover::lfo: return "LFO on the loop pitch";
        case Mover::unshifted: return "pitches at 0";
        case Mover::none: break;
    }
    return "held";
}

struct BlockFigures
{
    // The factor is seconds of audio per second of CPU, so higher is better. Both percentages are
    // relative to the duration of one block, where 100 means that the block took as long to
    // compute as it lasts.
    double realtimeFactor = 0.0, worstPercent = 0.0, p999Percent = 0.0;
};

// The whole processor with every engine in at mix 1, the global pitch, the echo's PITCH
// mode at +5TH&OCT (both echo shifters), a 4-bar loop captured and played at +7 through
// the engines and three LFOs linked; the processor's CPU time is taken for every block.
BlockFigures runProcessor (Engine engine, int blockSize, Mover mover, double seconds, double* residentAtEnd = nullptr)
{
    // The backend is chosen through a global default, which is set around the construction of the
    // processor and then put back to spectral, so that later shifters don't inherit this run's
    // choice.
    morvel::pitch::setDefaultEngine (engine);
    MorvelAudioProcessor processor;
    morvel::pitch::setDefaultEngine (Engine::spectral);
    PlayingHost host;
    host.bpm = bpm;
    processor.setPlayHead (&host);
    processor.prepareToPlay (sampleRate, blockSize);
    // Takes values in the parameter's own units and converts them to the 0..1 range that
    // setValueNotifyingHost expects. The id must belong to an existing parameter, as the pointer
    // is used unchecked.
    const auto set = [&] (const char* id, float plain) {
        auto* p = processor.parameters.getParameter (id);
        p->setValueNotifyingHost (p->convertTo0to1 (plain));
    };
    namespace ids = morvel::ids;
    for (const char* id : { ids::grainBypass, ids::echoBypass, ids::spaceBypass, ids::vinylBypass, ids::reverseBypass,
                            ids::driveBypass })
        set (id, 0.0f);
    for (const char* id : { ids::grainMix, ids::echoMix, ids::spaceMix, ids::vinylMix, ids::reverseMix, ids::driveMix })
        set (id, 1.0f);
    // The unshifted run keeps the same engines, loop and LFOs and changes the pitch settings
    // alone, so its distance from the other runs is the cost of the pitch work.
    const bool shifting = mover != Mover::unshifted;
    set (ids::fxPitch, shifting ? 7.0f : 0.0f);
    set (ids::echoMutation, shifting ? 1.0f : 0.0f);
    set (ids::echoPitchInterval, 5.0f);
    // Index 6 is the 4-bar length, matching the fourBars of material played before the loop is
    // switched on.
    set (ids::freezeLength, 6.0f);
    set (ids::freezePitch, shifting ? 7.0f : 0.0f);
    set (ids::freezeFxSend, 1.0f);
    set (ids::loopPlaying, 1.0f);
    for (const char* id : { ids::lfo1Depth, ids::lfo2Depth, ids::lfo3Depth })
        set (id, 0.5f);
    // LFO indices start at 0, so index 0 belongs with lfo1Depth.
    processor.setLfoTarget (0, 0, "SIZE");
    processor.setLfoTarget (1, 2, "DECAY");
    processor.setLfoTarget (2, 5, "DRIVE");

    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    // A fixed seed gives both backends the same noise, which keeps the two columns comparable.
    juce::Random random (3);
    int64_t sample = 0;
    // Plays one block and returns the CPU seconds of processBlock alone; making the material and
    // moving the host are left out. The position is derived from the sample count instead of being
    // summed up, so it can't drift: sample 24000 is exactly beat 1.
    const auto step = [&] {
        fillMaterial (buffer, sample, random);
        host.ppq = (double) sample * bpm / 60.0 / sampleRate;
        const double started = morvel::bench::threadSeconds();
        processor.processBlock (buffer, midi);
        const double took = morvel::bench::threadSeconds() - started;
        sample += blockSize;
        return took;
    };
    // The loop needs four bars of sound behind it before it is armed. At 512 samples that takes
    // 750 blocks; at 4096 it takes 94, running slightly past the bar line.
    while (sample < fourBars)
        step();
    set (ids::freezeEnabled, 1.0f);
    // The capture happens while blocks are processed, so the host has to keep playing until the
    // loop reports itself frozen.
    while (! processor.loopEngine.frozen)
        step();
    // About one second of audio, whatever the block size: 93 blocks of 512 or 1500 of 32.
    for (int i = 0; i < (int) (sampleRate / blockSize); ++i)
        step();
    // The pitched copy is rendered while this thread sleeps, so the wait is in wall time. One 30 s
    // deadline covers both loops below, and once it has passed the run goes on with whatever state
    // was reached. At pitch 0 both waits are skipped.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (30);
    while (shifting && ! processor.loopEngine.cachePublished.load() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for (std::chrono::milliseconds (10));
    // The blend to the cached copy moves on during processing, so this wait has to step instead of
    // sleep.
    while (shifting && processor.loopEngine.cacheBlend < 1.0f && std::chrono::steady_clock::now() < deadline)
        step();
    // The LFO is moved from its first target to the loop pitch after the setup, so the capture and
    // the wait for the copy run with a held pitch in this mode too.
    if (mover == Mover::lfo)
    {
        processor.clearLfoTarget (0);
        processor.addLfoRoute (ids::freezePitch, 0);
        set (ids::lfo1Depth, 1.0f);
    }

    // 60 s give 5625 blocks of 512, 90000 of 32 or 703 of 4096. At least one block is needed for
    // the statistics below; main's minimum of 1 s still gives 11 blocks of 4096.
    const int blocks = (int) (seconds * sampleRate / blockSize);
    std::vector<double> times ((size_t) blocks);
    juce::Random moves (9);
    for (int b = 0; b < blocks; ++b)
    {
        const double t = (double) sample / sampleRate;
        if (mover == Mover::automation)
        {
            // Random pitches from -12 up to +12 semitones, with a new value per block. Smaller
            // blocks therefore mean more changes per second: 1500 at 32 samples, about 94 at 512.
            set (ids::fxPitch, moves.nextFloat() * 24.0f - 12.0f);
            set (ids::freezePitch, moves.nextFloat() * 24.0f - 12.0f);
            set (ids::echoPitchInterval, (float) moves.nextInt (6));
            set (ids::echoMutation, (float) moves.nextInt (2));
        }
        else if (mover == Mover::sweep)
        {
            // The sweeps follow the time in the audio, so they run at the same speed for every
            // block size. Their periods of 4 s and 3 s differ, so the two pitches meet in changing
            // combinations that repeat after 12 s.
            set (ids::fxPitch, (float) (12.0 * std::sin (juce::MathConstants<double>::twoPi * t / 4.0)));
            set (ids::freezePitch, (float) (12.0 * std::sin (juce::MathConstants<double>::twoPi * t / 3.0)));
            // The interval moves to the next of its six choices every half second, and the echo
            // mode flips every 2 s.
            set (ids::echoPitchInterval, (float) ((int) (t / 0.5) % 6));
            set (ids::echoMutation, (float) ((int) (t / 2.0) % 2));
        }
        // The parameter changes above are made before the step, so the time spent in the set calls
        // isn't part of the block's figure.
        times[(size_t) b] = step();
    }
    // host is declared after processor and so is destroyed first; without this the processor would
    // be left holding a pointer to a dead play head.
    processor.setPlayHead (nullptr);
    // Read here because the processor, its loop and its caches are still alive; after the return
    // they would be gone.
    if (residentAtEnd != nullptr)
        *residentAtEnd = residentBytes();

    BlockFigures f;
    double total = 0.0;
    for (double v : times)
        total += v;
    const double blockSeconds = blockSize / sampleRate;
    // Example: 5625 blocks of 512 are 60 s of audio, and 3 s of CPU for them give a factor of 20.
    f.realtimeFactor = total > 0.0 ? blocks * blockSeconds / total : 0.0;
    std::sort (times.begin(), times.end());
    f.worstPercent = 100.0 * times.back() / blockSeconds;
    // The times are sorted upwards. For 5625 blocks the index is floor (5619.375) = 5619, the
    // sixth slowest. For 703 blocks it is 702, the last one, so in short runs this figure equals
    // the slowest block.
    f.p999Percent = 100.0 * times[(size_t) std::min<double> (blocks - 1, std::floor (0.999 * blocks))] / blockSeconds;
    return f;
}

// CPU seconds per second of stereo audio: the global stage at +7 on our backend, and a
// plain Rubber Band R3 short-window stretcher at the same ratio, on the same blocks in turns.
struct StageCost
{
    // ours and today are the same PitchShifter class on the spectral and the Rubber Band backend.
    // plainShort is the bare stretcher without that class around it.
    double ours = 0.0, plainShort = 0.0, today = 0.0;
};

StageCost measureStageCost (double seconds)
{
    constexpr int block = 512;
    PitchShifter ours (morvel::pitch::makeSpectralBackend());
    PitchShifter today (morvel::pitch::makeRubberBandBackend());
    ours.prepare (sampleRate, block, false, false);
    today.prepare (sampleRate, block, false, false);
    using Stretcher = RubberBand::RubberBandStretcher;
    // Time ratio 1 with a pitch scale of 2^(7/12), about 1.498, shifts the pitch and keeps the
    // duration. OptionThreadingNever keeps the work on the calling thread, where threadSeconds can
    // count it.
    Stretcher plain ((size_t) sampleRate, 2,
                     Stretcher::OptionProcessRealTime | Stretcher::OptionEngineFiner | Stretcher::OptionWindowShort
                         | Stretcher::OptionThreadingNever,
                     1.0, std::pow (2.0, 7.0 / 12.0));
    plain.setMaxProcessSize (block);
    juce::AudioBuffer<float> a (2, block), b (2, block), c (2, block), scratch (2, 8192);
    juce::Random random (5);
    StageCost cost;
    const int blocks = (int) (seconds * sampleRate / block);
    // The first 200 blocks, about 2.1 s, are processed but not added up, so start-up costs stay
    // out of the averages.
    for (int i = 0; i < blocks + 200; ++i)
    {
        for (int ch = 0; ch < 2; ++ch)
            for (int j = 0; j < block; ++j)
                a.setSample (ch, j, (random.nextFloat() - 0.5f) * 0.5f);
        // The shifters overwrite their buffers, so the copies have to be made before the first one
        // runs.
        b.makeCopyOf (a, true);
        c.makeCopyOf (a, true);
        const double t0 = morvel::bench::threadSeconds();
        ours.process (a, 7.0f);
        const double t1 = morvel::bench::threadSeconds();
        plain.process (c.getArrayOfReadPointers(), block, false);
        // Draining the output is part of the stretcher's cost and happens before t2 is read. A
        // single retrieve is capped at 8192 frames, the size of scratch, and the loop goes on
        // until nothing is available.
        for (int av = plain.available(); av > 0; av = plain.available())
            plain.retrieve (scratch.getArrayOfWritePointers(), (size_t) std::min (av, 8192));
        const double t2 = morvel::bench::threadSeconds();
        today.process (b, 7.0f);
        const double t3 = morvel::bench::threadSeconds();
        if (i >= 200)
        {
            cost.ours += t1 - t0;
            cost.plainShort += t2 - t1;
            cost.today += t3 - t2;
        }
    }
    // Just the counted blocks: 20 s give 1875 blocks, which are 960000 samples.
    const double audio = blocks * block / sampleRate;
    cost.ours /= audio;
    cost.plainShort /= audio;
    cost.today /= audio;
    return cost;
}

// Resident memory added by one processor prepared at 48 kHz, and its prepareToPlay time,
// measured in a child process so that nothing else in this program counts.
struct InstanceFigures
{
    // -1 marks a measurement that failed.
    double megabytes = -1.0, prepareMs = -1.0;
};

// Resident memory added by one processor after the heaviest setting has played for
// `seconds` (history rings filled, a loop captured and its pitched copy rendered), in a
// child process.
double measureInUse (Engine engine, double seconds)
{
    // Carries the one result from the child to the parent, since after fork the two no longer
    // share their memory.
    int channel[2];
    if (pipe (channel) != 0)
        return -1.0;
    const pid_t child = fork();
    if (child == 0)
    {
        close (channel[0]);
        const double before = residentBytes();
        double after = before;
        // Takes the second reading through its last argument, while the processor still exists.
        // The block figures are not used here.
        runProcessor (engine, 512, Mover::none, seconds, &after);
        const double megabytes = (after - before) / (1024.0 * 1024.0);
        const auto written = write (channel[1], &megabytes, sizeof (megabytes));
        // _exit leaves without running destructors or exit handlers and without flushing stdio, so
        // output the parent had buffered can't be printed a second time by the child.
        _exit (written == (ssize_t) sizeof (megabytes) ? 0 : 1);
    }
    // The parent must give up its copy of the write end. Otherwise the read below would wait
    // forever if the child ended without writing, because the pipe would still count as open.
    close (channel[1]);
    double megabytes = -1.0;
    // A child that died early, or a fork that failed, leaves nothing to read, and the result is
    // -1.
    if (read (channel[0], &megabytes, sizeof (megabytes)) != (ssize_t) sizeof (megabytes))
        megabytes = -1.0;
    close (channel[0]);
    int status = 0;
    // Collects the ended child so that it doesn't stay behind as a zombie. The exit status itself
    // is not looked at.
    waitpid (child, &status, 0);
    return megabytes;
}

// Forks like measureInUse and sends back two numbers, the memory and the time. stagesOnly prepares
// bare pitch shifters in place of the processor, and second prepares another processor beforehand
// so that the costs shared by a process are already paid.
InstanceFigures measureInstance (Engine engine, bool stagesOnly = false, bool second = false)
{
    int channel[2];
    if (pipe (channel) != 0)
        return {};
    const pid_t child = fork();
    if (child == 0)
    {
        close (channel[0]);
        // No need to restore the default here: the child exits and the parent's copy is untouched.
        morvel::pitch::setDefaultEngine (engine);
        // A second instance finds the code, the FFT plans and the shared tables in place.
        std::unique_ptr<MorvelAudioProcessor> first;
        if (second)
        {
            first = std::make_unique<MorvelAudioProcessor>();
            first->prepareToPlay (sampleRate, 512);
        }
        // Read after the first instance has been prepared, so that one is not counted.
        const double before = residentBytes();
        std::unique_ptr<MorvelAudioProcessor> processor;
        std::array<PitchShifter, 4> stages;
        // Built after the memory reading but before the clock starts: the megabytes include the
        // construction, while the milliseconds cover prepareToPlay alone.
        if (! stagesOnly)
            processor = std::make_unique<MorvelAudioProcessor>();
        const auto started = std::chrono::steady_clock::now();
        if (stagesOnly)
        {
            // The settings of the global stage, the echo's two and the loop's, in this order;
            // PitchBench.cpp uses the same three combinations under those names.
            stages[0].prepare (sampleRate, 512, false, false);
            stages[1].prepare (sampleRate, 512, false, true);
            stages[2].prepare (sampleRate, 512, false, true);
            stages[3].prepare (sampleRate, 512, true, false);
        }
        else
            processor->prepareToPlay (sampleRate, 512);
        // The time is taken before memory is read again, so reading statm doesn't add to it.
        const double ms = std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - started).count();
        const double figures[2] = { (residentBytes() - before) / (1024.0 * 1024.0), ms };
        const auto written = write (channel[1], figures, sizeof (figures));
        _exit (written == (ssize_t) sizeof (figures) ? 0 : 1);
    }
    close (channel[1]);
    double figures[2] = { -1.0, -1.0 };
    const auto got = read (channel[0], figures, sizeof (figures));
    close (channel[0]);
    int status = 0;
    waitpid (child, &status, 0);
    if (got != (ssize_t) sizeof (figures))
        return {};
    return { figures[0], figures[1] };
}

// Sends a mono signal through both channels block by block and returns the left output, as long as
// the input. The latency is not removed, so callers add it to the positions they look at. The
// shifter is not reset here, which lets measureDelays run two pitches in a row.
std::vector<float> runStage (PitchShifter& shifter, const std::vector<float>& x, float semitones, int block = 512)
{
    std::vector<float> y (x.size());
    juce::AudioBuffer<float> b (2, block);
    for (size_t pos = 0; pos < x.size(); pos += (size_t) block)
    {
        // The last block may be shorter: 96000 samples are 187 blocks of 512 and one of 256.
        const int n = (int) std::min<size_t> ((size_t) block, x.size() - pos);
        for (int ch = 0; ch < 2; ++ch)
            std::copy (x.begin() + (long) pos, x.begin() + (long) pos + n, b.getWritePointer (ch));
        // Refers to b's memory without copying and shows just n samples of it, so the result of
        // the in-place processing can be read from b.
        juce::AudioBuffer<float> view (b.getArrayOfWritePointers(), 2, n);
        shifter.process (view, semitones);
        std::copy (b.getReadPointer (0), b.getReadPointer (0) + n, y.begin() + (long) pos);
    }
    return y;
}

std::unique_ptr<morvel::pitch::Backend> backendFor (Engine e)
{
    return e == Engine::spectral ? morvel::pitch::makeSpectralBackend() : morvel::pitch::makeRubberBandBackend();
}

// Largest distance in ms between the delay measured on a click train and the reported
// latency, over every whole semitone of -12..+12: fresh, and after retuning from the far end.
struct DelayFigures
{
    int reported = 0;
    double worstFreshMs = 0.0, worstRetunedMs = 0.0;
};

// Runs the click train through one shifter at a time and compares where the clicks come out with
// where the reported latency puts them. The largest offsets over the tested pitches are kept,
// whichever direction they point in.
DelayFigures measureDelays (Engine engine)
{
    DelayFigures d;
    PitchShifter shifter (backendFor (engine));
    shifter.prepare (sampleRate, 512, false, false);
    d.reported = shifter.latencySamples;
    // One click every 4800 samples, or 100 ms, starting at sample 1000.
    const int period = 4800, first = 1000;
    const auto clicks = morvel::test::clickTrain (48000 * 2, period, first);
    for (int semitones = -12; semitones <= 12; ++semitones)
    {
        if (semitones == 0)
            continue;
        shifter.reset();
        const auto fresh = runStage (shifter, clicks, (float) semitones);
        const auto a = morvel::test::measureClicks (fresh, period, first, d.reported, 240, d.reported + period);
        // 48 samples are one millisecond at this rate, so a mean offset of 24 samples counts as
        // 0.5 ms.
        d.worstFreshMs = std::max (d.worstFreshMs, std::abs (a.meanOffset) / 48.0);

        shifter.reset();
        // Upward shifts come from -12 and downward ones from +12, so the jump is between 13 and 24
        // semitones.
        const float from = semitones > 0 ? -12.0f : 12.0f;
        // The output is dropped; the run is there to leave the shifter working at the other pitch.
        // There must be no reset between this call and the next, or the second run would be a
        // fresh one.
        runStage (shifter, clicks, from);
        const auto retuned = runStage (shifter, clicks, (float) semitones);
        const auto b = morvel::test::measureClicks (retuned, period, first, d.reported, 240, d.reported + period);
        d.worstRetunedMs = std::max (d.worstRetunedMs, std::abs (b.meanOffset) / 48.0);
    }
    return d;
}

// Worst pitch error and strongest spurious component for sines of 100 Hz to 5 kHz shifted
// by every whole semitone of -12..+12, and the smallest share of a click's energy within
// 5 ms of where it is due, shifted by +7 and by -12.
struct SoundFigures
{
    // -300 dB lies far below real readings, so the first measured level replaces it. The click
    // shares are assigned once each.
    double worstCents = 0.0, worstSpuriousDb = -300.0, clickShareUp = 0.0, clickShareDown = 0.0;
};

SoundFigures measureSound (Engine engine)
{
    SoundFigures s;
    PitchShifter shifter (backendFor (engine));
    shifter.prepare (sampleRate, 512, false, false);
    const int latency = shifter.latencySamples;
    for (double hz : { 100.0, 250.0, 1000.0, 2500.0, 5000.0 })
    {
        // Two seconds plus 32768 samples make 128768. The spectrum below needs 65536 samples after
        // the latency and 9600 more, so this length is enough for latencies up to 53632 samples.
        const auto x = morvel::test::sine (hz, sampleRate, 48000 * 2 + 65536 / 2);
        for (int semitones = -12; semitones <= 12; ++semitones)
        {
            if (semitones == 0)
                continue;
            shifter.reset();
            const auto y = runStage (shifter, x, (float) semitones);
            // For example, 1000 Hz at +7 semitones should come out at about 1498.3 Hz.
            const double expected = hz * std::pow (2.0, semitones / 12.0);
            // Skips the delay and another 200 ms, so that the onset of the sine doesn't count as
            // an error.
            const int from = latency + 9600;
            const double f = morvel::test::measureFrequency (y, from, (int) y.size(), sampleRate);
            s.worstCents = std::max (s.worstCents, std::abs (morvel::test::centsBetween (f, expected)));
            // Levels are negative, and the one closest to zero is the worst, hence the maximum.
            s.worstSpuriousDb = std::max (s.worstSpuriousDb, morvel::test::spuriousLevelDb (y, from, 65536, expected, sampleRate));
        }
    }
    const int period = 4800, first = 1000;
    const auto clicks = morvel::test::clickTrain (48000 * 2, period, first);
    for (float semitones : { 7.0f, -12.0f })
    {
        shifter.reset();
        const auto y = runStage (shifter, clicks, semitones);
        // 240 samples are the 5 ms around the expected position.
        const auto c = morvel::test::measureClicks (y, period, first, latency, 240, latency + period);
        (semitones > 0 ? s.clickShareUp : s.clickShareDown) = c.worstShare;
    }
    return s;
}

// The widths, plus a space on either side, must agree with the dashes that main prints under the
// heading: 64, 24, 24 and 18. Longer text is not cut and pushes its row out of line.
void row (const char* what, const std::string& ours, const std::string& reference, const char* goal)
{
    std::printf ("| %-62s | %22s | %22s | %-16s |\n", what, ours.c_str(), reference.c_str(), goal);
}

std::string num (double v, const char* format = "%.2f")
{
    char text[64];
    std::snprintf (text, sizeof (text), format, v);
    return text;
}
} // namespace

// Reads the options, takes the memory figures in child processes, then sets up JUCE and runs the
// remaining measurements in this process, printing rows as they are ready. The order matters,
// because a child starts as a copy of this process and would inherit whatever had been loaded or
// initialised before the fork.
int main (int argc, char** argv)
{
    double seconds = 60.0;
    bool reference = true, worstOnly = false, memoryOnly = false;
    for (int i = 1; i < argc; ++i)
    {
        // Values below 1, and text that atof reads as 0, become 1 second. --seconds as the last
        // argument has no value to take, so it ends up at the usage message.
        if (std::strcmp (argv[i], "--seconds") == 0 && i + 1 < argc)
            seconds = std::max (1.0, std::atof (argv[++i]));
        else if (std::strcmp (argv[i], "--no-reference") == 0)
            reference = false;
        else if (std::strcmp (argv[i], "--worst-case-only") == 0)
            worstOnly = true;
        else if (std::strcmp (argv[i], "--memory-only") == 0)
            memoryOnly = true;
        else
        {
            std::fprintf (stderr, "usage: %s [--seconds S] [--no-reference] [--worst-case-only] [--memory-only]\n", argv[0]);
            return 2;
        }
    }

    // Comes before everything else, so a profiler sees just this run; --no-reference and
    // --memory-only have no effect on it.
    if (worstOnly)
    {
        const juce::ScopedJuceInitialiser_GUI juce;
        const auto f = runProcessor (Engine::spectral, 512, Mover::none, seconds);
        std::printf ("worst case, 512: %.1fx real time, slowest block %.1f %%, 99.9th percentile %.1f %%\n",
                     f.realtimeFactor, f.worstPercent, f.p999Percent);
        return 0;
    }

    // Instances are measured in child processes first, before this one has touched JUCE.
    const auto instance = measureInstance (Engine::spectral);
    // With the reference off these stay at their defaults, and refOr below prints a dash in their
    // place.
    const auto instanceReference = reference ? measureInstance (Engine::rubberBand) : InstanceFigures {};
    const auto secondInstance = measureInstance (Engine::spectral, false, true);
    const auto secondReference = reference ? measureInstance (Engine::rubberBand, false, true) : InstanceFigures {};
    const auto stages = measureInstance (Engine::spectral, true);
    // Capped at 30 s of audio, so a long --seconds doesn't stretch the memory runs.
    const double inUse = measureInUse (Engine::spectral, std::min (seconds, 30.0));
    const double inUseReference = reference ? measureInUse (Engine::rubberBand, std::min (seconds, 30.0)) : -1.0;
    const auto stagesReference = reference ? measureInstance (Engine::rubberBand, true) : InstanceFigures {};

    // Created after the last fork and kept until main returns, since the processors below run
    // inside its lifetime.
    juce::ScopedJuceInitialiser_GUI juce;
    const std::string none = "-";
    // Takes a callable so that the reference text is built just when there is a reference to show.
    const auto refOr = [&] (auto&& make) { return reference ? make() : none; };

    // The first field of loadavg is the average over the last minute. If it can't be read the
    // figure is 0.
    const auto load = [] {
        double one = 0.0;
        if (FILE* f = std::fopen ("/proc/loadavg", "r"))
        {
            if (std::fscanf (f, "%lf", &one) != 1)
                one = 0.0;
            std::fclose (f);
        }
        return one;
    };
    std::printf ("Pitch stages at 48 kHz, stereo. Processor runs: %.0f s of audio each. Machine load at the start: %.1f"
                 " on %ld cores (CPU times grow with it).\n\n",
                 seconds, load(), sysconf (_SC_NPROCESSORS_ONLN));
    row ("figure", "spectral", "Rubber Band", "goal");
    std::printf ("|%s|%s|%s|%s|\n", std::string (64, '-').c_str(), std::string (24, '-').c_str(),
                 std::string (24, '-').c_str(), std::string (18, '-').c_str());

    if (! memoryOnly)
    {
        const auto ours = runProcessor (Engine::spectral, 512, Mover::none, seconds);
        const auto theirs = reference ? runProcessor (Engine::rubberBand, 512, Mover::none, seconds) : BlockFigures {};
        row ("worst case, 512: real-time factor", num (ours.realtimeFactor, "%.1fx"),
             refOr ([&] { return num (theirs.realtimeFactor, "%.1fx"); }), ">= 10x");
        row ("worst case, 512: slowest block, % of its duration", num (ours.worstPercent, "%.1f %%"),
             refOr ([&] { return num (theirs.worstPercent, "%.1f %%"); }), "<= 35 %");
        row ("worst case, 512: 99.9th percentile block", num (ours.p999Percent, "%.1f %%"),
             refOr ([&] { return num (theirs.p999Percent, "%.1f %%"); }), "");
    }
    for (int block : { 32, 512, 4096 })
    {
        if (memoryOnly)
            break;
        // The baseline for the moving-pitch rows below, measured on the spectral backend alone.
        const auto base = runProcessor (Engine::spectral, block, Mover::unshifted, seconds);
        const std::string what = "same, all pitches at 0, " + std::to_string (block) + ": real-time factor, slowest";
        row (what.c_str(), num (base.realtimeFactor, "%.1fx") + ", " + num (base.worstPercent, "%.0f %%"), none, "(no pitch work)");
    }
    for (Mover mover : { Mover::automation, Mover::sweep, Mover::lfo })
        for (int block : { 32, 512, 4096 })
        {
            if (memoryOnly)
                break;
            const auto ours = runProcessor (Engine::spectral, block, mover, seconds);
            // The reference runs at one block size here, which saves two long runs per kind of
            // movement.
            const bool withReference = reference && block == 512;
            const auto theirs = withReference ? runProcessor (Engine::rubberBand, block, mover, seconds) : BlockFigures {};
            const auto figures = [] (const BlockFigures& f) {
                // Reads as, for example, "12.3 / 9.8 % @25x": slowest block, 99.9th percentile,
                // real-time factor.
                return num (f.worstPercent, "%.1f") + " / " + num (f.p999Percent, "%.1f %%") + " @" + num (f.realtimeFactor, "%.0fx");
            };
            const std::string what = std::string ("moving (") + nameOf (mover) + "), " + std::to_string (block)
                                     + ": slowest / p99.9 @ rt";
            row (what.c_str(), figures (ours), withReference ? figures (theirs) : none, "slowest <= 35 %");
        }

    if (! memoryOnly)
    {
        const auto cost = measureStageCost (std::min (seconds, 20.0));
        row ("global stage +7: CPU s per s of audio", num (cost.ours, "%.4f"), num (cost.today, "%.4f"), "");
        // Both columns show the same number, as the bare stretcher doesn't depend on the backend.
        // It is the divisor of the row below.
        row ("plain R3 short-window stretcher +7: CPU s per s", num (cost.plainShort, "%.4f"), num (cost.plainShort, "%.4f"), "");
        row ("global stage over plain R3 short-window stretcher", num (cost.ours / cost.plainShort, "%.3fx"),
             num (cost.today / cost.plainShort, "%.3fx"), "<= 1.0x");
    }
    row ("resident memory of one prepared instance", num (instance.megabytes, "%.1f MB"),
         refOr ([&] { return num (instanceReference.megabytes, "%.1f MB"); }), "<= 24 MB");
    row ("  a second instance in the same process", num (secondInstance.megabytes, "%.1f MB"),
         refOr ([&] { return num (secondReference.megabytes, "%.1f MB"); }), "");
    row ("  the same after up to 30 s of the worst case (loop captured)", num (inUse, "%.1f MB"),
         refOr ([&] { return num (inUseReference, "%.1f MB"); }), "");
    row ("  of which the four pitch stages", num (stages.megabytes, "%.1f MB"),
         refOr ([&] { return num (stagesReference.megabytes, "%.1f MB"); }), "");
    row ("prepareToPlay", num (instance.prepareMs, "%.1f ms"), refOr ([&] { return num (instanceReference.prepareMs, "%.1f ms"); }),
         "<= 100 ms");
    row ("  of which preparing the four pitch stages", num (stages.prepareMs, "%.1f ms"),
         refOr ([&] { return num (stagesReference.prepareMs, "%.1f ms"); }), "");
    // The memory and prepare rows are finished here; the delay and sound measurements below are
    // skipped, along with the closing load figure.
    if (memoryOnly)
        return 0;
    {
        // Delay and sound are measured on bare shifters with the global stage's settings, without
        // a processor around them.
        const auto ours = measureDelays (Engine::spectral);
        const auto theirs = reference ? measureDelays (Engine::rubberBand) : DelayFigures {};
        row ("reported pitch latency (global stage), samples", num (ours.reported, "%.0f"),
             refOr ([&] { return num (theirs.reported, "%.0f"); }), "<= 5760");
        row ("real delay off the reported one, worst of -12..+12", num (ours.worstFreshMs, "%.3f ms"),
             refOr ([&] { return num (theirs.worstFreshMs, "%.3f ms"); }), "<= 1 ms");
        row ("  the same after retuning from the far end", num (ours.worstRetunedMs, "%.3f ms"),
             refOr ([&] { return num (theirs.worstRetunedMs, "%.3f ms"); }), "<= 1 ms");
    }
    {
        const auto ours = measureSound (Engine::spectral);
        const auto theirs = reference ? measureSound (Engine::rubberBand) : SoundFigures {};
        row ("sines 100 Hz..5 kHz x -12..+12: worst pitch error", num (ours.worstCents, "%.3f cents"),
             refOr ([&] { return num (theirs.worstCents, "%.3f cents"); }), "<= 2 cents");
        row ("  strongest spurious component", num (ours.worstSpuriousDb, "%.1f dB"),
             refOr ([&] { return num (theirs.worstSpuriousDb, "%.1f dB"); }), "<= -50 dB");
        row ("click train +7: least energy share within 5 ms", num (ours.clickShareUp, "%.3f"),
             refOr ([&] { return num (theirs.clickShareUp, "%.3f"); }), "");
        row ("click train -12: least energy share within 5 ms", num (ours.clickShareDown, "%.3f"),
             refOr ([&] { return num (theirs.clickShareDown, "%.3f"); }), "");
    }
    // Comparing this with the load at the start shows whether the machine became busier while the
    // CPU times were taken.
    std::printf ("\nMachine load at the end: %.1f\n", load());
    return 0;
}
