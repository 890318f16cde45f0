/*
 * Draws the small controls of the views, supplies their fonts and images, and turns mouse drags on
 * a knob into a vertical position that can run on past the edge of the screen. The drawing helpers
 * share one singleton that keeps fonts, text widths and stroked outlines under a spin lock, so a
 * repaint with the same numbers reuses earlier work. A knob drag lives in a KnobDragState:
 * beginKnobDrag resets it, dragKnobValue runs for each event, and endKnobDrag or cancelKnobDrag
 * gives back the cursor. The decisions of a drag are made in advanceKnobDrag, which touches no
 * real pointer; its callers carry out the step it returns.
 */
#include "editor/toolkit/ViewToolkit.h"

#include "resources/Resources.h"

#include <array>
#include <cmath>
#include <thread>
#include <unordered_map>

namespace morvel
{
namespace
{
// The embedded typefaces, made once on first use and released when JUCE shuts down, so a
// plug-in that is unloaded holds no typeface of its own past that point. The views ask for the
// same few fonts, text widths and knob outlines on every paint; those are kept here too, so
// they go with the typefaces.
class ToolkitTypefaces : private juce::DeletedAtShutdown
{
public:
    ToolkitTypefaces()
        : display (load (resources::displayFont)), mono (load (resources::monoFont)), bold (load (resources::boldFont))
    {
    }

    // Clears the singleton's pointer, so that a later getInstance does not hand out the deleted
    // object.
    ~ToolkitTypefaces() override { clearSingletonInstance(); }

    // JUCE's default sans typeface stands in for a font that is not embedded.
    const juce::Typeface::Ptr display, mono, bold;

    juce::Font font (const juce::Typeface::Ptr& typeface, float height, float extraKerning)
    {
        // The lock covers both the search and the insertion. The font is returned by value, so
        // clearing the list later does not affect a caller.
        const juce::SpinLock::ScopedLockType lock (cacheLock);
        for (const auto& f : fonts)
            if (f.typeface == typeface.get() && f.height == height && f.kerning == extraKerning)
                return f.font;

        auto made = juce::Font (typeface).withHeight (height);
        if (extraKerning != 0.0f)
            made.setExtraKerningFactor (extraKerning);
        if (fonts.size() >= maxFonts)
            fonts.clear();
        fonts.push_back ({ typeface.get(), height, extraKerning, made });
        return made;
    }

    float textWidth (const juce::Font& font, const juce::String& text)
    {
        // The key is built from the font's names and metrics rather than from a typeface pointer,
        // so it works for fonts that were not made here.
        WidthKey key { font.getTypefaceName(), font.getTypefaceStyle(), text, font.getHeight(),
                       font.getExtraKerningFactor(), font.getHorizontalScale() };
        {
            const juce::SpinLock::ScopedLockType lock (cacheLock);
            if (const auto found = widths.find (key); found != widths.end())
                return found->second;
        }
        // The text is laid out without the lock, since a spin lock should be held only briefly.
        // Two threads may then measure the same text; emplace keeps the first entry, and both
        // widths come from the same input.
        juce::GlyphArrangement glyphs;
        glyphs.addLineOfText (font, text, 0.0f, 0.0f);
        // A count of -1 takes in all glyphs, and true includes white space, so trailing spaces add
        // to the width.
        const float width = glyphs.getBoundingBox (0, -1, true).getWidth();
        const juce::SpinLock::ScopedLockType lock (cacheLock);
        if (widths.size() >= maxWidths)
            widths.clear();
        widths.emplace (std::move (key), width);
        return width;
    }

    // The outline that stroking one knob part gives at one device scale, made on first use.
    using Outline = std::shared_ptr<const juce::Path>;
    template <typename Make>
    Outline strokeOutline (const std::array<float, 8>& shape, Make&& make)
    {
        {
            const juce::SpinLock::ScopedLockType lock (cacheLock);
            for (const auto& s : strokes)
                if (s.first == shape)
                    return s.second;
        }
        // make runs outside the lock and must depend on nothing that shape leaves out, because a
        // later call with an equal shape gets this outline without running its own make.
        auto outline = std::make_shared<juce::Path>();
        make (*outline);
        const juce::SpinLock::ScopedLockType lock (cacheLock);
        // The entry added first goes, however recently it was used. A caller still filling that
        // outline keeps it alive through its shared pointer.
        if (strokes.size() >= maxStrokes)
            strokes.erase (strokes.begin());
        strokes.emplace_back (shape, outline);
        return outline;
    }

