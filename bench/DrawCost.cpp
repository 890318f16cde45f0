// quirn_draw_cost: what the editor's drawing costs the message thread, in a real window on
// the display (run it under tools/with-display.sh with QUIRN_WM=evilwm, or on a desktop).
//
// Each scenario opens a fresh processor and editor in a window, lets it settle, then runs
// the message loop as a host does and reads the message thread's CPU time over the wall
// time: the painting, JUCE's own image transfer to the window and every timer included.
// An audio thread plays the processor at the block rate under a playing transport
// meanwhile. The floor is a bare component of the editor's size that repaints itself whole
// at 30 Hz from one cached image; every figure is also given as a ratio to the floor of
// the same size.
//
//   quirn_draw_cost [--seconds S] [--settle S] [--scale 1|1.5|both] [scenario...]
#include "editor/MorvelAudioProcessorEditor.h"
#include "processor/LfoSlots.h"
#include "processor/MorvelAudioProcessor.h"
#include "processor/Parameters.h"
#include "storage/UpdateChecker.h"
#include "tour/TourState.h"

#include "bench/PlayingHost.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <memory>
#include <pthread.h>
#include <sys/resource.h>
#include <thread>
#include <vector>

namespace juce
{
// The platform's message dispatch step (juce_events); modal loops are off in the shared code.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace
{
namespace ids = morvel::ids;

constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
constexpr int beat = 24000; // 120 BPM

double threadSeconds (clockid_t clock)
{
    timespec t {};
    clock_gettime (clock, &t);
    return (double) t.tv_sec + (double) t.tv_nsec * 1e-9;
}

double processSeconds()
{
    rusage u {};
    getrusage (RUSAGE_SELF, &u);
    return (double) u.ru_utime.tv_sec + (double) u.ru_utime.tv_usec * 1e-6 + (double) u.ru_stime.tv_sec
           + (double) u.ru_stime.tv_usec * 1e-6;
}

// A decaying two-tone burst on every beat, loudest on the bar's first: the same every bar.
float barSignal (int64_t i, int ch)
{
    static constexpr float levels[4] = { 1.0f, 0.6f, 0.3f, 0.8f };
    const auto inBar = (int) (i % (4 * beat));
    const double t = (double) (inBar % beat) / sampleRate;
    const double tone = std::sin (juce::MathConstants<double>::twoPi * (220.0 + 110.0 * ch) * (double) i / sampleRate)
                        + 0.4 * std::sin (juce::MathConstants<double>::twoPi * 660.0 * (double) i / sampleRate);
    return (float) (0.4 * levels[inBar / beat] * std::exp (-t * 5.0) * tone);
}

// Plays the processor block by block under a playing 120 BPM transport: as fast as it goes
// (playFor), or at the block rate on a thread of its own (start/stop), as a host's audio
// thread does.
class AudioFeeder
{
public:
    explicit AudioFeeder (MorvelAudioProcessor& p) : processor (p), buffer (2, blockSize)
    {
        processor.setPlayHead (&head);
        processor.prepareToPlay (sampleRate, blockSize);
    }

    ~AudioFeeder()
    {
        stop();
        processor.setPlayHead (nullptr);
    }

    void playFor (double seconds)
    {
        for (int64_t n = 0; n < (int64_t) (seconds * sampleRate); n += blockSize)
            playBlock();
    }

    void start()
    {
        running = true;
        thread = std::thread ([this] {
            pthread_getcpuclockid (pthread_self(), &clock);
            cpuAtStart = threadSeconds (clock);
            clockReady = true;
            auto next = std::chrono::steady_clock::now();
            const auto period = std::chrono::duration<double> (blockSize / sampleRate);
            while (running)
            {
                playBlock();
                next += std::chrono::duration_cast<std::chrono::steady_clock::duration> (period);
                std::this_thread::sleep_until (next);
            }
            cpuSeconds = threadSeconds (clock) - cpuAtStart;
        });
        while (! clockReady)
            std::this_thread::yield();
    }

    void stop()
    {
        running = false;
        if (thread.joinable())
            thread.join();
    }

    // CPU seconds the audio thread has used since start.
    double cpuSoFar() const { return thread.joinable() ? threadSeconds (clock) - cpuAtStart : cpuSeconds; }

    bool signal = false;

private:
    void playBlock()
    {
        head.ppq = (double) elapsed / beat;
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < blockSize; ++i)
                buffer.setSample (ch, i, signal ? barSignal (elapsed + i, ch) : 0.0f);
        processor.processBlock (buffer, midi);
        elapsed += blockSize;
    }

    MorvelAudioProcessor& processor;
    morvel::bench::PlayingHost head;
    juce::AudioBuffer<float> buffer;
    juce::MidiBuffer midi;
    int64_t elapsed = 0;
    std::thread thread;
    std::atomic<bool> running { false }, clockReady { false };
    clockid_t clock {};
    double cpuAtStart = 0.0, cpuSeconds = 0.0;
};

// The floor: a bare component that repaints itself whole at 30 Hz from one cached image.
class FloorComponent : public juce::Component, private juce::Timer
{
public:
    FloorComponent (int w, int h) : image (juce::Image::RGB, w, h, true)
    {
        juce::Graphics g (image);
        g.setGradientFill (juce::ColourGradient (juce::Colours::darkgrey, 0, 0, juce::Colours::black, (float) w, (float) h, false));
        g.fillAll();
        setSize (w, h);
        setOpaque (true);
        startTimerHz (30);
    }

