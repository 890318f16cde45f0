#include "tour/MorvelTourOverlay.h"

#include "editor/toolkit/ViewToolkit.h"

#include <cmath>

using namespace morvel::tour;

namespace
{
const juce::Colour cardText (0xffd9d9d9);
const juce::Colour rimColour (0xfff2f0ed);
constexpr float buttonCorner = 4.6434493f;

// The colour with its own alpha times a, rounded (JUCE's withMultipliedAlpha truncates).
juce::Colour multipliedAlpha (juce::Colour c, float a)
{
    return c.withAlpha ((juce::uint8) juce::jlimit (0, 255, juce::roundToInt ((float) c.getAlpha() * a)));
}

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
} // namespace

void MorvelTourOverlay::paint (juce::Graphics& g)
{
    paintOverlay (g);
}

void MorvelTourOverlay::paintOverlay (juce::Graphics& g)
{
    juce::Path spot;
    bool hole = false;
    if ((spotTarget.has_value() || spotMoving) && spotOutline.size() >= 3)
    {
        spot = polygonPath (spotOutline);
        hole = spot.getBounds().getWidth() > 0.5f;
    }

    if (scrimAlpha > 0.0f)
    {
        juce::Path scrim;
        scrim.addRectangle (-4.0f, -4.0f, std::max ((float) getWidth() + 8.0f, 0.0f),
                            std::max ((float) getHeight() + 8.0f, 0.0f));
        if (hole)
            scrim.addPath (spot);
        scrim.setUsingNonZeroWinding (false);
        g.setColour (juce::Colours::black.withAlpha (0.7f * scrimAlpha));
        g.fillPath (scrim);

        if (hole)
        {
            g.setColour (rimColour.withAlpha (0.95f * scrimAlpha));
            g.strokePath (spot, juce::PathStrokeType (1.25f, juce::PathStrokeType::curved, juce::PathStrokeType::butt));
        }
    }

    if ((state == TourState::Steps || state == TourState::Closed) && ! closedFromIntro)
    {
        if (const float p = pointerProgress; p > 0.0f)
        {
            const auto end = pointerTip + (pointerBase - pointerTip) * p;
            g.setColour (rimColour.withAlpha (std::min (1.5f * p, 1.0f) * 0.6f * scrimAlpha));
            g.drawLine ({ pointerTip, end }, 1.0f);
            g.setColour (rimColour.withAlpha (std::min (2.0f * p, 1.0f) * 0.95f * scrimAlpha));
            g.fillEllipse (pointerTip.x - 2.5f, pointerTip.y - 2.5f, 5.0f, 5.0f);
        }
        if (cardAlpha > 0.0f)
            paintStepCard (g);
    }

    if (introAlpha > 0.0f && cardBounds.getWidth() > 0.0f && cardBounds.getHeight() > 0.0f)
        paintIntroCard (g);

    if (const float q = pulsePhase; q >= 0.0f)
    {
        const float r = (1.0f - std::pow (1.0f - std::min (q, 1.0f), 3.0f)) * 14.0f + 3.0f;
        g.setColour (rimColour.withAlpha ((1.0f - q) * 0.6f));
        g.drawEllipse (pulseCentre.x - r, pulseCentre.y - r, 2.0f * r, 2.0f * r, 1.2f);
    }

    if (cursorAlpha > 0.0f)
        paintCursor (g);
}

void MorvelTourOverlay::drawCardPanel (juce::Graphics& g, juce::Rectangle<float> r, float a)
{
    g.setColour (juce::Colour (0xff0a0a0a).withAlpha (a));
    g.fillRoundedRectangle (r, 8.0f);
    g.setColour (cardText.withAlpha (0.2f * a));
    g.drawRoundedRectangle ({ r.getX() + 0.5f, r.getY() + 0.5f, std::max (r.getWidth() - 1.0f, 0.0f),
                              std::max (r.getHeight() - 1.0f, 0.0f) },
                            8.0f, 1.0f);
}

