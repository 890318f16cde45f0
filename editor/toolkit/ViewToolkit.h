#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

// What every view of the editor shares: design units, the vertical knob drag with its
// pointer warp at the screen edge, the typefaces, text measurement and the painters of
// knobs, value bars, switches and the back arrow.
namespace morvel
{
// The editor's design area; every view draws in these units.
inline constexpr int kEditorWidth = 1000;
inline constexpr int kEditorHeight = 614;
// Artwork pixels (3015 x 1851 canvas) to design units.
inline constexpr float kDesignScale = 0.33167496f;

// A vertical knob drag that keeps going when the pointer reaches the top or bottom of the
// screen: the pointer is moved back towards the press point, the cursor is hidden and the
// returned y stays continuous. One per view with draggable knobs.
struct KnobDragState
{
    juce::Point<float> startPoint;   // screen position of the press (logical pixels)
    juce::Point<float> warpPoint;    // where the pointer was last moved to
    juce::Point<float> lastRawPoint; // pointer position when it was last moved away
    float accumulatedOffset = 0.0f;  // sum of the jumps in local y the pointer moves caused
    float currentY = 0.0f;           // effective y last returned
    bool cursorHidden = false;
    bool warpPending = false;        // events from before the last pointer move may still arrive
    juce::MouseCursor savedCursor;
    // The component whose cursor was hidden, so a drag cut short can give it back.
    juce::Component::SafePointer<juce::Component> cursorOwner;
};

// Total areas of the displays in logical pixels, as juce::Displays reports them.
using DisplayAreas = std::vector<juce::Rectangle<int>>;
DisplayAreas currentDisplayAreas();

// The point lies inside the total area of at least one display (half-open).
bool isOnAnyDisplay (juce::Point<float> point, const DisplayAreas& displays);
bool isOnAnyDisplay (juce::Point<float> point);

// The display area that contains point, else the one whose centre is nearest (the rule of
// juce::Displays::getDisplayForPoint); null without displays.
const juce::Rectangle<int>* displayAreaFor (juce::Point<int> point, const DisplayAreas& displays);

// What one drag event asks of the pointer.
struct KnobDragStep
{
    float y = 0.0f;                 // effective y for the caller's value
    bool movePointer = false;       // move the pointer to pointerTarget and hide the cursor
    bool hideCursor = false;        // the cursor was visible until this step
    juce::Point<int> pointerTarget;
};

// The drag arithmetic without side effects: screenPoint is the pointer in logical screen
// pixels, eventY the event's y in the component, toLocalY converts a screen point to the
// component's y (null when the event has no component).
KnobDragStep advanceKnobDrag (KnobDragState& state, juce::Point<float> screenPoint, float eventY,
                              const DisplayAreas& displays,
                              const std::function<float (juce::Point<float>)>* toLocalY);
// Where the pointer reappears at the end of a warped drag: lastRawPoint kept 4 pixels
// inside its display.
juce::Point<int> knobReleasePoint (juce::Point<float> lastRawPoint, const DisplayAreas& displays);

// Mouse events that the tour's demo hands straight to a view's handlers. While one of these
// lives, knob drags follow the event's own position and never move or hide the user's real
// pointer (the events carry the desktop's main mouse source, which is the real pointer's).
// Message thread; may nest.
class ScopedSimulatedMouseInput
{
public:
    ScopedSimulatedMouseInput();
    ~ScopedSimulatedMouseInput();
    ScopedSimulatedMouseInput (const ScopedSimulatedMouseInput&) = delete;
    ScopedSimulatedMouseInput& operator= (const ScopedSimulatedMouseInput&) = delete;
};
bool isSimulatedMouseInput();

// Call from mouseDown, mouseDrag and mouseUp; dragKnobValue returns the y to derive the value from.
void beginKnobDrag (KnobDragState& state, const juce::MouseEvent& e);
float dragKnobValue (KnobDragState& state, const juce::MouseEvent& e);
void endKnobDrag (KnobDragState& state, const juce::MouseEvent& e);
// Ends a drag without its release event (the view was hidden or destroyed mid-drag): the
// cursor comes back where it was last pushed and the state is idle again.
void cancelKnobDrag (KnobDragState& state);

// Ends the change gesture a view still holds and clears the pointer.
template <typename Parameter>
void releaseHeldGesture (Parameter*& held)
{
    static_assert (std::is_base_of_v<juce::AudioProcessorParameter, Parameter>);
    if (auto* p = std::exchange (held, nullptr))
        p->endChangeGesture();
}

// What a view does when it is hidden or destroyed in the middle of a knob drag.
template <typename Parameter>
void abandonKnobDrag (KnobDragState& state, Parameter*& held)
{
    releaseHeldGesture (held);
    cancelKnobDrag (state);
}

// An embedded image decoded once (juce::ImageCache); null when it is missing or does not decode.
juce::Image loadImageResource (int index);
// Decodes these embedded images side by side on worker threads into the image cache, where
// loadImageResource finds them for a few seconds; returns once all are decoded. Opening the
// editor takes the time of its largest image instead of the sum of them all.
void predecodeImageResources (std::initializer_list<int> indices);

// The three typefaces; a new Font on every call.
juce::Font getDisplayFont (float height, float extraKerning = 0.0f);
juce::Font getMonoFont (float height);
juce::Font getBoldFont (float height, float extraKerning = 0.0f);

// Width of the text's bounding box (whitespace included) laid out on one line.
float textWidth (const juce::Font& font, const juce::String& text);

// Moves each colour channel towards white: amount 0 keeps c, 1 keeps 62.5 % of the distance.
juce::Colour lightenColour (juce::Colour c, float amount);

// The largest rectangle of whole units inside r (empty when there is none).
inline juce::Rectangle<int> largestWithin (juce::Rectangle<float> r)
{
    const int left = (int) std::ceil (r.getX()), top = (int) std::ceil (r.getY());
    const int right = (int) std::floor (r.getRight()), bottom = (int) std::floor (r.getBottom());
    return juce::Rectangle<int>::leftTopRightBottom (left, top, juce::jmax (left, right), juce::jmax (top, bottom));
}
// Adds the polyline through points to path as one sub-path, leaving out every point that lies
// within tolerance of the segment between the points kept around it. The ends are always
// kept. A curve sampled more densely than its pixels strokes the same with a
// fraction of the segments.
void addSimplifiedPolyline (juce::Path& path, const juce::Point<float>* points, int count, float tolerance);
// The tolerance in g's units for curves drawn into g: a twentieth of a device pixel, which
// leaves out nothing that shows.
float curveTolerance (juce::Graphics& g);


// A 270-degree knob at artwork position x, y of artwork size; value 0..1.
void drawKnob (juce::Graphics& g, float x, float y, float size, float value, juce::Colour colour,
               const juce::Image& knobImage, bool ring);
// Angles in radians clockwise from straight up.
void strokeKnobArc (juce::Graphics& g, float cx, float cy, float radius, float fromAngle, float toAngle,
                    float thickness, juce::Colour colour);
// A rounded bar in artwork pixels, fill up to valueEndX and track beyond it.
void drawValueBar (juce::Graphics& g, float x, float y, float width, float height, float valueEndX,
                   juce::Colour fill, juce::Colour track);
// An on/off switch in design units; position 0 off .. 1 on.
void drawToggleSwitch (juce::Graphics& g, juce::Rectangle<float> bounds, float position, juce::Colour colour,
                       bool colourForced);
// The pages' GO BACK arrow; hover 0..1.
void drawBackArrow (juce::Graphics& g, const juce::Image& arrow, float hover);
// The footer logo tinted grey; null when the artwork is missing or does not parse.
std::unique_ptr<juce::Drawable> makeTintedIcon();

// Eases 24 hover amounts towards 1 for hoveredId and 0 for the others; true while any moved.
bool stepHoverAmounts (float* amounts, int hoveredId, float rate);
} // namespace morvel
