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
//   quirn_draw_cost [--seconds S] [--settle S] [--scale 1|1.5|both] [--areas] [--no-floor] [scenario...]
//
// Without scenarios it runs all but the tour's later steps (tour-2 .. tour-10), which run by name.
//
// --areas puts the editor on a peer that only records what is asked to be repainted, and
// prints those areas instead of the cost. --no-floor leaves the floor out (for profiles of one
// scenario; no ratio is meaningful then).
#include "editor/MorvelAudioProcessorEditor.h"
#include "processor/LfoSlots.h"
#include "processor/MorvelAudioProcessor.h"
#include "processor/Parameters.h"
#include "storage/UpdateChecker.h"
#include "tour/TourState.h"

#include "bench/PlayingHost.h"
#include "bench/ThreadClock.h"
#include "tests/support/RecordingPeer.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <algorithm>
#include <functional>
#include <map>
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
            cpuAtStart = morvel::bench::threadSeconds (clock);
            clockReady = true;
            auto next = std::chrono::steady_clock::now();
            const auto period = std::chrono::duration<double> (blockSize / sampleRate);
            while (running)
            {
                playBlock();
                next += std::chrono::duration_cast<std::chrono::steady_clock::duration> (period);
                std::this_thread::sleep_until (next);
            }
            cpuSeconds = morvel::bench::threadSeconds (clock) - cpuAtStart;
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
    double cpuSoFar() const { return thread.joinable() ? morvel::bench::threadSeconds (clock) - cpuAtStart : cpuSeconds; }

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


// A desktop host whose peer draws nothing and records every area asked for: what the views
// repaint, without a window (--areas).
class RecordingHost : public juce::Component
{
public:
    explicit RecordingHost (juce::Component& c)
    {
        setBounds (c.getBounds().withZeroOrigin());
        addAndMakeVisible (c);
        c.setTopLeftPosition (0, 0);
        setVisible (true);
        addToDesktop (0);
    }

    ~RecordingHost() override
    {
        removeFromDesktop();
        removeAllChildren();
    }

    void clear()
    {
        areaCounts.clear();
        totalPixels = 0.0;
        requests = 0;
    }

    juce::ComponentPeer* createNewPeer (int styleFlags, void*) override
    {
        return new morvel::test::RecordingPeer (*this, styleFlags, [this] (juce::Rectangle<int> area) {
            areaCounts[area.toString()]++;
            totalPixels += (double) area.getWidth() * area.getHeight();
            requests++;
        });
    }

    std::map<juce::String, int> areaCounts;
    double totalPixels = 0.0;
    int requests = 0;
};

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
    const auto msg0 = morvel::bench::threadSeconds (CLOCK_THREAD_CPUTIME_ID);
    const auto proc0 = processSeconds();
    const auto audio0 = feeder != nullptr ? feeder->cpuSoFar() : 0.0;
    runMessageLoop (seconds);
    const auto wall = (juce::Time::getMillisecondCounterHiRes() - wall0) / 1000.0;
    Measurement m;
    m.messageCore = (morvel::bench::threadSeconds (CLOCK_THREAD_CPUTIME_ID) - msg0) / wall;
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

// Opens the tour and brings it to step (1-based) at once: the earlier steps' animations and
// demonstrations are completed, the step's own play from then on.
void openTourAt (MorvelAudioProcessorEditor& e, int step)
{
    e.openTour();
    runMessageLoop (1.0);
    if (auto* overlay = e.tourOverlay.get())
    {
        overlay->startTour();
        for (int k = 1; k < step; ++k)
        {
            overlay->flushSegments();
            overlay->next();
        }
    }
}

Scenario tourStep (const char* name, const char* what, int step)
{
    return { name, what, false, false, [step] (MorvelAudioProcessorEditor& e, MorvelAudioProcessor&) { openTourAt (e, step); } };
}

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
        tourStep ("tour", "the tour running its first step", 1),
        // Run by name only.
        tourStep ("tour-2", "the tour running step 2 (SHAPE)", 2),
        tourStep ("tour-3", "the tour running step 3 (REGION)", 3),
        tourStep ("tour-4", "the tour running step 4 (CHANGE THE LOOP)", 4),
        tourStep ("tour-5", "the tour running step 5 (SIX EFFECTS)", 5),
        tourStep ("tour-6", "the tour running step 6 (SIGNAL FLOW)", 6),
        tourStep ("tour-7", "the tour running step 7 (INSIDE AN EFFECT)", 7),
        tourStep ("tour-8", "the tour running step 8 (THREE LFOS)", 8),
        tourStep ("tour-9", "the tour running step 9 (THE HARDWARE)", 9),
        tourStep ("tour-10", "the tour running step 10 (PRESETS)", 10),
    };
    return all;
}

// Prints what the views asked to repaint per second, by area, most frequent first.
void printAreas (const RecordingHost& host, double seconds)
{
    std::vector<std::pair<int, juce::String>> byCount;
    for (const auto& [area, count] : host.areaCounts)
        byCount.push_back ({ count, area });
    std::sort (byCount.begin(), byCount.end(), [] (const auto& a, const auto& b) { return a.first > b.first; });
    std::printf ("    %.1f requests/s, %.0f kpx/s asked for (overlaps counted twice)\n", host.requests / seconds,
                 host.totalPixels / seconds / 1000.0);
    for (size_t i = 0; i < byCount.size() && i < 12; ++i)
        std::printf ("    %7.1f/s  %s\n", byCount[i].first / seconds, byCount[i].second.toRawUTF8());
}

