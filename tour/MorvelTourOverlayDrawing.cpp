/*
 * Paints the overlay from back to front: the scrim with its hole, the pointer and step card, the
 * intro or outro card, the click ripple and the virtual cursor. It reads the state the animation
 * code writes and changes only its own caches. Spotlight and cursor shapes are compared with their
 * inputs on each paint and rebuilt when these differ, while opaque cards come from layers
 * identified by a content key. The step and intro cards share cardBounds and bodyLayout, so the
 * layout has to match the current state before painting.
 */
#include "tour/MorvelTourOverlay.h"

#include "editor/toolkit/ViewToolkit.h"

#include <cmath>

using namespace morvel::tour;

namespace
{
const juce::Colour cardText (0xffd9d9d9);
const juce::Colour rimColour (0xfff2f0ed);
constexpr float buttonCorner = 4.6434493f;
constexpr juce::uint32 panelColour = 0xff0a0a0a;

// The colour with its own alpha times a, rounded (JUCE's withMultipliedAlpha truncates).
juce::Colour multipliedAlpha (juce::Colour c, float a)
{
    // For colours that carry an alpha of their own, which withAlpha alone would replace: 0x1f is
    // 31, and at a = 0.6 it becomes 18.6, rounded to 19.
    return c.withAlpha ((juce::uint8) juce::jlimit (0, 255, juce::roundToInt ((float) c.getAlpha() * a)));
}

// The tip is at the origin, so scaling for a press and moving to cursorPos both keep the tip on
// the point being clicked.
juce::Path cursorArrow()
{
    juce::Path arrow;
    arrow.startNewSubPath (0.0f, 0.0f);
    arrow.lineTo (0.0f, 15.8f);
    arrow.lineTo (3.75f, 12.35f);
    arrow.lineTo (6.25f, 18.1f);
    arrow.lineTo (8.7f, 17.05f);
    arrow.lineTo (6.25f, 11.45f);
    arrow.lineTo (11.3f, 11.45f);
    arrow.closeSubPath();
    return arrow;
}

// The largest rectangle of whole units, centred on box, lying inside the convex outline at
// least clearance from every edge; empty when there is none.
juce::Rectangle<int> clearInterior (const std::vector<juce::Point<float>>& outline, juce::Rectangle<float> box,
                                    float clearance)
{
    // Twice the signed area of the polygon; only its sign is used. The square (0,0), (10,0),
    // (10,10), (0,10) gives 200, so side is 1.
    double area = 0.0;
    for (size_t i = 0; i < outline.size(); ++i)
    {
        const auto a = outline[i], b = outline[(i + 1) % outline.size()];
        area += (double) a.x * b.y - (double) b.x * a.y;
    }
    const float side = area >= 0.0 ? 1.0f : -1.0f; // inside is positive whichever way the outline runs

    // Testing the four corners is enough: a point set between them cannot cross a straight edge
    // that all of them clear.
    const auto inside = [&] (juce::Rectangle<int> r)
    {
        const juce::Point<float> corners[] { r.getTopLeft().toFloat(), r.getTopRight().toFloat(),
                                             r.getBottomLeft().toFloat(), r.getBottomRight().toFloat() };
        for (size_t i = 0; i < outline.size(); ++i)
        {
            const auto a = outline[i], b = outline[(i + 1) % outline.size()];
            const auto d = b - a;
            const float length = std::hypot (d.x, d.y);
            // Repeated points form an edge without a direction, which would reject every
            // rectangle.
            if (length < 0.0001f)
                continue;
            // The cross product is the distance from the edge times its length, so multiplying the
            // clearance avoids a division. In the square above, a corner 4 units inside the top
            // edge gives 40 against 3 x 10 and passes.
            for (const auto& p : corners)
                if (side * (d.x * (p.y - a.y) - d.y * (p.x - a.x)) < clearance * length)
                    return false;
        }
        return true;
    };

    const auto centre = box.getCentre();
    juce::Rectangle<int> best;
    // Halves the range of scale factors ten times, ending within a thousandth of the box's size.
    // best holds only rectangles that passed the test, so stopping early costs size and never
    // clearance.
    float lo = 0.0f, hi = 1.0f;
    for (int i = 0; i < 10; ++i)
    {
        const float f = 0.5f * (lo + hi);
        const auto r = morvel::largestWithin (juce::Rectangle<float> (box.getWidth() * f, box.getHeight() * f).withCentre (centre));
        if (! r.isEmpty() && inside (r))
        {
            best = r;
            lo = f;
        }
        else
            hi = f;
    }
    return best;
}

// A stroke of 1.25 reaches about 0.6 units to either side of the outline, well within the 3 units
// that the spotlight's area and clear rectangles allow for.
const juce::PathStrokeType rimStroke (1.25f, juce::PathStrokeType::curved, juce::PathStrokeType::butt);
// Radius and offset serve both the shadow itself and the size of its mask in updateCursorShape;
// the two uses have to agree or the blur would be cut off.
constexpr int shadowRadius = 5;
const juce::Point<int> shadowOffset (0, 2);
} // namespace

