#pragma once

#include "editor/ArtworkGeometry.h"
#include "editor/pages/DisplayGlass.h"
#include "editor/toolkit/LayerCache.h"
#include "editor/toolkit/ViewToolkit.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>

struct EditorContext;

// The effect-chain page: the six engines as cards in FX order, signal flow, half speed,
// FX pitch, global mix and the way to the LFO page. Dragging a card by its handle re-orders
// the chain live; the host is told once, at the release. Input and state here, drawing in
// MorvelFxViewDrawing.cpp. Design units of the 1000 x 614 editor.
class MorvelFxView : public juce::Component,
                     public juce::Timer
{
public:
    MorvelFxView();
    ~MorvelFxView() override;

    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void visibilityChanged() override;
    void paint (juce::Graphics&) override;
    void timerCallback() override;

    // One engine's card, in artwork pixels: home slot, mix text and grip dots.
    struct Card
    {
        int engine;
        juce::uint32 colour;
        const char* name;
        float homeX, homeY;
        float mixTextX, mixTextY;
        float gripX, gripY;
        bool tinted;
    };

    using Order = std::array<int, 6>;

    // The slot 0..5 whose centre is nearest (ties go to the lower slot; slot 0 when every
    // slot is 1e9 or more away, or for a point that is not finite). Design units.
    static int nearestSlot (juce::Point<float> centre);
    // order with engine moved to slot and the other five kept in their order; order itself
    // when engine already sits there.
    static Order withEngineAtSlot (const Order& order, int engine, int slot);
    // The card rectangle of chain position slot (clamped to 0..5) at rest, design units.
    static juce::Rectangle<float> slotBounds (int slot);
    // The FX pitch read-out of a knob position: "+7", "0", "-12".
    static juce::String pitchValueText (float knobValue);

    // Reads path mode, half speed, the LFO mark, pitch, mix and (unless a card is dragged)
    // the FX order into the page's mirrors.
    void readParameters();
    // Puts every card straight onto its slot (the page was just shown).
    void snapCardsToOrder();
    // Follows the dragged card: re-orders the chain when it is nearest another slot.
    void updateDragOrder();

    // Set by the editor; each is called only when set.
    std::function<void()> onBack;
    std::function<void (int)> onEditEngine;
    std::function<void()> onOpenLfo;
    std::function<bool()> isLfoActive;

    EditorContext* context = nullptr;
    juce::AudioProcessorParameter* heldParameter = nullptr; // gesture open during a knob or bar drag
    bool rightButtonDown = false;
    bool releaseIgnored = false; // the page was hidden mid-drag: the rest of that press is ignored

    juce::Image selectorImage, backArrowImage;
    std::array<Card, 6> cards;

    Order order { 0, 1, 2, 3, 4, 5 }; // engine at each slot
    Order dragStartOrder { 0, 1, 2, 3, 4, 5 };
    std::array<float, 6> cardShiftX {}, cardShiftY {}; // per engine, design units
    int dragEngine = -1;
    float grabOffsetX = 0.0f, grabOffsetY = 0.0f;

    int pathMode = 0; // 0 CHAIN, 1 PARALLEL, 2 SPIRAL
    bool halftimeOn = false;
    bool lfoActive = false;

    float pitchKnobValue = 0.5f; // (semitones + 12) / 24
    bool pitchDragging = false;
    float pitchDragStartValue = 0.5f, pitchDragStartY = 0.0f;
    morvel::KnobDragState pitchDrag;

    float mixValue = 0.0f;
    bool mixDragging = false;

    // Per engine: 1 when not bypassed, else 0; and its smoothed display value.
    std::array<float, 6> enabledTarget {}, enabledAmount {};

    float clock = 0.0f; // seconds, whole 1/60 s ticks, wrapped hourly; drives the card scopes

    float goBackHover = 0.0f;
    bool goBackHoverTarget = false;
    float flowHover = 0.0f, flowHoverTarget = 0.0f;
    float lfoHover = 0.0f, lfoHoverTarget = 0.0f;
    float halftimeHover = 0.0f, halftimeHoverTarget = 0.0f;
    std::array<float, 6> cardHover {}, cardHoverTarget {};

    // Per slot: the diagram dot's colour fade from one engine's colour to another's.
    Order flowFromEngine { 0, 1, 2, 3, 4, 5 }, flowToEngine { 0, 1, 2, 3, 4, 5 };
    std::array<float, 6> flowBlend { 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f };

    // Hit rectangles stored by paint (empty until the first paint).
    juce::Rectangle<float> goBackBounds, flowBounds, lfoBounds, halftimeBounds;
    std::array<juce::Rectangle<float>, 6> cardBounds, handleBounds, toggleBounds;

    // Values at the last targeted repaint.
    int paintedPathMode = -1;
    bool paintedHalftime = false, paintedLfoActive = false;
    int paintedPitch = 99;
    float paintedMix = -1.0f;
    std::array<float, 6> paintedCardMix { -1.0f, -1.0f, -1.0f, -1.0f, -1.0f, -1.0f };

    std::array<float, 6> nameWidth { -1.0f, -1.0f, -1.0f, -1.0f, -1.0f, -1.0f }; // artwork px, -1 unmeasured

    // Diagram dot colours by engine.
    static const std::array<juce::uint32, 6> signalFlowPalette;

    // Frees the page's drawn layers (done while the page is hidden); the next paint draws them
    // again. layerBytes is what they hold now.
    void releaseLayers() noexcept;
    std::size_t layerBytes() const noexcept;

private:
    morvel::DisplayGlassCover glassCover;

    // The page's blocks, each drawn once and copied until what it shows changes. A card's
    // layers lie under its scope (body), over it (outline and mix text), and over the card
    // (the EDIT overlay and the header).
    struct CardLayers
    {
        morvel::LayerCache underlay, body, face, edit, header;
    };
    std::array<CardLayers, 6> cardLayers;
    morvel::LayerCache goBackLayer, flowLayer, lfoLayer, halftimeLayer, pitchLayer, pitchLabelLayer, mixLayer,
        mixLabelLayer;

    void drawSignalFlow (juce::Graphics&);
    void drawChainDiagram (juce::Graphics&);
    void drawParallelDiagram (juce::Graphics&);
    void drawSpiralDiagram (juce::Graphics&);
    void drawFlowDot (juce::Graphics&, int slot, float cx, float cy);
    juce::Colour flowDotColour (int slot) const;
    void drawCard (juce::Graphics&, const Card&);
    void drawLowerControls (juce::Graphics&);
    juce::String pitchValueText() const { return pitchValueText (pitchKnobValue); }

    void holdGesture (const char* id);
    void endCardDrag();
    void stepPathMode (float x);
    void toggleBypass (int engine);
    void toggleHalftime();
    void pitchDragStep (const juce::MouseEvent&);
    void mixDragStep (const juce::MouseEvent&);
    void repaintChangedAreas();
    void repaintArtwork (const morvel::geometry::ArtRect& area); // enclosed in design units, grown by 2
    juce::Rectangle<float> cardScopeBox (int engine) const;
    // The inside of engine's card in its home frame, where its body is opaque and its outline
    // absent.
    juce::Rectangle<float> cardInside (int engine) const;
    int slotOf (int engine) const;
    juce::Point<float> shiftTarget (int engine) const;
    bool isOverCardBody (int engine, juce::Point<float>) const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MorvelFxView)
};

namespace morvel
{
// Extra space per letter of the effect-chain and deep pages' labels, artwork pixels.
inline constexpr float kLabelKerning = 1.8288f;

// One text of the pages in the display font at an artwork height with kLabelKerning, drawn
// into an artwork box. Leaves the graphics colour and font changed.
void drawArtworkLabel (juce::Graphics& g, const juce::String& text, juce::Colour colour, float fontHeight, float x,
                       float y, float width, float height, juce::Justification justification);

// The pages' GO BACK link (arrow and text) with its hover 0..1, through layer, when the clip
// meets its block.
void drawGoBackLink (juce::Graphics& g, LayerCache& layer, const juce::Image& arrow, float hover);

// What a card is drawn with, artwork pixels.
void drawEditOverlay (juce::Graphics& g, const MorvelFxView::Card& card, float hover, juce::Colour colour);
void drawGearIcon (juce::Graphics& g, float cx, float cy, float radius, juce::Colour colour, float alpha);
void drawSineIcon (juce::Graphics& g, float startX, float centreY, float width, float amplitude, juce::Colour colour);
} // namespace morvel
