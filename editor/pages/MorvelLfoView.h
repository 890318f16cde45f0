#pragma once

#include "editor/ArtworkGeometry.h"
#include "editor/pages/DisplayGlass.h"
#include "editor/toolkit/LayerCache.h"
#include "editor/toolkit/MipImage.h"
#include "editor/toolkit/ViewToolkit.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <memory>

struct EditorContext;
class MorvelAudioProcessor;

// What an LFO box shows: a prompt, one of the two choosers, or the linked LFO's controls.
enum class LfoBoxMode : int
{
    Unassigned = 0,
    ChoosingEngine = 1,
    ChoosingParam = 2,
    Linked = 3
};

// The page's view of one LFO.
struct LfoBoxState
{
    LfoBoxMode mode = LfoBoxMode::Unassigned;
    int engine = 0;      // target index 0..7 (engines 0..5, 6 input level, 7 output level)
    float sync = 0.5f;   // sync choice index / 6
    float depth = 0.5f;  // 0..1
    float phase = 0.5f;  // 0..1, shown as OFFSET
};

// What a box showed when it was last repainted; -1 and empty repaint it at the first refresh.
struct LfoBoxSnapshot
{
    int mode = -1;
    int engine = -1;
    juce::String label;
    int shape = -1;
    float sync = -1.0f, depth = -1.0f, phase = -1.0f;
};