void MorvelTourOverlay::paint (juce::Graphics& g)
{
    paintOverlay (g);
}

// Each part is drawn only where the clip reaches it: the overlay paints over every area that
// is repainted below it, most of them far from the spotlight, the cards and the cursor.
void MorvelTourOverlay::paintOverlay (juce::Graphics& g)
{
    paintScrim (g);

    // Closed is included so that the step card and pointer can fade out with the tour; a tour
    // closed from the intro has no step card to fade.
    if ((state == TourState::Steps || state == TourState::Closed) && ! closedFromIntro)
    {
        if (const float p = pointerProgress; p > 0.0f)
        {
            // The line grows from the tip on the target towards the card: at p = 0.5 it reaches
            // halfway to pointerBase.
            const auto end = pointerTip + (pointerBase - pointerTip) * p;
            // A level or upright line has a rectangle without height or width; the margin gives it
            // an area to test and also covers the dot of radius 2.5.
            const auto reach = juce::Rectangle<float> (pointerTip, end).expanded (3.5f).getSmallestIntegerContainer();
            if (g.clipRegionIntersects (reach))
            {
                // The line is at full strength from p = 2/3 and the dot already from p = 1/2; both
                // also fade with the scrim.
                g.setColour (rimColour.withAlpha (std::min (1.5f * p, 1.0f) * 0.6f * scrimAlpha));
                g.drawLine ({ pointerTip, end }, 1.0f);
                g.setColour (rimColour.withAlpha (std::min (2.0f * p, 1.0f) * 0.95f * scrimAlpha));
                g.fillEllipse (pointerTip.x - 2.5f, pointerTip.y - 2.5f, 5.0f, 5.0f);
            }
        }
        if (cardAlpha > 0.0f)
            paintStepCard (g);
    }

    if (introAlpha > 0.0f && cardBounds.getWidth() > 0.0f && cardBounds.getHeight() > 0.0f)
        paintIntroCard (g);

    if (const float q = pulsePhase; q >= 0.0f)
    {
        // The radius grows quickly and then slows, from 3 to 17: at q = 0.5 it is already 0.875 x
        // 14 + 3 = 15.25, with the ring at half its first opacity.
        const float r = (1.0f - std::pow (1.0f - std::min (q, 1.0f), 3.0f)) * 14.0f + 3.0f;
        const juce::Rectangle<float> ring (pulseCentre.x - r, pulseCentre.y - r, 2.0f * r, 2.0f * r);
        if (g.clipRegionIntersects (ring.expanded (2.0f).getSmallestIntegerContainer()))
        {
            g.setColour (rimColour.withAlpha ((1.0f - q) * 0.6f));
            g.drawEllipse (ring, 1.2f);
        }
    }

    if (cursorAlpha > 0.0f)
        paintCursor (g);
}

