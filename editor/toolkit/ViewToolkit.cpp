#include "editor/toolkit/ViewToolkit.h"

#include "resources/Resources.h"

#include <cmath>
#include <thread>

namespace morvel
{
namespace
{
// The embedded typefaces, made once on first use and released when JUCE shuts down, so a
// plug-in that is unloaded holds no typeface of its own past that point.
class ToolkitTypefaces : private juce::DeletedAtShutdown
{
public:
    ToolkitTypefaces()
        : display (load (resources::displayFont)), mono (load (resources::monoFont)), bold (load (resources::boldFont))
    {
    }

    ~ToolkitTypefaces() override { clearSingletonInstance(); }

    // JUCE's default sans typeface stands in for a font that is not embedded.
    const juce::Typeface::Ptr display, mono, bold;

    JUCE_DECLARE_SINGLETON (ToolkitTypefaces, false)

private:
    static juce::Typeface::Ptr load (int index)
    {
        const auto r = resources::get (index);
        juce::Typeface::Ptr typeface;
        if (! r.isEmpty())
            typeface = juce::Typeface::createSystemTypefaceFor (r.data, r.size);
        return typeface != nullptr ? typeface : juce::Font (12.0f).getTypefacePtr();
    }
};

JUCE_IMPLEMENT_SINGLETON (ToolkitTypefaces)

juce::Font makeFont (const juce::Typeface::Ptr& typeface, float height, float extraKerning)
{
    auto font = juce::Font (typeface).withHeight (height);
    if (extraKerning != 0.0f)
        font.setExtraKerningFactor (extraKerning);
    return font;
}

KnobDragStep settled (float y)
{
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
    const float x = juce::jlimit (a.getX() + in, a.getX() + in + juce::jmax (a.getWidth() - 2.0f * in, 0.0f), p.x);
    const float y = juce::jlimit (a.getY() + in, a.getY() + in + juce::jmax (a.getHeight() - 2.0f * in, 0.0f), p.y);
    return juce::Point<float> (x, y).roundToInt();
}

int simulatedInputDepth = 0; // message thread only

void showCursorAndPlacePointer (KnobDragState& state, juce::MouseInputSource source)
{
    if (state.cursorHidden)
    {
        if (auto* owner = state.cursorOwner.getComponent())
            owner->setMouseCursor (state.savedCursor);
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
    const juce::Rectangle<int>* nearest = nullptr;
    int nearestDistance = std::numeric_limits<int>::max();
    for (const auto& a : displays)
    {
        if (a.contains (point))
            return &a;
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
    if (s.warpPending)
    {
        // An event generated before the pointer moved still carries the old position.
        if (p.getDistanceFrom (s.lastRawPoint) < p.getDistanceFrom (s.warpPoint))
            return settled (s.currentY);
        s.warpPending = false;
    }

    s.currentY = eventY + s.accumulatedOffset;
    if (toLocalY == nullptr)
        return settled (s.currentY);

    if (isOnAnyDisplay ({ p.x, p.y + 3.0f }, displays) && isOnAnyDisplay ({ p.x, p.y - 3.0f }, displays))
        return settled (s.currentY);

    auto w = s.startPoint;
    if (const auto* area = displayAreaFor (w.roundToInt(), displays))
        w = clampInside (w, area, 120).toFloat();

    s.warpPoint = w;
    s.accumulatedOffset += eventY - (*toLocalY) (w);
    s.lastRawPoint = p;

    KnobDragStep step;
    step.y = s.currentY;
    step.movePointer = true;
    step.hideCursor = ! s.cursorHidden;
    step.pointerTarget = w.roundToInt();
    s.cursorHidden = true;
    s.warpPending = true;
    return step;
}

juce::Point<int> knobReleasePoint (juce::Point<float> lastRawPoint, const DisplayAreas& displays)
{
    return clampInside (lastRawPoint, displayAreaFor (lastRawPoint.roundToInt(), displays), 4);
}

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
    s.cursorHidden = false;
    s.warpPending = false;
    s.currentY = e.position.y;
}

float dragKnobValue (KnobDragState& s, const juce::MouseEvent& e)
{
    auto* component = e.eventComponent;
    const std::function<float (juce::Point<float>)> toLocalY = [component] (juce::Point<float> screen)
    { return component->getLocalPoint (nullptr, screen).y; };

    if (isSimulatedMouseInput())
        return advanceKnobDrag (s, e.getScreenPosition().toFloat(), e.position.y, {}, nullptr).y;

    const auto step = advanceKnobDrag (s, e.source.getScreenPosition(), e.position.y, currentDisplayAreas(),
                                       component != nullptr ? &toLocalY : nullptr);
    if (step.movePointer)
    {
        if (step.hideCursor)
        {
            s.savedCursor = component->getMouseCursor();
            s.cursorOwner = component;
            component->setMouseCursor (juce::MouseCursor::NoCursor);
        }
        juce::Desktop::setMousePosition (step.pointerTarget);
        juce::MouseInputSource source (e.source);
        source.forceMouseCursorUpdate();
    }
    return step.y;
}

void endKnobDrag (KnobDragState& s, const juce::MouseEvent& e)
{
    if (s.cursorHidden && e.eventComponent != nullptr)
        s.cursorOwner = e.eventComponent;
    showCursorAndPlacePointer (s, e.source);
}

void cancelKnobDrag (KnobDragState& s)
{
    showCursorAndPlacePointer (s, juce::Desktop::getInstance().getMainMouseSource());
    s.accumulatedOffset = 0.0f;
}

juce::Image loadImageResource (int index)
{
    const auto r = resources::get (index);
    if (r.isEmpty())
        return {};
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
    for (const int index : indices)
        if (const auto r = resources::get (index); ! r.isEmpty()
                                                   && juce::ImageCache::getFromHashCode ((juce::int64) (juce::pointer_sized_int) r.data).isNull())
            jobs.push_back ({ r, {} });

    std::vector<std::thread> workers;
    workers.reserve (jobs.size());
    for (auto& job : jobs)
        workers.emplace_back ([&job] { job.image = juce::ImageFileFormat::loadFrom (job.data.data, job.data.size); });
    for (auto& worker : workers)
        worker.join();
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
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (font, text, 0.0f, 0.0f);
    return glyphs.getBoundingBox (0, -1, true).getWidth();
}

juce::Colour lightenColour (juce::Colour c, float amount)
{
    const float f = 1.0f / (1.0f + 0.6f * juce::jlimit (0.0f, 1.0f, amount));
    const auto lighten = [f] (juce::uint8 channel)
    { return (juce::uint8) (255.0f - (255.0f - (float) channel) * f); };
    return juce::Colour (lighten (c.getRed()), lighten (c.getGreen()), lighten (c.getBlue()), c.getAlpha());
}

void strokeKnobArc (juce::Graphics& g, float cx, float cy, float radius, float fromAngle, float toAngle,
                    float thickness, juce::Colour colour)
{
    if (g.getClipBounds().isEmpty())
        return;
    juce::Path arc;
    arc.addCentredArc (cx, cy, radius, radius, 0.0f, fromAngle, toAngle, true);
    g.setColour (colour);
    g.strokePath (arc, juce::PathStrokeType (thickness, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

void drawKnob (juce::Graphics& g, float x, float y, float size, float value, juce::Colour colour,
               const juce::Image& knobImage, bool ring)
{
    constexpr float start = -2.3561945f;
    const float a = x * kDesignScale, b = y * kDesignScale, c = size * kDesignScale;
    if (knobImage.isValid())
        g.drawImage (knobImage, { a, b, c, c }, juce::RectanglePlacement::stretchToFit);

    const float cx = a + c / 2.0f, cy = b + c / 2.0f;
    const float t = juce::jlimit (0.0f, 1.0f, value) * 4.712389f + start;

    if (ring)
        strokeKnobArc (g, cx, cy, 0.2799f * c, t, t + 6.2831855f - 1.39626f, 0.0308f * c,
                       juce::Colour (0xff676767).withAlpha ((juce::uint8) 0x59));
    strokeKnobArc (g, cx, cy, 0.3799f * c, start, -start, 0.0317f * c, juce::Colours::white.withAlpha ((juce::uint8) 0x38));
    if (t > -2.3551946f)
        strokeKnobArc (g, cx, cy, 0.3799f * c, start, t, 0.0476f * c, colour.withAlpha ((juce::uint8) 0xf2));

    juce::Path pointer;
    pointer.startNewSubPath (cx + std::sin (t) * 0.3799f * c, cy - std::cos (t) * 0.3799f * c);
    pointer.lineTo (cx + std::sin (t) * 0.3107f * c, cy - std::cos (t) * 0.3107f * c);
    g.setColour (colour.withAlpha ((juce::uint8) 0xf2));
    g.strokePath (pointer, juce::PathStrokeType (0.0476f * c, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

void drawValueBar (juce::Graphics& g, float x, float y, float w, float h, float e, juce::Colour fill, juce::Colour track)
{
    const float k = kDesignScale;
    g.setColour (fill);
    g.fillRoundedRectangle (x * k, y * k, w * k, h * k, h * k / 2.0f);

    const float top = y * k, bottom = (y + h) * k, left = e * k, right = (x + w) * k;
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
    g.drawRoundedRectangle (x + lw / 2.0f, y + lw / 2.0f, juce::jmax (w - lw, 0.0f), juce::jmax (h - lw, 0.0f),
                            h / 2.0f - lw / 2.0f, lw);

    const float pad = 0.14f * h;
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
    g.setOpacity (1.0f);
}

std::unique_ptr<juce::Drawable> makeTintedIcon()
{
    static const juce::Colour tint (0xff727578);
    const auto r = resources::get (resources::footerLogo);
    if (r.isEmpty())
        return nullptr;
    auto icon = juce::Drawable::createFromImageData (r.data, r.size);
    if (icon != nullptr)
        icon->replaceColour (juce::Colours::white, tint);
    return icon;
}

bool stepHoverAmounts (float* amounts, int hoveredId, float rate)
{
    bool moving = false;
    for (int i = 0; i < 24; ++i)
    {
        const float target = i == hoveredId ? 1.0f : 0.0f;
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