Measurement runScenario (const Scenario& s, float scale, double settle, double seconds, bool areas)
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
    Measurement m;
    if (areas)
    {
        RecordingHost host (*editor);
        if (s.setUp)
            s.setUp (*editor, *processor);
        runMessageLoop (settle);
        host.clear();
        runMessageLoop (seconds);
        printAreas (host, seconds);
    }
    else
    {
        if (! showWindow (*editor))
        {
            std::fprintf (stderr, "the editor window did not show\n");
            std::exit (1);
        }
        if (s.setUp)
            s.setUp (*editor, *processor);
        m = measure (settle, seconds, &feeder);
    }
    editor.reset();
    feeder.stop();
    return m;
}

// Wall time from asking for the editor to its first frame on screen (painted and sent to
// the window), in milliseconds.
double openToFirstFrame (float scale)
{
    auto processor = std::make_unique<MorvelAudioProcessor>();
    processor->prepareToPlay (sampleRate, blockSize);
    const auto t0 = juce::Time::getMillisecondCounterHiRes();
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor->createEditor());
    if (auto* e = dynamic_cast<MorvelAudioProcessorEditor*> (editor.get()))
        e->setUiScale (scale);
    const auto constructed = juce::Time::getMillisecondCounterHiRes();
    if (! showWindow (*editor))
        return -1.0;
    if (auto* peer = editor->getPeer())
        peer->performAnyPendingRepaintsNow();
    const auto shown = juce::Time::getMillisecondCounterHiRes();
    std::printf ("  editor at %.2f: constructed in %.1f ms, first frame %.1f ms after the request\n", scale,
                 constructed - t0, shown - t0);
    editor.reset();
    return shown - t0;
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
    bool areas = false, floorRun = true;
    std::vector<float> scales { 1.0f, 1.5f };
    juce::StringArray wanted;
    for (int i = 1; i < argc; ++i)
    {
        const juce::String a (argv[i]);
        if (a == "--seconds" && i + 1 < argc)
            seconds = std::atof (argv[++i]);
        else if (a == "--areas")
            areas = true;
        else if (a == "--no-floor")
            floorRun = false;
        else if (a == "--settle" && i + 1 < argc)
            settle = std::atof (argv[++i]);
        else if (a == "--scale" && i + 1 < argc)
        {
            const juce::String v (argv[++i]);
            scales = v == "both" ? std::vector<float> { 1.0f, 1.5f } : std::vector<float> { (float) v.getDoubleValue() };
        }
        else if (a.startsWith ("-"))
        {
            std::fprintf (stderr, "usage: quirn_draw_cost [--seconds S] [--settle S] [--scale 1|1.5|both] [--areas] [--no-floor] [scenario...]\n");
            return 2;
        }
        else
            wanted.add (a);
    }

    const juce::ScopedJuceInitialiser_GUI gui;
    const Environment environment;

    if (! areas && floorRun)
    {
        std::printf ("opening the editor (the first in this process, then a second and a third):\n");
        for (int i = 0; i < 3; ++i)
            openToFirstFrame (scales.front());
    }
    std::printf ("message-thread CPU per second of wall time, %.0f s after %.0f s to settle\n", seconds, settle);
    std::printf ("%-10s %-42s %5s %9s %8s %9s %9s\n", "scenario", "state", "scale", "% core", "x floor", "audio %", "other %");
    for (const auto scale : scales)
    {
        const int w = juce::roundToInt (1000.0f * scale), h = juce::roundToInt (614.0f * scale);
        const bool withFloor = floorRun && ! areas;
        const auto floor = withFloor ? runFloor (w, h, settle, seconds) : Measurement { 1.0, 0.0, 0.0 };
        const auto floorName = juce::String (w) + " x " + juce::String (h) + " whole at 30 Hz from one image";
        if (withFloor)
            std::printf ("%-10s %-42s %5.2f %8.2f%% %8.2f %8.2f%% %8.2f%%\n", "floor", floorName.toRawUTF8(), scale,
                         floor.messageCore * 100.0, 1.0, 0.0, floor.otherCore * 100.0);
        std::fflush (stdout);
        for (const auto& s : scenarios())
        {
            if (wanted.isEmpty() ? juce::String (s.name).startsWith ("tour-") : ! wanted.contains (s.name))
                continue;
            if (areas)
            {
                std::printf ("%-10s %-42s %5.2f\n", s.name, s.what, scale);
                runScenario (s, scale, settle, seconds, true);
                continue;
            }
            const auto m = runScenario (s, scale, settle, seconds, false);
            std::printf ("%-10s %-42s %5.2f %8.2f%% %8.2f %8.2f%% %8.2f%%\n", s.name, s.what, scale, m.messageCore * 100.0,
                         m.messageCore / juce::jmax (1e-6, floor.messageCore), m.audioCore * 100.0, m.otherCore * 100.0);
            std::fflush (stdout);
        }
    }
    return 0;
}