void MorvelTourOverlay::updateSpotlightShape()
{
    auto& s = spotShape;
    const bool wanted = (spotTarget.has_value() || spotMoving) && spotOutline.size() >= 3;
    const juce::Point<int> size (getWidth(), getHeight());
    // Compares the outline point by point, so a resting spotlight costs this check only, while a
    // moving one is rebuilt on each paint.
    if (s.made && s.wanted == wanted && s.size == size && (! wanted || s.outline == spotOutline))
        return;

    s.made = true;
    s.wanted = wanted;
    s.size = size;
    s.outline = wanted ? spotOutline : std::vector<juce::Point<float>>();
    s.spot = wanted ? polygonPath (spotOutline) : juce::Path();
    const auto bounds = s.spot.getBounds();
    // A spotlight that is still nearly a point gets neither hole nor rim.
    s.hole = wanted && bounds.getWidth() > 0.5f;
    // A scale of 0 makes spotlightRim build the stroke again from the new polygon.
    s.rim.clear();
    s.rimScale = 0.0f;

    s.scrim.clear();
    // The rectangle runs 4 units past each side, so its own edges stay outside the view.
    s.scrim.addRectangle (-4.0f, -4.0f, std::max ((float) size.x + 8.0f, 0.0f), std::max ((float) size.y + 8.0f, 0.0f));
    s.area = {};
    s.clear = {};
    if (s.hole)
    {
        s.scrim.addPath (s.spot);
        // area has to contain the rim, which lies partly outside the hole; clear has to stay
        // inside it.
        s.area = bounds.expanded (3.0f).getSmallestIntegerContainer();
        s.clear = clearInterior (spotOutline, bounds, 3.0f);
    }
    // With the even-odd rule the spotlight inside the rectangle becomes a hole, whichever way its
    // outline runs.
    s.scrim.setUsingNonZeroWinding (false);
}

// Needs updateSpotlightShape to have run first in the same paint, since it strokes the polygon
// kept there.
const juce::Path& MorvelTourOverlay::spotlightRim (juce::Graphics& g)
{
    // Graphics::strokePath flattens curves for the device's pixel scale; the stroke is kept per scale.
    const float scale = g.getInternalContext().getPhysicalPixelScaleFactor();
    if (spotShape.rimScale != scale)
    {
        spotShape.rim.clear();
        rimStroke.createStrokedPath (spotShape.rim, spotShape.spot, {}, scale);
        spotShape.rimScale = scale;
    }
    return spotShape.rim;
}

// The scrim is filled as one path over the whole clip, as it always was: JUCE's rasteriser
// gives the last pixel column of the clip a 255/256 share of a path that runs past it, and a
// fill split into parts would move that column. Only the inside of the hole is left out.
void MorvelTourOverlay::paintScrim (juce::Graphics& g)
{
    if (scrimAlpha <= 0.0f)
        return;
    updateSpotlightShape();
    const auto& s = spotShape;
    // Restores the clip afterwards; otherwise the cards and the cursor would be missing inside the
    // hole.
    const juce::Graphics::ScopedSaveState saved (g);
    if (! s.clear.isEmpty())
    {
        g.excludeClipRegion (s.clear);
        // A repaint that lies wholly in the hole, such as one from the demo editor behind it, ends
        // here without filling anything.
        if (g.isClipEmpty())
            return;
    }
    g.setColour (juce::Colours::black.withAlpha (0.7f * scrimAlpha));
    g.fillPath (s.scrim);
    if (s.hole && g.clipRegionIntersects (s.area))
    {
        g.setColour (rimColour.withAlpha (0.95f * scrimAlpha));
        g.fillPath (spotlightRim (g));
    }
}