void MorvelTourOverlay::drawPrimaryButton (juce::Graphics& g, juce::Rectangle<float> r, const juce::String& caption,
                                           bool hovered, float a)
{
    if (r.isEmpty())
        return;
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
        const float u = morvel::textWidth (font, caption);
        g.setColour (cardText.withAlpha ((hovered ? 0.9f : 0.32f) * a));
        g.fillRect (r.getX() + r.getWidth() / 2.0f - u / 2.0f, r.getY() + r.getHeight() / 2.0f + 7.0f, u, 1.0f);
    }
}

void MorvelTourOverlay::drawBodyText (juce::Graphics& g, float x, float y, float w, float a)
{
    const bool layer = a < 0.999f;
    if (layer)
        g.beginTransparencyLayer (a);
    bodyLayout.draw (g, { x, y, w, bodyHeight + 2.0f });
    if (layer)
        g.endTransparencyLayer();
}

void MorvelTourOverlay::paintStepCard (juce::Graphics& g)
{
    if (currentStep < 0 || currentStep >= (int) steps.size())
        return;
    const auto& step = steps[(size_t) currentStep];
    const float x = cardBounds.getX(), y = cardBounds.getY(), w = cardBounds.getWidth();
    const float a = cardAlpha * scrimAlpha;

    const juce::Graphics::ScopedSaveState saved (g);
    const float d = cardSlide * 5.0f;
    switch (step.placement)
    {
        case CardPlacement::Above: g.addTransform (juce::AffineTransform::translation (0.0f, -d)); break;
        case CardPlacement::Below: g.addTransform (juce::AffineTransform::translation (0.0f, d)); break;
        case CardPlacement::Left: g.addTransform (juce::AffineTransform::translation (-d, 0.0f)); break;
        case CardPlacement::Right: g.addTransform (juce::AffineTransform::translation (d, 0.0f)); break;
    }

    drawCardPanel (g, cardBounds, a);

    g.setFont (morvel::getDisplayFont (8.0f, 0.086f));
    g.setColour (cardText.withAlpha (0.45f * a));
    g.drawText (juce::String (currentStep + 1) + " / " + juce::String ((int) steps.size()),
                juce::Rectangle<float> (x + 18.0f, y + 17.0f, 80.0f, 10.0f), juce::Justification::centredLeft, false);

    const auto c = cardButtonBounds (Close);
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
    const float x = cardBounds.getX(), y = cardBounds.getY(), w = cardBounds.getWidth(), h = cardBounds.getHeight();
    const float a = introAlpha;
    const bool intro = state == TourState::Intro || (state == TourState::Closed && closedFromIntro);

    const juce::Graphics::ScopedSaveState saved (g);
    g.addTransform (juce::AffineTransform::translation (0.0f, introSlide * 6.0f));

    drawCardPanel (g, cardBounds, a);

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

void MorvelTourOverlay::paintCursor (juce::Graphics& g)
{
    const auto arrow = cursorArrow();
    juce::Path rim;
    juce::PathStrokeType (2.4f, juce::PathStrokeType::curved, juce::PathStrokeType::butt).createStrokedPath (rim, arrow);
    rim.addPath (arrow);

    const float k = 1.0f - 0.1f * pressAmount;
    const juce::AffineTransform place (k, 0.0f, cursorPos.x, 0.0f, k, cursorPos.y);
    auto placedRim = rim;
    auto placedArrow = arrow;
    placedRim.applyTransform (place);
    placedArrow.applyTransform (place);

    juce::DropShadow (juce::Colours::black.withAlpha (0.42f * cursorAlpha), 5, { 0, 2 }).drawForPath (g, placedRim);
    g.setColour (juce::Colours::white.withAlpha (cursorAlpha));
    g.fillPath (placedRim);
    g.setColour (juce::Colours::black.withAlpha (cursorAlpha));
    g.fillPath (placedArrow);
}
