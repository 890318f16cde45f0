#pragma once

#include "editor/toolkit/LayerCache.h"
#include "tour/TourDemo.h"
#include "tour/TourStep.h"
#include "tour/TourTarget.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

// The guided tour over the editor: an intro card, ten step cards with a spotlight cut out
// of a dark scrim and a pointer to it, and an outro card. While a step shows, a virtual
// cursor plays the step's script on the live demo editor behind the overlay (through
// morvel::tour::Demo). Every animation runs through one queue of timed segments driven by
// a 16 ms timer. Design units of the 1000 x 614 editor; message thread only.
class MorvelTourOverlay : public juce::Component,
                          public juce::Timer
{
public:
    enum class TourState : int
    {
        Intro = 0,
        Steps = 1,
        Outro = 2,
        Closed = 3
    };

    // Card buttons; -1 is none.
    enum CardButton : int
    {
        Next = 0,
        Back = 1,
        Close = 2,
        StartTour = 3,
        Skip = 4,
        Never = 5,
        Done = 6
    };

    // One timed piece of animation. A segment of 1 ms or less runs completely as soon as it
    // reaches the front of the queue.
    struct Seg
    {
        double durationMs = 0.0;
        std::function<void (Seg&)> onStart;   // once, when the segment first reaches the front; may set durationMs
        std::function<void (float)> onUpdate; // progress 0..1
        std::function<void()> onEnd;          // after the segment has left the queue
        std::function<bool()> until;          // ends a timed segment early
        bool started = false;
        double elapsedMs = 0.0;
    };

    // One virtual-cursor flight along a quadratic curve, shared by its segment's callbacks.
    struct Flight
    {
        juce::Point<float> from, to, control;
        bool valid = false;
        bool followSpotlight = false;
        morvel::tour::Target pressTarget { {}, {}, 5.0f };
    };

    MorvelTourOverlay();
    ~MorvelTourOverlay() override;

    // Opens the tour on the intro card; called once after the overlay was installed.
    void start();
    // From the intro card to the first step, with the demo editor fading in behind.
    void startTour();
    // NEXT: completes a running animation first; during a demonstration completes it and advances.
    void next();
    void back();
    // From the last step to the outro card.
    void showOutro();
    // Fades everything out and hands over to onFinished; writeDone records "done" in "tour.txt".
    void close (bool writeDone);

    // The step's Target, or its alternative while the step's flag is set.
    morvel::tour::Target currentStepTarget (int step) const;
    static std::function<morvel::tour::Target()> makeTargetResolver (const morvel::tour::Target& t);
    // Fills steps with the ten steps of the tour.
    void buildSteps();

    // Card bounds, pointer ends and body text for the current state.
    void layoutCard();
    // Lays the body text out into bodyLayout, narrower until its last line holds two words.
    void textHeight (const juce::String& text, float width);
    // A CardButton's rectangle in the current state; empty when it is not shown.
    juce::Rectangle<float> cardButtonBounds (int id) const;
    // -1 for none, and for every point while the card shows below half opacity.
    int buttonAt (juce::Point<float> p) const;
    // The opacity the current card is drawn with, 0..1; 0 when Closed.
    float shownCardOpacity() const;
    void setHoveredButton (int id);
    // Hides the system pointer while the virtual cursor shows, a hand over buttons.
    void refreshCursor();

    // Animation queue.
    void pushSegment (double durationMs, std::function<void()> onStart = {}, std::function<void (float)> onUpdate = {},
                      std::function<void()> onEnd = {});
    // A timed segment that also ends as soon as condition holds.
    void pushWait (double timeoutMs, std::function<bool()> condition);
    void wakeTimer();
    // One tick of clock time since the last one, at most 50 ms.
    void timerCallback() override;
    void advanceAnimation (double seconds);
    // Completes every queued segment at once (their clicks, drags and typing included).
    void flushSegments();
    void moveSpotlight (const morvel::tour::Target& t, double durationMs, bool fromPoint, bool easeOut);
    void moveSpotlightLater (std::function<morvel::tour::Target()> resolver, double durationMs);
    void flyTo (int targetId, bool followSpotlight, bool sendMoves);
    void dragSegment (juce::Point<float> delta, float endY, double durationMs);
    void typeSegment();
    void queueAction (const morvel::tour::TourAction& action);
    // Queues the step's demonstration, once per overlay.
    void runStepDemo (int step);
    // The area of everything animated: spotlight, virtual cursor, ripple, step card and
    // pointer, intro or outro card.
    juce::Rectangle<float> dirtyBounds() const;

    // The highlight a following spotlight moves to for a click on targetId.
    morvel::tour::Target pressHighlight (int targetId) const;

    // Component
    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    bool hitTest (int x, int y) override;
    void paint (juce::Graphics&) override;
    bool keyPressed (const juce::KeyPress&) override;
    void resized() override;

    // Painting.
    void paintOverlay (juce::Graphics&);
    void drawCardPanel (juce::Graphics&, juce::Rectangle<float> r, float opacity);
    void drawPrimaryButton (juce::Graphics&, juce::Rectangle<float> r, const juce::String& caption, bool hovered,
                            float opacity);
    void drawTextButton (juce::Graphics&, int id, const juce::String& caption, float opacity, bool underline);
    void drawBodyText (juce::Graphics&, float x, float y, float width, float opacity);
    void paintStepCard (juce::Graphics&);
    void paintIntroCard (juce::Graphics&);
    void paintCursor (juce::Graphics&);

    std::function<void (bool)> onEditorHidden; // true once the demo editor covers the editor, false on close
    std::function<void()> onFinished;          // after the closing fade, from the message loop

    std::deque<Seg> segments;
    juce::Rectangle<float> cardBounds;
    juce::Point<float> pointerTip, pointerBase;
    juce::TextLayout bodyLayout;
    float bodyHeight = 0.0f;
    std::unique_ptr<morvel::tour::Demo> demo;
    std::vector<morvel::tour::TourStep> steps;
    std::vector<bool> demoQueued;
    std::vector<bool> useAltTarget;
    TourState state = TourState::Intro;
    int currentStep = 0;
    std::optional<morvel::tour::Target> spotTarget;
    std::vector<juce::Point<float>> spotOutline;
    std::vector<juce::Point<float>> morphFrom, morphTo;
    bool spotMoving = false;
    bool demoRunning = false;
    float scrimAlpha = 0.0f;
    float introAlpha = 0.0f;
    float introSlide = 0.0f;
    float cardAlpha = 0.0f;
    float cardSlide = 0.0f;
    float pointerProgress = 0.0f;
    juce::Point<float> cursorPos;
    juce::Point<float> pulseCentre;
    float cursorAlpha = 0.0f;
    float cursorAlphaTarget = 0.0f;
    float pressAmount = 0.0f;
    float pulsePhase = -1.0f;
    bool pressReleasing = false;
    bool realCursorVisible = false;
    bool rightButtonDown = false;
    bool closedFromIntro = false;
    juce::Point<float> lastClickPos;
    bool lastInputWasMouse = false;
    int hoveredButton = -1;
    juce::MouseCursor::StandardCursorType shownCursor = juce::MouseCursor::NormalCursor; // the one wanted
    juce::MouseCursor::StandardCursorType appliedCursor = juce::MouseCursor::NormalCursor; // set on screen
    // What each animated part looked like and covered at the last tick; a tick repaints
    // only the parts that changed, where they were and where they are.
    enum AnimatedPart { spotPart, cursorPart, pulsePart, cardPart, introPart, partCount };
    struct PaintedPart
    {
        juce::Rectangle<float> area;
        std::vector<float> look;
    };
    std::array<PaintedPart, partCount> painted;
    double lastTickMs = 0.0;

    // The high-resolution millisecond clock the timer reads; tests may replace it.
    std::function<double()> clock = [] { return juce::Time::getMillisecondCounterHiRes(); };
    // Writes "tour.txt"; tests may replace it.
    std::function<void (const juce::String&)> writeState;

private:
    std::array<PaintedPart, partCount> animatedParts() const;
    void repaintChangedParts (bool scrimChanged);
    void hideStepCard();
    void showStepCard();
    void beginSpotlightMove (const morvel::tour::Target& t, bool fromPoint);
    void applySpotlightMorph (float e);
    void finishSpotlightMove (const morvel::tour::Target& t);
    juce::Component* demoEditor() const;
    float captionWidth (const juce::String& caption) const;

    // What paint keeps between frames, each part made again when what it is drawn from
    // changes: the overlay is full-size, so it paints over every area repainted below it.
    struct SpotlightShape
    {
        bool made = false, wanted = false;
        std::vector<juce::Point<float>> outline; // what it was made from
        juce::Point<int> size;
        bool hole = false;
        juce::Path spot;              // the spotlight polygon
        juce::Path scrim;             // the scrim's rectangle with the spotlight cut out
        juce::Rectangle<int> area;    // covers the hole and its rim
        juce::Rectangle<int> clear;   // inside the hole, clear of the rim: nothing is drawn there
        juce::Path rim;               // the rim's stroke, made at rimScale device pixels per unit
        float rimScale = 0.0f;
    };
    struct CursorShape
    {
        bool made = false;
        juce::Point<float> position;
        float press = 0.0f;
        juce::Path arrow, rim;        // unplaced
        juce::Path placedArrow, placedRim;
        juce::Image shadow;           // the blurred drop-shadow mask, one pixel a unit
        juce::Point<int> shadowAt;
    };

    void updateSpotlightShape();
    const juce::Path& spotlightRim (juce::Graphics&);
    void updateCursorShape();
    void paintScrim (juce::Graphics&);
    void drawStepCardContent (juce::Graphics&, float opacity);
    void drawIntroCardContent (juce::Graphics&, float opacity);
    // The card panel and its content: a fully opaque card from layer, a fading one directly.
    void paintCard (juce::Graphics&, morvel::LayerCache& layer, float opacity, std::uint64_t contentKey,
                    void (MorvelTourOverlay::*content) (juce::Graphics&, float));

    SpotlightShape spotShape;
    CursorShape cursorShape;
    morvel::LayerCache stepCardLayer, introCardLayer;

    JUCE_DECLARE_WEAK_REFERENCEABLE (MorvelTourOverlay)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MorvelTourOverlay)
};