void MorvelTourOverlay::drawCardPanel (juce::Graphics& g, juce::Rectangle<float> r, float a)
{
    g.setColour (juce::Colour (panelColour).withAlpha (a));
    g.fillRoundedRectangle (r, 8.0f);
    g.setColour (cardText.withAlpha (0.2f * a));
    // Moving the outline in by half a unit keeps its 1 unit stroke within r; the limits at 0 keep
    // a tiny panel from getting a negative size.
    g.drawRoundedRectangle ({ r.getX() + 0.5f, r.getY() + 0.5f, std::max (r.getWidth() - 1.0f, 0.0f),
                              std::max (r.getHeight() - 1.0f, 0.0f) },
                            8.0f, 1.0f);
}

void MorvelTourOverlay::drawPrimaryButton (juce::Graphics& g, juce::Rectangle<float> r, const juce::String& caption,
                                           bool hovered, float a)
{
    if (r.isEmpty())
        return;
    // An opaque base goes under the tint so that the button looks the same whatever is behind it;
    // hovering turns the tint white and the caption dark.
    g.setColour (juce::Colour (0xff141414).withAlpha (a));
    g.fillRoundedRectangle (r, buttonCorner);
    g.setColour (hovered ? juce::Colours::white.withAlpha (a) : multipliedAlpha (juce::Colour (0x1fd9d9d9), a));
    g.fillRoundedRectangle (r, buttonCorner);
    g.setColour (cardText.withAlpha (a));
    g.drawRoundedRectangle ({ r.getX() + 0.5f, r.getY() + 0.5f, r.getWidth() - 1.0f, r.getHeight() - 1.0f },
                            buttonCorner, 1.0f);
    g.setColour ((hovered ? juce::Colour (0xff1a1a1a) : cardText).withAlpha (a));
    g.setFont (morvel::getDisplayFont (8.5f, 0.086f));
    g.drawText (caption, juce::Rectangle<float> (r.getX(), r.getY() + 0.5f, r.getWidth(), r.getHeight()),
                juce::Justification::centred, false);
}

void MorvelTourOverlay::drawTextButton (juce::Graphics& g, int id, const juce::String& caption, float a, bool underline)
{
    // cardButtonBounds gives an empty rectangle for a button the current state does not show, and
    // nothing is drawn for it.
    const auto r = cardButtonBounds (id);
    if (r.isEmpty())
        return;
    const bool hovered = hoveredButton == id;
    const auto font = morvel::getDisplayFont (8.0f, 0.086f);
    g.setColour (multipliedAlpha (morvel::lightenColour (juce::Colour (0x8cd9d9d9), hovered ? 1.0f : 0.0f), a));
    g.setFont (font);
    g.drawText (caption, r, juce::Justification::centred, false);
    if (underline)
    {
        // The line is as wide as the caption and not the button: a caption of 30 units in a button
        // of 60 starts it 15 units in.
        const float u = morvel::textWidth (font, caption);
        g.setColour (cardText.withAlpha ((hovered ? 0.9f : 0.32f) * a));
        g.fillRect (r.getX() + r.getWidth() / 2.0f - u / 2.0f, r.getY() + r.getHeight() / 2.0f + 7.0f, u, 1.0f);
    }
}

void MorvelTourOverlay::drawBodyText (juce::Graphics& g, float x, float y, float w, float a)
{
    // The text layout brings its own colours, so setting a colour on g would not fade it. A
    // transparency layer does, and is left out near full opacity because it costs an extra buffer.
    const bool layer = a < 0.999f;
    if (layer)
        g.beginTransparencyLayer (a);
    bodyLayout.draw (g, { x, y, w, bodyHeight + 2.0f });
    if (layer)
        g.endTransparencyLayer();
}