    void paint (juce::Graphics& g) override { g.drawImageAt (image, 0, 0); }

private:
    void timerCallback() override { repaint(); }
    juce::Image image;
};

void setPlain (MorvelAudioProcessor& p, const char* id, float plainValue)
{
    if (auto* param = p.parameters.getParameter (id))
        param->setValueNotifyingHost (param->convertTo0to1 (plainValue));
}

void runMessageLoop (double seconds)
{
    const auto end = juce::Time::getMillisecondCounterHiRes() + seconds * 1000.0;
    // Wakes the loop at the end even when nothing else is queued.
    struct Alarm : juce::Timer
    {
        void timerCallback() override {}
    } alarm;
    alarm.startTimer (juce::jmax (1, (int) (seconds * 1000.0)));
    while (juce::Time::getMillisecondCounterHiRes() < end)
        juce::dispatchNextMessageOnSystemQueue (false);
}

bool showWindow (juce::Component& c)
{
    c.addToDesktop (juce::ComponentPeer::windowIsTemporary);
    c.setTopLeftPosition (20, 20);
    c.setVisible (true);
    const auto deadline = juce::Time::getMillisecondCounterHiRes() + 15000.0;
    while (! c.isShowing() && juce::Time::getMillisecondCounterHiRes() < deadline)
        if (! juce::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (1);
    return c.isShowing();
}

struct Measurement
{
    double messageCore = 0.0; // message thread CPU over wall time
    double audioCore = 0.0;
    double otherCore = 0.0;   // every other thread of the process
};

// Runs the message loop for settle seconds, then measures over seconds.
Measurement measure (double settle, double seconds, AudioFeeder* feeder)
{
    runMessageLoop (settle);
    const auto wall0 = juce::Time::getMillisecondCounterHiRes();
    const auto msg0 = threadSeconds (CLOCK_THREAD_CPUTIME_ID);
    const auto proc0 = processSeconds();
    const auto audio0 = feeder != nullptr ? feeder->cpuSoFar() : 0.0;
    runMessageLoop (seconds);
    const auto wall = (juce::Time::getMillisecondCounterHiRes() - wall0) / 1000.0;
    Measurement m;
    m.messageCore = (threadSeconds (CLOCK_THREAD_CPUTIME_ID) - msg0) / wall;
    m.audioCore = feeder != nullptr ? (feeder->cpuSoFar() - audio0) / wall : 0.0;
    m.otherCore = juce::jmax (0.0, (processSeconds() - proc0) / wall - m.messageCore - m.audioCore);
    return m;
}

// A processor on temporary folders, as a user who has taken the tour sees it: the factory
// bank from the source tree, no update check due, no tour offered.
class Environment
{
public:
    Environment()
    {
        root = juce::File::getSpecialLocation (juce::File::tempDirectory)
                   .getChildFile ("quirn-draw-cost-" + juce::String::toHexString (juce::Random::getSystemRandom().nextInt64()));
        root.createDirectory();
        ::setenv ("XDG_DATA_HOME", root.getChildFile ("xdg").getFullPathName().toRawUTF8(), 1);
        ::setenv ("MORVEL_PRESET_DIR", root.getChildFile ("presets").getFullPathName().toRawUTF8(), 1);
        ::setenv ("MORVEL_FACTORY_SHARED_DIR", QUIRN_SOURCE_DIR "/resources/factory-presets", 1);
        ::setenv ("MORVEL_EXPORT_DIR", root.getChildFile ("exports").getFullPathName().toRawUTF8(), 1);
        ::unsetenv ("MORVEL_TOUR");
        const auto updateFile = morvel::update::updateStateFile();
        updateFile.getParentDirectory().createDirectory();
        updateFile.replaceWithText ("\n" + juce::String (juce::Time::currentTimeMillis() / 1000) + "\n");
        morvel::tour::writeTourState ("done");
    }

    ~Environment() { root.deleteRecursively(); }

private:
    juce::File root;
};

struct Scenario
{
    const char* name;
    const char* what;
    bool signal;     // the input plays a bar-periodic signal (else silence)
    bool loop;       // a loop is captured and plays
    std::function<void (MorvelAudioProcessorEditor&, MorvelAudioProcessor&)> setUp;
};

const std::vector<Scenario>& scenarios()
{
    static const std::vector<Scenario> all {
        { "main-idle", "main screen, no loop, silent input", false, false, {} },
        { "main-loop", "main screen, a loop playing", true, true, {} },
        { "fx", "effect-chain page, scopes running", true, true,
          [] (MorvelAudioProcessorEditor& e, MorvelAudioProcessor&) { e.setPage (EditorPage::Fx); } },
        { "deep", "deep page (ECHO)", true, true,
          [] (MorvelAudioProcessorEditor& e, MorvelAudioProcessor&) { e.fxView.onEditEngine (1); } },
        { "lfo", "LFO page, three LFOs linked", true, true,
          [] (MorvelAudioProcessorEditor& e, MorvelAudioProcessor& p) {
              e.setPage (EditorPage::Lfo);
              e.lfoView.linkLfo (0, 1, morvel::lfoKnobLabels[1][0]);
              e.lfoView.linkLfo (1, 2, morvel::lfoKnobLabels[2][1]);
              e.lfoView.linkLfo (2, 7, {});
              setPlain (p, ids::lfo1Depth, 0.9f);
              setPlain (p, ids::lfo2Depth, 0.6f);
              setPlain (p, ids::lfo3Depth, 0.3f);
          } },
        { "presets", "preset browser, factory bank", true, true,
          [] (MorvelAudioProcessorEditor& e, MorvelAudioProcessor&) {
              e.presetReturnPage = e.page;
              e.setPage (EditorPage::Presets);
          } },
        { "tour", "the tour running its first step", false, false,
          [] (MorvelAudioProcessorEditor& e, MorvelAudioProcessor&) {
              e.openTour();
              runMessageLoop (1.0);
              if (e.tourOverlay != nullptr)
                  e.tourOverlay->startTour();
          } },
    };
    return all;
}

Measurement runScenario (const Scenario& s, float scale, double settle, double seconds)
{
    auto processor = std::make_unique<MorvelAudioProcessor>();
    AudioFeeder feeder (*processor);
    feeder.signal = s.signal;
    if (s.loop)
    {
        feeder.playFor (9.0);
        setPlain (*processor, ids::freezeEnabled, 1.0f);
        feeder.playFor (2.5);
        setPlain (*processor, ids::loopPlaying, 1.0f);
        feeder.playFor (0.5);
    }
    feeder.start();

    std::unique_ptr<MorvelAudioProcessorEditor> editor (dynamic_cast<MorvelAudioProcessorEditor*> (processor->createEditor()));
    editor->setUiScale (scale);
    if (! showWindow (*editor))
    {
        std::fprintf (stderr, "the editor window did not show\n");
        std::exit (1);
    }
    if (s.setUp)
        s.setUp (*editor, *processor);
    const auto m = measure (settle, seconds, &feeder);
    editor.reset();
    feeder.stop();
    return m;
}

Measurement runFloor (int w, int h, double settle, double seconds)
{
    FloorComponent floor (w, h);
    if (! showWindow (floor))
    {
        std::fprintf (stderr, "the floor window did not show\n");
        std::exit (1);
    }
    return measure (settle, seconds, nullptr);
}
} // namespace

int main (int argc, char** argv)
{
    double seconds = 10.0, settle = 2.0;
    std::vector<float> scales { 1.0f, 1.5f };
    juce::StringArray wanted;
    for (int i = 1; i < argc; ++i)
    {
        const juce::String a (argv[i]);
        if (a == "--seconds" && i + 1 < argc)
            seconds = std::atof (argv[++i]);
        else if (a == "--settle" && i + 1 < argc)
            settle = std::atof (argv[++i]);
        else if (a == "--scale" && i + 1 < argc)
        {
            const juce::String v (argv[++i]);
            scales = v == "both" ? std::vector<float> { 1.0f, 1.5f } : std::vector<float> { (float) v.getDoubleValue() };
        }
        else if (a.startsWith ("-"))
        {
            std::fprintf (stderr, "usage: quirn_draw_cost [--seconds S] [--settle S] [--scale 1|1.5|both] [scenario...]\n");
            return 2;
        }
        else
            wanted.add (a);
    }

    const juce::ScopedJuceInitialiser_GUI gui;
    const Environment environment;

    std::printf ("message-thread CPU per second of wall time, %.0f s after %.0f s to settle\n", seconds, settle);
    std::printf ("%-10s %-42s %5s %9s %8s %9s %9s\n", "scenario", "state", "scale", "% core", "x floor", "audio %", "other %");
    for (const auto scale : scales)
    {
        const int w = juce::roundToInt (1000.0f * scale), h = juce::roundToInt (614.0f * scale);
        const auto floor = runFloor (w, h, settle, seconds);
        const auto floorName = juce::String (w) + " x " + juce::String (h) + " whole at 30 Hz from one image";
        std::printf ("%-10s %-42s %5.2f %8.2f%% %8.2f %8.2f%% %8.2f%%\n", "floor", floorName.toRawUTF8(), scale,
                     floor.messageCore * 100.0, 1.0, 0.0, floor.otherCore * 100.0);
        std::fflush (stdout);
        for (const auto& s : scenarios())
        {
            if (! wanted.isEmpty() && ! wanted.contains (s.name))
                continue;
            const auto m = runScenario (s, scale, settle, seconds);
            std::printf ("%-10s %-42s %5.2f %8.2f%% %8.2f %8.2f%% %8.2f%%\n", s.name, s.what, scale, m.messageCore * 100.0,
                         m.messageCore / juce::jmax (1e-6, floor.messageCore), m.audioCore * 100.0, m.otherCore * 100.0);
            std::fflush (stdout);
        }
    }
    return 0;
}
