#pragma once

#include "tour/TourDemo.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <functional>
#include <memory>

class MorvelAudioProcessor;
class MorvelAudioProcessorEditor;

// The live copy the tour plays on: a second processor, marked as a demo instance so that it
// never writes to the user's folders, fed with the embedded demo loop at 48 kHz under its own
// play head (120 BPM, 4/4, always playing), and its editor inside the real editor behind the
// tour overlay. A real-time rig renders from its own 10 ms high-resolution timer, which plays
// the demo processor's audio thread; any other rig renders in advance. Its output is never
// heard: it feeds the demo editor's waveform, meters and scopes and the loop engine.
class MorvelTourDemoRig : public morvel::tour::Demo,
                          private juce::HighResolutionTimer
{
public:
    static constexpr double sampleRate = 48000.0;
    static constexpr int blockSize = 512;
    static constexpr int preRollBlocks = 844;    // about 9 s: four and a half bars of history
    static constexpr int maxCatchUpBlocks = 64;  // a larger backlog is dropped, not caught up
    static constexpr double samplesPerBeat = 24000.0;
    // Real-time pre-roll work per timer tick, so the pre-roll never hogs a core.
    static constexpr double preRollBudgetMs = 3.0;

    // Plays at 120 BPM in 4/4 from a position derived from a whole number of samples.
    class DemoPlayHead : public juce::AudioPlayHead
    {
    public:
        juce::Optional<PositionInfo> getPosition() const override;
        // Render thread: the play head stands at this many samples (48 kHz).
        void setSamplePosition (juce::int64 samples) noexcept;

        std::atomic<double> ppqPosition { 0.0 };
    };

    // parent receives the demo editor as a hidden child on top of its z-order.
    MorvelTourDemoRig (juce::Component& parent, bool realtime);
    // The same with the demo loop read from other FLAC data (tests).
    MorvelTourDemoRig (juce::Component& parent, bool realtime, const void* loopFile, size_t loopFileSize);
    ~MorvelTourDemoRig() override;

    // No block renders once this returns; a pre-roll under way stops at its next block.
    // Message thread; the destructor calls it first.
    void stop();

    // morvel::tour::Demo
    juce::Component* editor() override;
    bool isRealtime() override { return realtime; }
    void advance (double seconds) override;
    juce::Point<float> targetPoint (int id) override;
    juce::Rectangle<float> targetBounds (int id) override;
    void mouseMove (juce::Point<float> p) override;
    void mouseExit() override;
    void mouseDown (juce::Point<float> p) override;
    void mouseDrag (juce::Point<float> p) override;
    void mouseUp (juce::Point<float> p) override;
    void typeSearchText (const juce::String& text) override;
    juce::String showcasePresetName() override;
    juce::String alternativePresetName() override;
    void showPage (int page) override;
    int currentPage() override;
    bool hasLoop() override;
    double barPhase() override;
    int focusEngine() override;
    void setWaveformFlag (bool on) override;

    // The first channel of a FLAC file resampled linearly to 48 kHz, copied to two channels;
    // 512 frames of silence when it does not decode.
    static juce::AudioBuffer<float> loadDemoLoop (const void* data, size_t size);

    // One block of the loop through the demo processor. Render thread (or the caller's,
    // for a rig that is not real-time); allocates nothing.
    void renderBlock();
    // Renders up to maxBlocks of the pre-roll; true once the pre-roll is complete.
    bool preRoll (int maxBlocks);
    // Whole blocks the wall clock asks for at nowMs, beyond those already rendered.
    static juce::int64 blocksDue (double nowMs, double clockStartMs, juce::int64 samplesRendered);
    // One tick of the real-time rig's clock at nowMs: renders what is due, at most
    // maxCatchUpBlocks (the rest of a backlog is skipped). Returns the blocks rendered.
    int followClock (double nowMs);

    // Supporting members of the simulated input and the named spots.
    juce::Component* componentAt (juce::Point<float> p);
    juce::MouseEvent makeMouseEvent (juce::Component& c, juce::Point<float> p, bool buttonDown, bool dragged) const;
    void layoutPresetPage();
    int findPresetIndex (const juce::String& key) const;
    int firstEnabledFxSlot() const;
    static juce::Rectangle<float> fxCardRect (int position);
    juce::Rectangle<float> tourMainViewRect (int kind);

    MorvelAudioProcessor* processor() const { return demoProcessor.get(); }
    MorvelAudioProcessorEditor* demoEditorView() const { return demoEditor.get(); }

    juce::Component* parent;
    const bool realtime;
    std::unique_ptr<MorvelAudioProcessor> demoProcessor;
    std::unique_ptr<MorvelAudioProcessorEditor> demoEditor;
    juce::AudioBuffer<float> demoLoop;
    DemoPlayHead playHead;
    juce::int64 loopReadPosition = 0;  // samples taken from demoLoop so far; also the play head's position
    juce::int64 samplesRendered = 0;   // real-time rig: samples rendered since clockStartMs
    double clockStartMs = 0.0;
    double pendingSamples = 0.0;       // rig that is not real-time: samples owed
    double pendingFrames = 0.0;        // rig that is not real-time: animation ticks owed
    int preRollLeft = preRollBlocks;   // render thread
    std::atomic<bool> preRolled { false };
    std::atomic<bool> stopping { false }; // the rig is being destroyed: the render thread returns at once

    // The simulated mouse.
    juce::Component::SafePointer<juce::Component> hoveredComponent, pressedComponent;
    juce::Point<float> pressPosition;
    juce::int64 pressTimeMs = 0;

private:
    void hiResTimerCallback() override;
    void animationTick();
    juce::String firstPresetKeyOf (std::initializer_list<const char*> keys, const juce::String& skip) const;

    juce::AudioBuffer<float> blockBuffer { 2, blockSize };
    juce::MidiBuffer noMidi;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MorvelTourDemoRig)
};