// A card at full opacity is drawn from its layer: the panel is opaque inside, so the layer's
// inner part, copied over the panel, holds the pixels direct drawing gives there; only the
// panel's edge is drawn directly. A fading card is drawn directly, element by element.
void MorvelTourOverlay::paintCard (juce::Graphics& g, morvel::LayerCache& layer, float a, std::uint64_t contentKey,
                                   void (MorvelTourOverlay::*content) (juce::Graphics&, float))
{
    if (! g.clipRegionIntersects (cardBounds.expanded (1.0f).getSmallestIntegerContainer()))
        return;
    // The content keeps more than 4 units from the panel's edge.
    const auto inner = morvel::largestWithin (cardBounds.reduced (4.0f));
    // Also the path for a card too small to have an inner part.
    if (a < 1.0f || inner.isEmpty())
    {
        drawCardPanel (g, cardBounds, a);
        (this->*content) (g, a);
        return;
    }

    {
        // This scope has to close before the layer is drawn, as inner is cut out of the clip
        // within it.
        const juce::Graphics::ScopedSaveState edge (g);
        g.excludeClipRegion (inner);
        if (! g.isClipEmpty())
            drawCardPanel (g, cardBounds, 1.0f);
    }
    layer.draw (g, inner, [this, content] (juce::Graphics& l)
    {
        // Within the layer the panel is plain: a rounded rectangle cut at the layer's edge
        // would lose part of its last column there (see paintScrim).
        l.setColour (juce::Colour (panelColour));
        // Reaches 1.5 units beyond inner, so the layer is covered with panel colour up to its
        // edges and the text is drawn on an opaque ground.
        l.fillRect (cardBounds.reduced (2.5f));
        (this->*content) (l, 1.0f);
    }, contentKey);
}

void MorvelTourOverlay::paintStepCard (juce::Graphics& g)
{
    // drawStepCardContent indexes steps without a check and relies on this one.
    if (currentStep < 0 || currentStep >= (int) steps.size())
        return;
    const auto& step = steps[(size_t) currentStep];

    const juce::Graphics::ScopedSaveState saved (g);
    // The offset pushes the card out in the direction of its placement and shrinks to nothing as
    // cardSlide reaches 0; at 1 a card placed above sits 5 units higher.
    const float d = cardSlide * 5.0f;
    switch (step.placement)
    {
        case CardPlacement::Above: g.addTransform (juce::AffineTransform::translation (0.0f, -d)); break;
        case CardPlacement::Below: g.addTransform (juce::AffineTransform::translation (0.0f, d)); break;
        case CardPlacement::Left: g.addTransform (juce::AffineTransform::translation (-d, 0.0f)); break;
        case CardPlacement::Right: g.addTransform (juce::AffineTransform::translation (d, 0.0f)); break;
    }

    // The key lists the state the content is drawn from. Content that starts to depend on anything
    // else must add it here, or an old layer would be shown again.
    paintCard (g, stepCardLayer, cardAlpha * scrimAlpha,
               morvel::layerKey ({ (double) currentStep, (double) hoveredButton, cardBounds.getX(), cardBounds.getY(),
                                   cardBounds.getWidth(), cardBounds.getHeight(), bodyHeight }),
               &MorvelTourOverlay::drawStepCardContent);
}