    JUCE_DECLARE_SINGLETON (ToolkitTypefaces, false)

private:
    static juce::Typeface::Ptr load (int index)
    {
        const auto r = resources::get (index);
        juce::Typeface::Ptr typeface;
        if (! r.isEmpty())
            typeface = juce::Typeface::createSystemTypefaceFor (r.data, r.size);
        // Reached with a null typeface both when the resource is empty and when its data could not
        // be turned into a typeface.
        return typeface != nullptr ? typeface : juce::Font (12.0f).getTypefacePtr();
    }

    struct CachedFont
    {
        // Compared by address only. The typefaces passed in are members of the singleton, so their
        // addresses stay valid as long as this entry.
        const juce::Typeface* typeface;
        float height, kerning;
        juce::Font font;
    };

    struct WidthKey
    {
        juce::String typeface, style, text;
        float height, kerning, horizontalScale;

        bool operator== (const WidthKey& o) const
        {
            return height == o.height && kerning == o.kerning && horizontalScale == o.horizontalScale && text == o.text
                   && typeface == o.typeface && style == o.style;
        }
    };

    struct WidthKeyHash
    {
        size_t operator() (const WidthKey& k) const noexcept
        {
            // The style is left out of the hash; keys that differ only in style share a bucket and
            // are told apart by operator==.
            auto h = (size_t) k.text.hashCode64();
            for (const float v : { k.height, k.kerning, k.horizontalScale })
                h = h * 1099511628211ull + std::hash<float>() (v);
            return h ^ (size_t) k.typeface.hashCode64();
        }
    };

    static constexpr size_t maxFonts = 64, maxWidths = 2048, maxStrokes = 96;