// The LFO page: the three tempo-synced LFOs side by side. An unlinked LFO offers CLICK TO
// ASSIGN, then an engine (or the input or output level) and one of its knobs; a linked one
// shows its shape, a plot moving with the audio, and its sync, depth and offset knobs. The
// list on the left names the links with an UNLINK button each. Input, state and refresh here;
// drawing in MorvelLfoViewDrawing.cpp. Design units of the 1000 x 614 editor; the layout is in
// artwork pixels (LfoViewGeometry.h).
class MorvelLfoView : public juce::Component,
                      public juce::Timer
{
public:
    MorvelLfoView();
    ~MorvelLfoView() override;

    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void visibilityChanged() override;
    void paint (juce::Graphics&) override;
    void timerCallback() override;

    // Brings the boxes, target labels and shapes up to date from the processor's links and the
    // LFO parameters; a box in a chooser is left as it is. Nothing without a context.
    void readLfoParameters();
    // Links LFO lfo (0..2) to target (0..7) with a knob label: a new link starts at sync 1/4,
    // depth 0.67 and offset 0; the host is told once.
    void linkLfo (int lfo, int target, const juce::String& label);
    // Repaints what changed since the last frame; true when anything was repainted.
    bool refreshChangedAreas();

    struct Target
    {
        const char* name;
        juce::uint32 colour;
    };

    std::function<void()> onBack; // GO BACK; set by the editor

    // The twelve LFO parameters: sync 0..2, depth 3..5, phase 6..8, shape 9..11 (LFO 1..3).
    static const std::array<const char*, 12> parameterIds;

    EditorContext* context = nullptr;
    juce::RangedAudioParameter* heldParameter = nullptr; // gesture open during a knob drag
    bool rightButtonDown = false;
    bool releaseIgnored = false; // the page was hidden mid-press: the rest of that press is ignored
    bool pressed = false;        // a left press is in progress
    MorvelAudioProcessor* processor = nullptr;

    juce::Image backArrowImage, knobImage, dotImage;
    float goBackHover = 0.0f;
    bool goBackHovered = false;
    std::array<juce::Image, 8> engineDots; // dotImage in each target's colour, made on first use

    std::array<int, 3> shapeIndex { 0, 1, 0 }; // shapes 0..4 as shown
    float animationClock = 0.0f;               // plot phase without a processor; +0.01 a tick, wraps at 1
    std::array<float, 3> assignHover {};
    std::array<std::array<juce::Rectangle<float>, 5>, 3> shapeBounds;

    std::array<LfoBoxState, 3> boxes { { { LfoBoxMode::Linked, 0, 0.5f, 0.67f, 0.67f },
                                         { LfoBoxMode::Linked, 4, 0.5f, 0.67f, 0.67f },
                                         { LfoBoxMode::Unassigned, 0, 0.5f, 0.5f, 0.5f } } };
    std::array<juce::String, 3> targetLabels { "SIZE", "TONE", "" };

    // Hit rectangles stored by paint (design units).
    juce::Rectangle<float> goBackBounds;
    std::array<juce::Rectangle<float>, 3> assignBounds, unlinkBounds;
    std::array<std::array<juce::Rectangle<float>, 8>, 3> engineItemBounds;
    std::array<std::array<juce::Rectangle<float>, 7>, 3> paramItemBounds;

    int hoveredEngineItemLfo = -1, hoveredEngineItem = -1;
    int hoveredAssignLfo = -1;
    int hoveredParamItemLfo = -1, hoveredParamItem = -1;

    int dragLfo = -1, dragKnob = -1; // knob 0 sync, 1 depth, 2 phase
    float dragStartValue = 0.0f, dragStartY = 0.0f;
    morvel::KnobDragState knobDrag;

    static const std::array<Target, 8> targets;
    static const std::array<juce::Point<float>, 8> engineItemOffsets; // from the box's left edge and the page top
    static const std::array<std::array<const char*, 7>, 8>& paramLabels; // null: none

    std::unique_ptr<juce::Drawable> footerLogo;
    juce::Rectangle<float> badgeBounds;
    bool badgeHovered = false;

    std::array<LfoBoxSnapshot, 3> snapshots;
    int shownTempo = -1;
    juce::String shownUpdate { "-" };
    // The plot phase the timer last asked to draw per LFO, -1 before its first tick: paint draws
    // that phase, so a paint between two ticks shows what the last repaint showed.
    std::array<double, 3> shownPhase { -1.0, -1.0, -1.0 };

    // The number of knob labels of a target (0 for DRY IN, WET OUT and indices outside 0..7).
    static int labelCount (int target);
    // The sync division shown for a knob value: "1/32" .. "2/1".
    static juce::String syncName (float sync);
    // The phase the plot of LFO lfo runs at now: the processor's LFO, else animationClock.
    double plotPhase (int lfo) const;
    // The host tempo rounded to whole BPM; 120 without a processor or a tempo.
    int currentTempo() const;

    // Bytes the page's drawn layers hold now (none while it is hidden).
    std::size_t layerBytes() const noexcept;

private:
    morvel::DisplayGlassCover glassCover;
    // What the page draws over the glass (which keeps its own copies), copied 1:1 after its
    // first paint at a scale: what never changes (the divider, the list's title, the footer's lines and fixed words), and one layer
    // per block that changes with its own state. The boxes' fills go under their layers, the
    // plots and the knobs over them. Freed while the page is hidden.
    morvel::LayerCache frameLayer, footerFrameLayer, backLayer, listLayer, tempoLayer, versionLayer;
    std::array<morvel::LayerCache, 3> boxLayers;
    // The knob ring and the dots as drawn: halved copies, since both are shown many times smaller.
    morvel::MipImage knobLevels;
    std::array<morvel::MipImage, 8> engineDotLevels;

    juce::RangedAudioParameter* parameter (int index) const;
    void resetChoosingBoxes();
    void clearHover();
    void endKnobPress();
    void repaintArtwork (const morvel::geometry::ArtRect& area); // enclosed in design units, grown by 2
    void repaintBoxStrip();
    bool knobAt (juce::Point<float> p, int& lfo, int& knob) const;
    bool releaseOnBox (int lfo, juce::Point<float> p);

    void freeLayers();
    std::uint64_t boxLayerKey (int lfo) const;
    std::uint64_t listLayerKey() const;

    void drawFrame (juce::Graphics&);
    void drawFooterFrame (juce::Graphics&);
    void drawBackButton (juce::Graphics&);
    void drawLinkedList (juce::Graphics&);
    void drawLinkedRow (juce::Graphics&, int lfo, float y);
    void drawLfoBox (juce::Graphics&, int lfo);
    void drawBoxContent (juce::Graphics&, int lfo);
    void drawAssignPrompt (juce::Graphics&, int lfo);
    void drawEngineChooser (juce::Graphics&, int lfo);
    void drawParamChooser (juce::Graphics&, int lfo);
    void drawLinkedControls (juce::Graphics&, int lfo);
    void drawLinkedKnobs (juce::Graphics&, int lfo, juce::Colour colour);
    void drawLfoPlot (juce::Graphics&, int lfo, float x0, juce::Colour colour);
    void drawFooter (juce::Graphics&);
    const morvel::MipImage& engineDot (int target);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MorvelLfoView)
};

namespace morvel
{
// The LFO bank's shape at u (0..1): 0 SINE, 1 TRI, 2 SQR, 3 RND, 4 ORG; 0 for other shapes.
float lfoShapeValue (int shape, float u);
// A shape's icon, 50 artwork pixels wide, centred at the artwork point (cx, cy).
void drawLfoShapeIcon (juce::Graphics& g, int shape, float cx, float cy, juce::Colour colour);
// A copy of image whose visible pixels take colour's hue, keeping their saturation, brightness
// and alpha; with a grey colour (saturation below 0.15) they turn grey instead. RGB and ARGB
// images keep their format (ARGB premultiplied); a single-channel image is a mask and gives an
// ARGB image of the colour at the mask's alpha.
juce::Image makeHueShiftedImage (const juce::Image& image, juce::Colour colour);
} // namespace morvel