void MorvelTourOverlay::drawStepCardContent (juce::Graphics& g, float a)
{
    const auto& step = steps[(size_t) currentStep];
    const float x = cardBounds.getX(), y = cardBounds.getY(), w = cardBounds.getWidth();

    g.setFont (morvel::getDisplayFont (8.0f, 0.086f));
    g.setColour (cardText.withAlpha (0.45f * a));
    // Counts from 1 for the reader: currentStep 2 of ten steps reads "3 / 10".
    g.drawText (juce::String (currentStep + 1) + " / " + juce::String ((int) steps.size()),
                juce::Rectangle<float> (x + 18.0f, y + 17.0f, 80.0f, 10.0f), juce::Justification::centredLeft, false);

    const auto c = cardButtonBounds (Close);
    // The cross keeps 6 units from each side of its button, so a button of 20 units would get a
    // cross of 8; the button's larger rectangle is kept around it.
    const juce::Rectangle<float> cross (c.getX() + 6.0f, c.getY() + 6.0f, std::max (c.getWidth() - 12.0f, 0.0f),
                                        std::max (c.getHeight() - 12.0f, 0.0f));
    g.setColour (multipliedAlpha (morvel::lightenColour (juce::Colour (0x80d9d9d9), hoveredButton == Close ? 1.0f : 0.0f),
                                  a));
    g.drawLine ({ cross.getTopLeft(), cross.getBottomRight() }, 1.2f);
    g.drawLine ({ cross.getTopRight(), cross.getBottomLeft() }, 1.2f);

    g.setFont (morvel::getDisplayFont (13.0f, 0.1f));
    g.setColour (cardText.withAlpha (a));
    g.drawText (step.title, juce::Rectangle<float> (x + 18.0f, y + 38.0f, w - 36.0f, 17.0f),
                juce::Justification::centredLeft, false);

    drawBodyText (g, x + 18.0f, y + 65.0f, w - 36.0f, a);
    drawTextButton (g, Back, "BACK", a, false);
    drawPrimaryButton (g, cardButtonBounds (Next), currentStep == (int) steps.size() - 1 ? "FINISH" : "NEXT",
                       hoveredButton == Next, a);
}

void MorvelTourOverlay::paintIntroCard (juce::Graphics& g)
{
    const juce::Graphics::ScopedSaveState saved (g);
    g.addTransform (juce::AffineTransform::translation (0.0f, introSlide * 6.0f));
    // state and closedFromIntro belong to the key because together they choose between the intro
    // and outro texts.
    paintCard (g, introCardLayer, introAlpha,
               morvel::layerKey ({ (double) state, closedFromIntro ? 1.0 : 0.0, (double) hoveredButton, cardBounds.getX(),
                                   cardBounds.getY(), cardBounds.getWidth(), cardBounds.getHeight(), bodyHeight }),
               &MorvelTourOverlay::drawIntroCardContent);
}

void MorvelTourOverlay::drawIntroCardContent (juce::Graphics& g, float a)
{
    const float x = cardBounds.getX(), y = cardBounds.getY(), w = cardBounds.getWidth(), h = cardBounds.getHeight();
    // A tour closed from its intro card keeps showing the intro's text while it fades; closed
    // later, it keeps the outro's.
    const bool intro = state == TourState::Intro || (state == TourState::Closed && closedFromIntro);

    g.setFont (morvel::getDisplayFont (8.0f, 0.086f));
    g.setColour (cardText.withAlpha (0.45f * a));
    g.drawText (intro ? "WELCOME TO QUIRN" : "THAT'S THE TOUR", juce::Rectangle<float> (x + 18.0f, y + 17.0f, w - 36.0f, 10.0f),
                juce::Justification::centredLeft, false);

    g.setFont (morvel::getDisplayFont (16.0f, 0.09f));
    g.setColour (cardText.withAlpha (a));
    g.drawText (intro ? "TAKE A QUICK TOUR?" : "YOU'RE READY", juce::Rectangle<float> (x + 18.0f, y + 37.0f, w - 36.0f, 20.0f),
                juce::Justification::centredLeft, false);

    drawBodyText (g, x + 18.0f, y + 67.0f, w - 36.0f, a);

    if (intro)
    {
        if (state == TourState::Intro)
            drawPrimaryButton (g, { x + 18.0f, y + h - 68.0f, w - 36.0f, 24.0f }, "START TOUR",
                               hoveredButton == StartTour, a);
        drawTextButton (g, Skip, "SKIP", a, true);
        drawTextButton (g, Never, "DON'T SHOW AGAIN", a, true);
    }
    else
    {
        drawPrimaryButton (g, cardButtonBounds (Done), "DONE", hoveredButton == Done, a);
    }
}