    juce::SpinLock cacheLock;
    std::vector<CachedFont> fonts;
    std::unordered_map<WidthKey, float, WidthKeyHash> widths;
    std::vector<std::pair<std::array<float, 8>, Outline>> strokes;
};

JUCE_IMPLEMENT_SINGLETON (ToolkitTypefaces)

juce::Font makeFont (const juce::Typeface::Ptr& typeface, float height, float extraKerning)
{
    return ToolkitTypefaces::getInstance()->font (typeface, height, extraKerning);
}

// A stroke with curved joints and rounded ends, as the knob parts are drawn, filled from the
// outline kept for the same shape at the same device scale: the pixels of g.strokePath.
void fillKnobStroke (juce::Graphics& g, std::array<float, 8> shape, float thickness,
                     const std::function<void (juce::Path&)>& makePath)
{
    const float scale = g.getInternalContext().getPhysicalPixelScaleFactor();
    // The last slot belongs to the scale, so callers pass 0 there. The scale also sets how finely
    // curves are flattened below, which is why an outline made at one scale is not reused at
    // another.
    shape[7] = scale;
    const auto outline = ToolkitTypefaces::getInstance()->strokeOutline (shape, [&] (juce::Path& out)
    {
        juce::Path path;
        makePath (path);
        juce::PathStrokeType (thickness, juce::PathStrokeType::curved, juce::PathStrokeType::rounded)
            .createStrokedPath (out, path, {}, scale);
    });
    g.fillPath (*outline);
}

KnobDragStep settled (float y)
{
    // Only y is set; the other fields keep their defaults.
    KnobDragStep step;
    step.y = y;
    return step;
}

juce::Point<int> clampInside (juce::Point<float> p, const juce::Rectangle<int>* area, int inset)
{
    if (area == nullptr)
        return p.roundToInt();
    const auto a = area->toFloat();
    const float in = (float) inset;
    // The upper limit is built from the lower one, so the range cannot turn inside out: a width of
    // 1920 at x = 0 with inset 120 allows 120 to 1800, while an area narrower than twice the inset
    // leaves the lower limit alone.
    const float x = juce::jlimit (a.getX() + in, a.getX() + in + juce::jmax (a.getWidth() - 2.0f * in, 0.0f), p.x);
    const float y = juce::jlimit (a.getY() + in, a.getY() + in + juce::jmax (a.getHeight() - 2.0f * in, 0.0f), p.y);
    return juce::Point<float> (x, y).roundToInt();
}

int simulatedInputDepth = 0; // message thread only

void showCursorAndPlacePointer (KnobDragState& state, juce::MouseInputSource source)
{
    // Only a drag that moved the pointer has hidden the cursor. For others, simulated ones
    // included, nothing visible happens here, and a second call after the first does nothing more.
    if (state.cursorHidden)
    {
        if (auto* owner = state.cursorOwner.getComponent())
            owner->setMouseCursor (state.savedCursor);
        // The pointer comes back near the place where it left the screen, not where the last move
        // put it.
        juce::Desktop::setMousePosition (knobReleasePoint (state.lastRawPoint, currentDisplayAreas()));
        source.forceMouseCursorUpdate();
    }
    state.cursorHidden = false;
    state.warpPending = false;
    state.cursorOwner = nullptr;
}
} // namespace

DisplayAreas currentDisplayAreas()
{
    DisplayAreas areas;
    for (const auto& d : juce::Desktop::getInstance().getDisplays().displays)
        areas.push_back (d.totalArea);
    return areas;
}

bool isOnAnyDisplay (juce::Point<float> point, const DisplayAreas& displays)
{
    // Right and bottom edges are excluded, so of two displays side by side only one claims a point
    // on their common border: with a width of 1920 from 0, x = 1920 belongs to the next.
    for (const auto& a : displays)
        if (point.x >= (float) a.getX() && point.y >= (float) a.getY() && point.x < (float) a.getRight()
            && point.y < (float) a.getBottom())
            return true;
    return false;
}

bool isOnAnyDisplay (juce::Point<float> point)
{
    return isOnAnyDisplay (point, currentDisplayAreas());
}

const juce::Rectangle<int>* displayAreaFor (juce::Point<int> point, const DisplayAreas& displays)
{
    // The result points into displays and is valid only as long as that list is. It is null only
    // when the list is empty.
    const juce::Rectangle<int>* nearest = nullptr;
    int nearestDistance = std::numeric_limits<int>::max();
    for (const auto& a : displays)
    {
        if (a.contains (point))
            return &a;
        // For a point on no display, distance is measured to the centres, not the edges; on a tie
        // the later display wins.
        const int distance = a.getCentre().getDistanceFrom (point);
        if (distance <= nearestDistance)
        {
            nearestDistance = distance;
            nearest = &a;
        }
    }
    return nearest;
}

KnobDragStep advanceKnobDrag (KnobDragState& s, juce::Point<float> p, float eventY, const DisplayAreas& displays,
                              const std::function<float (juce::Point<float>)>* toLocalY)
{
    // After a move, events nearer to the old position than to the new one are taken as stale and
    // repeat the last y. With the old point at y = 1 and the new one at 500, an event at y = 3 is
    // ignored and one at 498 ends the wait. Equal distances also end it, so a move to the same
    // spot cannot block the drag.
    if (s.warpPending)
    {
        // An event generated before the pointer moved still carries the old position.
        if (p.getDistanceFrom (s.lastRawPoint) < p.getDistanceFrom (s.warpPoint))
            return settled (s.currentY);
        s.warpPending = false;
    }

    s.currentY = eventY + s.accumulatedOffset;
    // Without a way to convert screen points to local ones the offset could not be corrected, so
    // the pointer is left alone.
    if (toLocalY == nullptr)
        return settled (s.currentY);

    // The pointer counts as free while the points 3 pixels above and below it are both on a
    // display. At y = 2 on a display that starts at 0, the upper one is at -1 and the pointer has
    // to be moved.
    if (isOnAnyDisplay ({ p.x, p.y + 3.0f }, displays) && isOnAnyDisplay ({ p.x, p.y - 3.0f }, displays))
        return settled (s.currentY);

    // The pointer goes back to where the drag began, kept 120 pixels from the edges so that it has
    // room to travel. clampInside rounds to whole pixels, so the offset is measured at the point
    // the pointer is really set to.
    auto w = s.startPoint;
    if (const auto* area = displayAreaFor (w.roundToInt(), displays))
        w = clampInside (w, area, 120).toFloat();

    s.warpPoint = w;
    // Makes up for the jump in local y. If eventY is 200 and the target's local y is 50, the
    // offset grows by 150, and a next event at 48 gives 198. This event still reports the y
    // computed with the old offset.
    s.accumulatedOffset += eventY - (*toLocalY) (w);
    s.lastRawPoint = p;

    KnobDragStep step;
    step.y = s.currentY;
    step.movePointer = true;
    // Read before cursorHidden is set below, so the cursor is saved and hidden on the first move
    // only; later moves would otherwise save the hidden cursor as the one to restore.
    step.hideCursor = ! s.cursorHidden;
    step.pointerTarget = w.roundToInt();
    s.cursorHidden = true;
    s.warpPending = true;
    return step;
}

juce::Point<int> knobReleasePoint (juce::Point<float> lastRawPoint, const DisplayAreas& displays)
{
    // The inset of 4 is larger than the 3 pixels tested in advanceKnobDrag, so a drag that starts
    // at the release point does not move the pointer at once. A last point of y = 1 on a display
    // starting at 0 gives y = 4.
    return clampInside (lastRawPoint, displayAreaFor (lastRawPoint.roundToInt(), displays), 4);
}

// A counter rather than a flag, so that nested scopes work: input counts as simulated until the
// outermost one ends.
ScopedSimulatedMouseInput::ScopedSimulatedMouseInput() { ++simulatedInputDepth; }
ScopedSimulatedMouseInput::~ScopedSimulatedMouseInput() { --simulatedInputDepth; }

bool isSimulatedMouseInput()
{
    return simulatedInputDepth > 0;
}

// MouseInputSource::getScreenPosition is already in logical pixels (divided by the desktop's
// global scale), the unit of the display areas and of Desktop::setMousePosition. A simulated
// event says nothing about the real pointer: its own position counts and nothing is warped.
void beginKnobDrag (KnobDragState& s, const juce::MouseEvent& e)
{
    s.startPoint = isSimulatedMouseInput() ? e.getScreenPosition().toFloat() : e.source.getScreenPosition();
    s.accumulatedOffset = 0.0f;
    // This drops the flag without restoring a cursor, so a drag that has hidden it must be ended
    // or cancelled before the next one begins.
    s.cursorHidden = false;
    s.warpPending = false;
    s.currentY = e.position.y;
}

// Returns the drag's y in the component's coordinates, including the distance covered before each
// pointer move; turning it into a knob value is left to the caller.
float dragKnobValue (KnobDragState& s, const juce::MouseEvent& e)
{
    auto* component = e.eventComponent;
    const std::function<float (juce::Point<float>)> toLocalY = [component] (juce::Point<float> screen)
    { return component->getLocalPoint (nullptr, screen).y; };

    if (isSimulatedMouseInput())
        return advanceKnobDrag (s, e.getScreenPosition().toFloat(), e.position.y, {}, nullptr).y;

    const auto step = advanceKnobDrag (s, e.source.getScreenPosition(), e.position.y, currentDisplayAreas(),
                                       component != nullptr ? &toLocalY : nullptr);
    // A step asks for a move only when toLocalY was passed, so component is not null in this
    // block.
    if (step.movePointer)
    {
        if (step.hideCursor)
        {
            s.savedCursor = component->getMouseCursor();
            s.cursorOwner = component;
            component->setMouseCursor (juce::MouseCursor::NoCursor);
        }
        juce::Desktop::setMousePosition (step.pointerTarget);
        // The event is const and the update is not, so it is called on a copy of the source.
        juce::MouseInputSource source (e.source);
        source.forceMouseCursorUpdate();
    }
    return step.y;
}

void endKnobDrag (KnobDragState& s, const juce::MouseEvent& e)
{
    // The saved cursor is given back to the component that receives this event.
    if (s.cursorHidden && e.eventComponent != nullptr)
        s.cursorOwner = e.eventComponent;
    showCursorAndPlacePointer (s, e.source);
}

void cancelKnobDrag (KnobDragState& s)
{
    // There is no event to take a source from here, so the main mouse stands in.
    showCursorAndPlacePointer (s, juce::Desktop::getInstance().getMainMouseSource());
    s.accumulatedOffset = 0.0f;
}

juce::Image loadImageResource (int index)
{
    const auto r = resources::get (index);
    if (r.isEmpty())
        return {};
    // The cache is keyed by the data's address, so repeated calls share one decoded image while it
    // stays cached, including one put there by predecodeImageResources.
    return juce::ImageCache::getFromMemory (r.data, (int) r.size);
}

void predecodeImageResources (std::initializer_list<int> indices)
{
    // Keyed as juce::ImageCache::getFromMemory keys them: by the data's address. The workers
    // only decode; the cache is filled on the calling thread.
    struct Job
    {
        resources::Resource data;
        juce::Image image;
    };
    std::vector<Job> jobs;
    // Skips resources that are empty or already cached. An index listed twice is decoded twice, as
    // the cache is filled only at the end.
    for (const int index : indices)
        if (const auto r = resources::get (index); ! r.isEmpty()
                                                   && juce::ImageCache::getFromHashCode ((juce::int64) (juce::pointer_sized_int) r.data).isNull())
            jobs.push_back ({ r, {} });

    std::vector<std::thread> workers;
    workers.reserve (jobs.size());
    // Each thread writes to its own job by reference, so jobs must not grow or be destroyed before
    // all of them are joined.
    for (auto& job : jobs)
        workers.emplace_back ([&job] { job.image = juce::ImageFileFormat::loadFrom (job.data.data, job.data.size); });
    for (auto& worker : workers)
        worker.join();
    // An image that failed to decode is not cached, so loadImageResource will try it again.
    for (const auto& job : jobs)
        if (job.image.isValid())
            juce::ImageCache::addImageToCache (job.image, (juce::int64) (juce::pointer_sized_int) job.data.data);
}

juce::Font getDisplayFont (float height, float extraKerning)
{
    return makeFont (ToolkitTypefaces::getInstance()->display, height, extraKerning);
}

juce::Font getMonoFont (float height)
{
    return makeFont (ToolkitTypefaces::getInstance()->mono, height, 0.0f);
}

juce::Font getBoldFont (float height, float extraKerning)
{
    return makeFont (ToolkitTypefaces::getInstance()->bold, height, extraKerning);
}

float textWidth (const juce::Font& font, const juce::String& text)
{
    return ToolkitTypefaces::getInstance()->textWidth (font, text);
}

void addSimplifiedPolyline (juce::Path& path, const juce::Point<float>* points, int count, float tolerance)
{
    if (count <= 0)
        return;
    // A single point yields a sub-path with a start and no line.
    path.startNewSubPath (points[0]);

    // Greedy: each segment runs from the last point kept as far as every point it passes stays
    // within tolerance of it (runs are short, so checking them all again is cheap).
    constexpr int longestRun = 32;
    // Distances are compared squared, which saves a square root for each point.
    const float limit = tolerance * tolerance;
    const auto passesNear = [&] (int first, int last)
    {
        const auto a = points[first], d = points[last] - a;
        const float length = d.x * d.x + d.y * d.y;
        for (int i = first + 1; i < last; ++i)
        {
            const auto e = points[i] - a;
            // t is held to the segment, so a point beyond either end is measured to that end. When
            // both ends coincide, t is 0 and the distance to that point counts.
            const float t = length > 0.0f ? juce::jlimit (0.0f, 1.0f, (e.x * d.x + e.y * d.y) / length) : 0.0f;
            const auto off = e - d * t;
            if (off.x * off.x + off.y * off.y > limit)
                return false;
        }
        return true;
    };
    for (int anchor = 0; anchor < count - 1;)
    {
        // The next point is accepted untested, so each pass advances and the last point is kept.
        // For (0,0), (1,0), (2,0), (3,5) with tolerance 0.05, the first segment reaches (2,0);
        // going on to (3,5) would miss (1,0) by about 0.86, so a second segment starts there.
        int end = anchor + 1;
        while (end + 1 < count && end + 1 - anchor <= longestRun && passesNear (anchor, end + 1))
            ++end;
        path.lineTo (points[end]);
        anchor = end;
    }
}

float curveTolerance (juce::Graphics& g)
{
    // A twentieth of a device pixel in g's units: 0.025 at scale 2. The lower bound on the scale
    // prevents a division by zero and caps the result at 5.
    return 0.05f / juce::jmax (0.01f, g.getInternalContext().getPhysicalPixelScaleFactor());
}

juce::Colour lightenColour (juce::Colour c, float amount)
{
    // Shrinks each channel's distance to 255 by f. Amount 1 gives f = 0.625, so 95 becomes 255 -
    // 160 * 0.625 = 155; amount 0 changes nothing, and alpha is kept.
    const float f = 1.0f / (1.0f + 0.6f * juce::jlimit (0.0f, 1.0f, amount));
    const auto lighten = [f] (juce::uint8 channel)
    { return (juce::uint8) (255.0f - (255.0f - (float) channel) * f); };
    return juce::Colour (lighten (c.getRed()), lighten (c.getGreen()), lighten (c.getBlue()), c.getAlpha());
}

void strokeKnobArc (juce::Graphics& g, float cx, float cy, float radius, float fromAngle, float toAngle,
                    float thickness, juce::Colour colour)
{
    // With nothing to paint, no outline is built and none is pushed out of the cache.
    if (g.getClipBounds().isEmpty())
        return;
    g.setColour (colour);
    // The leading 0 marks an arc and keeps it apart from the knob pointer, which uses 1. Every
    // value the lambda draws from must also be in this list, or a changed arc would get an old
    // outline.
    fillKnobStroke (g, { 0.0f, cx, cy, radius, fromAngle, toAngle, thickness, 0.0f }, thickness,
                    [=] (juce::Path& arc) { arc.addCentredArc (cx, cy, radius, radius, 0.0f, fromAngle, toAngle, true); });
}

void drawKnob (juce::Graphics& g, float x, float y, float size, float value, juce::Colour colour,
               const juce::Image& knobImage, bool ring)
{
    constexpr float start = -2.3561945f;
    const float a = x * kDesignScale, b = y * kDesignScale, c = size * kDesignScale;
    if (knobImage.isValid())
        g.drawImage (knobImage, { a, b, c, c }, juce::RectanglePlacement::stretchToFit);

    const float cx = a + c / 2.0f, cy = b + c / 2.0f;
    // Angles run clockwise from straight up. The value spans 270 degrees from -135: 0 gives -135,
    // 0.5 gives 0 and 1 gives 135.
    const float t = juce::jlimit (0.0f, 1.0f, value) * 4.712389f + start;

    // The ring runs clockwise from t and stops 80 degrees short of a full turn, so its gap turns
    // with the value.
    if (ring)
        strokeKnobArc (g, cx, cy, 0.2799f * c, t, t + 6.2831855f - 1.39626f, 0.0308f * c,
                       juce::Colour (0xff676767).withAlpha ((juce::uint8) 0x59));
    strokeKnobArc (g, cx, cy, 0.3799f * c, start, -start, 0.0317f * c, juce::Colours::white.withAlpha ((juce::uint8) 0x38));
    // Within about 0.001 radians of the start no value arc is drawn, since its rounded ends would
    // show as a dot at value 0.
    if (t > -2.3551946f)
        strokeKnobArc (g, cx, cy, 0.3799f * c, start, t, 0.0476f * c, colour.withAlpha ((juce::uint8) 0xf2));

    g.setColour (colour.withAlpha ((juce::uint8) 0xf2));
    // The thickness is not in the key because it follows from c, which is.
    fillKnobStroke (g, { 1.0f, cx, cy, c, t, 0.0f, 0.0f, 0.0f }, 0.0476f * c, [=] (juce::Path& pointer)
    {
        // Sine for x and minus cosine for y, as angle 0 points up and y grows downwards. The outer
        // end lies on the radius of the value arc.
        pointer.startNewSubPath (cx + std::sin (t) * 0.3799f * c, cy - std::cos (t) * 0.3799f * c);
        pointer.lineTo (cx + std::sin (t) * 0.3107f * c, cy - std::cos (t) * 0.3107f * c);
    });
}

// e is the x position where the filled part ends, in the same design units as x, not a fraction of
// w.
void drawValueBar (juce::Graphics& g, float x, float y, float w, float h, float e, juce::Colour fill, juce::Colour track)
{
    const float k = kDesignScale;
    g.setColour (fill);
    // The fill covers the whole bar and the track is then painted over the part right of e, which
    // gives the fill a straight end there.
    g.fillRoundedRectangle (x * k, y * k, w * k, h * k, h * k / 2.0f);

    const float top = y * k, bottom = (y + h) * k, left = e * k, right = (x + w) * k;
    // The corner may take at most half of what is left of the bar: with h = 10 and 4 units left,
    // rx is 2 units instead of 5, so the curve does not reach back past e.
    const float rx = juce::jmin ((x + w - e) * k / 2.0f, h * k / 2.0f);
    const float ry = h * k / 2.0f;
    juce::Path rest;
    rest.startNewSubPath (left, top);
    rest.lineTo (right - rx, top);
    rest.cubicTo (right - 0.45f * rx, top, right, top + 0.45f * ry, right, top + ry);
    rest.lineTo (right, bottom - ry);
    rest.cubicTo (right, bottom - 0.45f * ry, right - 0.45f * rx, bottom, right - rx, bottom);
    rest.lineTo (left, bottom);
    rest.closeSubPath();
    g.setColour (track);
    g.fillPath (rest);
}

void drawToggleSwitch (juce::Graphics& g, juce::Rectangle<float> r, float position, juce::Colour colour, bool colourForced)
{
    const float t = juce::jlimit (0.0f, 1.0f, position);
    if (! colourForced)
        colour = juce::Colour (0xff5a5c5e).interpolatedWith (colour, t);

    const float x = r.getX(), y = r.getY(), w = r.getWidth(), h = r.getHeight();
    const float lw = juce::jmax (0.105f * h, 1.0f);
    g.setColour (colour);
    // A stroke is centred on its path, so the rectangle is inset by half the line width to keep
    // the outline within r.
    g.drawRoundedRectangle (x + lw / 2.0f, y + lw / 2.0f, juce::jmax (w - lw, 0.0f), juce::jmax (h - lw, 0.0f),
                            h / 2.0f - lw / 2.0f, lw);

    const float pad = 0.14f * h;
    // The dot's radius is what remains of half the height after line and gap: for h = 20, 10 - 2.8
    // - 2.1 = 5.1. Its centre then travels from x + 10 to x + w - 10.
    const float u = h / 2.0f - pad - lw;
    const float left = x + lw + pad + u, right = x + w - lw - pad - u;
    const float cx = left + (right - left) * t, cy = y + h / 2.0f;
    g.fillEllipse (cx - u, cy - u, 2.0f * u, 2.0f * u);

    g.setColour (colour.withBrightness (juce::jmin (1.0f, colour.getBrightness() * 1.5f)));
    const float v = 0.6f * u;
    g.fillEllipse (cx - v, cy - v, 2.0f * v, 2.0f * v);
}

void drawBackArrow (juce::Graphics& g, const juce::Image& arrow, float hover)
{
    if (arrow.isNull())
        return;
    g.setOpacity (0.9f + 0.1f * juce::jlimit (0.0f, 1.0f, hover));
    g.drawImage (arrow, { 66.666664f, 107.794365f, 14.593699f, 5.3067994f }, juce::RectanglePlacement::stretchToFit);
    // Leaves g at full opacity, not at what the caller had set before.
    g.setOpacity (1.0f);
}

std::unique_ptr<juce::Drawable> makeTintedIcon()
{
    static const juce::Colour tint (0xff727578);
    const auto r = resources::get (resources::footerLogo);
    if (r.isEmpty())
        return nullptr;
    auto icon = juce::Drawable::createFromImageData (r.data, r.size);
    // The drawable is null when the data cannot be parsed. Each call parses anew, so recolouring
    // affects this copy alone.
    if (icon != nullptr)
        icon->replaceColour (juce::Colours::white, tint);
    return icon;
}

bool stepHoverAmounts (float* amounts, int hoveredId, float rate)
{
    bool moving = false;
    // amounts must hold at least 24 values. A hoveredId outside 0 to 23 matches none, so all of
    // them fade out.
    for (int i = 0; i < 24; ++i)
    {
        const float target = i == hoveredId ? 1.0f : 0.0f;
        // Each step covers a share of the remaining distance and would only creep up on the
        // target, so the last 0.002 is snapped. From 0 to 1 at rate 0.5, nine calls return true
        // and the tenth sets exactly 1; it returns false if no other amount is moving.
        if (std::abs (target - amounts[i]) > 0.002f)
        {
            amounts[i] += (target - amounts[i]) * rate;
            moving = true;
        }
        else
        {
            amounts[i] = target;
        }
    }
    return moving;
}
} // namespace morvel
