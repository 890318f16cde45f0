#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <cstdint>
#include <vector>

class MorvelAudioProcessor;

// The main screen's waveform: the live output as a peak band (and an idle wave while the
// input is silent), or the captured loop stretched over the plot with its playhead, the
// region map under it and the loop's editable volume curve on top. It reads the processor
// directly (set by the editor). State and timer in MorvelWaveform.cpp, painting in
// MorvelWaveformDrawing.cpp, curve and region editing in MorvelWaveformEditing.cpp.
// Message thread.
class MorvelWaveform : public juce::Component,
                       public juce::Timer
{
public:
    MorvelWaveform();
    ~MorvelWaveform() override;

    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    bool hitTest (int x, int y) override;
    void paint (juce::Graphics&) override;
    void timerCallback() override;

    // Copies the six curve points from and to the processor's envelopePoints (when set).
    void pullShapeFromProcessor();
    void pushShapeToProcessor();
    // Steps the built-in shape by -1 or +1 with wrap and morphs the handles to it.
    void stepShape (int direction);
    // A loop exists and editing is enabled; called with the loop engine's frozen flag.
    void setLoopAvailable (bool available);

    // The curve's y (0 top .. 1 bottom; gain 1 - y) at c in 0..1: smoothstep between points.
    float curveValue (float c) const;

    // The plot: inset 18 left, right and top, 30 at the bottom.
    static constexpr float plotInset = 18.0f, plotInsetBottom = 30.0f;
    float plotWidth() const { return (float) getWidth() - 2.0f * plotInset; }
    float plotHeight() const { return (float) getHeight() - plotInset - plotInsetBottom; }

    struct IdleWaveLayer
    {
        float alpha, phase;
        juce::Colour colour;
        float thickness;
    };

    MorvelAudioProcessor* processor = nullptr;
    bool loopAvailable = false;
    std::array<IdleWaveLayer, 3> idleLayers { { { 0.1f, 2.5f, juce::Colour (0xffffffff), 1.5f },
                                                { 0.22f, 1.2f, juce::Colour (0xffffffff), 1.5f },
                                                { 1.0f, 0.0f, juce::Colour (0xffffffff), 2.0f } } };

    // The volume curve in plot fractions: x along the loop, y downward (gain 1 - y).
    std::array<juce::Point<float>, 6> points { { { 0.0f, 1.0f }, { 0.02f, 0.15f }, { 0.12f, 0.35f },
                                                 { 0.7f, 0.4f }, { 0.92f, 0.6f }, { 1.0f, 1.0f } } };
    int hoverPoint = -1;
    int dragPoint = -1;       // handle 1..4 being dragged, -1 none
    bool ignoreGesture = false;
    bool pointsEdited = false;

    float idleTime = 4.5f;  // seconds of input silence
    float idleLevel = 1.0f; // opacity of the idle wave
    bool wasShowing = false;
    float clockSeconds = 0.0f; // +1/60 per tick, wrapped

    float loopBlend = 0.5f;
    bool loopReversed = false;
    bool loopPlaying = false;
    float playFraction = -1.0f; // -1: no playhead

    // Normalised peak columns of the frozen history's span, 600 per beat, and the engine
    // values they were built for.
    std::vector<float> dryOverview, wetOverview;
    int overviewFreezeStart = -1, overviewSpan = -1, overviewGeneration = -1;
    double overviewBeats = 1.0;
    double loopBeats = 1.0;
    double maxOffsetBeats = 0.0;

    // The shape change in progress: handles 1..4 from and to, and its start on the clock.
    std::array<juce::Point<float>, 4> morphFrom {}, morphTo {};
    double morphStart = -1.0; // -1 when no morph runs

    int activeRegion = 1, regionCount = 1;
    // The loop window's distance in beats from the newest end of the span: target, shown
    // (gliding) value, and the glide's start value and time.
    double offsetTarget = 0.0, offsetShown = 0.0, offsetFrom = 0.0, offsetAnimStart = -1.0;
    bool regionHover = false, regionDragging = false, regionMoved = false;
    float dragStartX = 0.0f;
    float regionHighlight = 0.0f, regionFlash = 0.0f;
    double flashTime = -1.0;
    bool holdRegionFlash = false; // the tour holds the region map lit
    int lastRegion = -1, generationSeen = -1;
    bool flashShowsBars = true;
    double dragStartOffset = 0.0;

    // Per plot column, the half height of the drawn loop waveform; -1 where no loop audio shows.
    std::vector<float> columnHeights;

    // The live band's edges (oldest entry first) as the last tick read them from the
    // processor's peak rings, and whether that tick found the band shown.
    static constexpr int livePeakCount = 1024;
    std::array<float, livePeakCount> liveTop {}, liveBottom {};
    bool liveBandShown = false;

    bool drivenExternally = false; // the tour's demo rig drives the timer

    // Handles 1..4 of the eight built-in shapes.
    static const std::array<std::array<juce::Point<float>, 4>, 8> shapes;

private:
    void stepMorph();
    void buildOverview();
    void readLiveBand();
    void updateRegionState (bool rebuilt);
    void startFlash (bool showBars);
    int handleAt (juce::Point<float> plot) const;
    bool regionGrabAt (juce::Point<float> plot) const;
    void applyCursor();

    // Drawing (MorvelWaveformDrawing.cpp).
    void drawHistory (juce::Graphics&, float w, float h);
    void drawLoopView (juce::Graphics&, float w, float h);
    void drawIdleWave (juce::Graphics&, float w, float h);
    void drawRegionMap (juce::Graphics&, float w, float h);
    void drawBeatGrid (juce::Graphics&, float w, float h);
    void drawCurve (juce::Graphics&, float w, float h, float dim);
    void drawHandles (juce::Graphics&, float w, float h, float dim);

    // The volume curve's dashes, and the points, plot and drag they were made for.
    juce::Path dashedCurve;
    std::uint64_t dashedCurveKey = 0;
    bool dashedCurveMade = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MorvelWaveform)
};