// The arrow, its rim and the rim's blurred shadow mask are made once per position and press:
// a still cursor over an animated view costs two small fills and one mask copy a frame.
void MorvelTourOverlay::updateCursorShape()
{
    auto& c = cursorShape;
    // The opacity is not compared, as it is applied only when drawing; a cursor that fades without
    // moving reuses its shapes.
    if (c.made && c.position == cursorPos && c.press == pressAmount)
        return;
    // The unplaced outlines do not depend on position or press and are made only once.
    if (c.arrow.isEmpty())
    {
        c.arrow = cursorArrow();
        juce::PathStrokeType (2.4f, juce::PathStrokeType::curved, juce::PathStrokeType::butt).createStrokedPath (c.rim, c.arrow);
        // The stroke alone is a band around the arrow; with the arrow added, the rim is a solid
        // shape 1.2 units larger all round, and so is its shadow.
        c.rim.addPath (c.arrow);
    }
    c.made = true;
    c.position = cursorPos;
    c.press = pressAmount;

    // A full press shrinks the cursor to 0.9 of its size around its tip.
    const float k = 1.0f - 0.1f * pressAmount;
    const juce::AffineTransform place (k, 0.0f, cursorPos.x, 0.0f, k, cursorPos.y);
    // Starts again from the unplaced shapes each time, so that placements do not add up.
    c.placedRim = c.rim;
    c.placedArrow = c.arrow;
    c.placedRim.applyTransform (place);
    c.placedArrow.applyTransform (place);

    // The mask juce::DropShadow::drawForPath draws for an unclipped paint, kept as it draws it.
    const auto area = (c.placedRim.getBounds().getSmallestIntegerContainer() + shadowOffset).expanded (shadowRadius + 1);
    c.shadow = {};
    c.shadowAt = area.getPosition();
    if (area.getWidth() > 2 && area.getHeight() > 2)
    {
        c.shadow = juce::Image (juce::Image::SingleChannel, area.getWidth(), area.getHeight(), true);
        juce::Graphics mask (c.shadow);
        // Shifts the overlay's coordinates so that the area's corner falls on pixel (0, 0) of the
        // mask.
        mask.setOrigin (-area.getPosition());
        // White at full alpha stores only the shadow's coverage; colour and opacity come when the
        // mask is painted.
        juce::DropShadow (juce::Colours::white, shadowRadius, shadowOffset).drawForPath (mask, c.placedRim);
    }
}

void MorvelTourOverlay::paintCursor (juce::Graphics& g)
{
    updateCursorShape();
    const auto& c = cursorShape;
    // The shadow is blurred and lies lower than the rim, so the test has to take in both.
    auto reach = c.placedRim.getBounds().getSmallestIntegerContainer();
    if (c.shadow.isValid())
        reach = reach.getUnion (c.shadow.getBounds() + c.shadowAt);
    if (! g.clipRegionIntersects (reach))
        return;

    if (c.shadow.isValid())
    {
        // Filling through a mask turns the whole clip into an edge table first: the clip is
        // cut down to the mask (and the pixel its resampling may reach beyond it).
        const juce::Graphics::ScopedSaveState saved (g);
        g.reduceClipRegion ((c.shadow.getBounds() + c.shadowAt).expanded (2));
        g.setColour (juce::Colours::black.withAlpha (0.42f * cursorAlpha));
        // The last argument fills through the image's alpha with the current colour, which is why
        // the black is set just before.
        g.drawImageAt (c.shadow, c.shadowAt.x, c.shadowAt.y, true);
    }
    g.setColour (juce::Colours::white.withAlpha (cursorAlpha));
    // The white shape goes first and the smaller black arrow over it, which leaves the rim visible
    // as an outline.
    g.fillPath (c.placedRim);
    g.setColour (juce::Colours::black.withAlpha (cursorAlpha));
    g.fillPath (c.placedArrow);
}
