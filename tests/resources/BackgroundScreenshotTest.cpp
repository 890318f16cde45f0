/*
 * Renders the artwork to PNG files in the build folder for a person to look at; the tests
 * themselves check only that the images load and the files get written. Embedded images are
 * decoded, drawn onto a canvas at a chosen scale and passed to save(). For the marked pictures,
 * drawViewMarks() paints over a copy in design units, and the caller's transform turns those into
 * pixels.
 */
#include "editor/ArtworkGeometry.h"
#include "editor/main/ChassisGeometry.h"
#include "editor/main/MainPanelGeometry.h"
#include "editor/main/WaveformGeometry.h"
#include "editor/pages/PageGeometry.h"
#include "resources/Resources.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

// Screenshots of the background for review: alone at both sizes, drawn as the editor draws it at
// scales 1 and 1.5, and with the fixed marks of the views (text rows, separators, tiles, LEDs,
// knob and fader places) laid over it to check that art and views line up.
namespace
{
namespace geo = morvel::geometry;
namespace chassis = morvel::geometry::chassis;
namespace mainpanel = morvel::geometry::mainpanel;
namespace pages = morvel::geometry::pages;

juce::File screenshotFolder()
{
    return juce::File (QUIRN_BINARY_DIR).getChildFile ("screenshots");
}

// An old file is deleted first, because a FileOutputStream on an existing file starts at its end
// and the new PNG would be appended to the old one. If the file cannot be opened, nothing is
// written and the result is false.
bool save (const juce::Image& image, const juce::String& name)
{
    const auto file = screenshotFolder().getChildFile (name);
    screenshotFolder().createDirectory();
    file.deleteFile();
    juce::FileOutputStream out (file);
    return out.openedOk() && juce::PNGImageFormat().writeImageToStream (image, out);
}

juce::Image decode (int index)
{
    const auto r = morvel::resources::get (index);
    return r.isEmpty() ? juce::Image() : juce::ImageFileFormat::loadFrom (r.data, r.size);
}

// Height is in the units of the current transform. The kerning factor is a fraction of that
// height, so the extra spacing grows with the text.
juce::Font embeddedFont (int index, float height, float kerning = 0.0f)
{
    const auto r = morvel::resources::get (index);
    auto typeface = juce::Typeface::createSystemTypefaceFor (r.data, r.size);
    return juce::Font (typeface).withHeight (height).withExtraKerningFactor (kerning);
}

// The editor's own rule: the 2000-pixel background unless the physical width needs the large one.
juce::Image drawLikeTheEditor (float scale)
{
    // The design is 1000 by 614 units, so scale 1.5 gives 1500 by 921 pixels.
    const int w = juce::roundToInt (1000.0f * scale), h = juce::roundToInt (614.0f * scale);
    juce::Image image (juce::Image::ARGB, w, h, true);
    juce::Graphics g (image);
    // The background's corners are transparent, so this black shows through them.
    g.fillAll (juce::Colours::black);
    const auto small = decode (morvel::resources::background);
    // With a 2000-pixel image the large one is chosen above 2040 pixels, that is above scale 2.04,
    // so scales 1 and 1.5 both use the small one. The conditional yields a temporary Image, which
    // the const reference keeps alive until the function returns.
    const auto& chosen = 1000.0f * scale > (float) small.getWidth() * 1.02f ? decode (morvel::resources::backgroundHiRes) : small;
    g.drawImage (chosen, { 0.0f, 0.0f, 1000.0f * scale, 614.0f * scale }, juce::RectanglePlacement::stretchToFit);
    return image;
}

// The final false turns the ellipsis off, so a text too wide for its box is not shortened with
// dots. The colour and font stay set on g afterwards, so callers set their own colour before
// drawing shapes.
void text (juce::Graphics& g, const juce::String& s, const juce::Font& f, juce::Rectangle<float> r,
           juce::Justification j = juce::Justification::centredLeft, juce::Colour c = juce::Colour (0xffd9d9d9))
{
    g.setColour (c);
    g.setFont (f);
    g.drawText (s, r, j, false);
}

// The views' fixed marks, in design units, as the Parts place them.
void drawViewMarks (juce::Graphics& g)
{
    const auto small = embeddedFont (morvel::resources::displayFont, 7.9601994f, 0.04f);
    const auto large = embeddedFont (morvel::resources::displayFont, 13.266998f, 0.025f);
    const auto title = embeddedFont (morvel::resources::displayFont, 11.276949f, 0.0882353f);
    // The spacing is known here in design units; dividing it by the font height turns it into the
    // factor that the font expects, about 0.061.
    const auto label = embeddedFont (morvel::resources::displayFont, 9.950249f, 0.60656714f / 9.950249f);
    const auto tileName = embeddedFont (morvel::resources::displayFont, 7.0019903f, 0.09f);
    const auto strip = embeddedFont (morvel::resources::displayFont, 11.737314f, 0.07f);

    text (g, "INIT PRESET", title, chassis::kPresetTitleText.toDesign(), juce::Justification::centred);
    for (const auto& c : { chassis::kPrevChevronCentre, chassis::kNextChevronCentre })
    {
        const auto p = c.toDesign();
        // The sign of dx mirrors the chevron. For a centre left of 500 the stroke starts and ends
        // 4.3 units to the right and its tip lies to the left, so it points left; otherwise it
        // points right.
        const float dx = c.x < 500.0f ? 4.3117747f : -4.3117747f;
        juce::Path chevron;
        chevron.startNewSubPath (p.x + dx, p.y - 4.9751244f);
        chevron.lineTo (p.x - dx, p.y);
        chevron.lineTo (p.x + dx, p.y + 4.9751244f);
        g.setColour (juce::Colour (0xffb4b8be));
        g.strokePath (chevron, juce::PathStrokeType (1.0613599f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    }

    text (g, "PLAY", small, { 76.94859f, 104.80929f, 260.0f, 11.608624f });
    text (g, "AUTOPLAY:", small, { 134.99171f, 104.80929f, 260.0f, 11.608624f });
    // The first byte of the colour is alpha: 0xc9 is 201 / 255, so this green is about 79 % opaque
    // and blends with the display behind it.
    text (g, "ON", small, { 201.3267f, 104.80929f, 90.0f, 11.608624f }, juce::Justification::centredLeft, juce::Colour (0xc955f668));
    text (g, "REC", embeddedFont (morvel::resources::boldFont, 8.015589f), mainpanel::kRecText.toDesign(),
          juce::Justification::centredLeft, juce::Colour (0xffff2e1a));

    g.setColour (juce::Colour (0xff2b2b2b));
    for (const auto& r : { mainpanel::kSeparatorTiles, mainpanel::kSeparatorLowerStrip, mainpanel::kSeparatorLength,
                           mainpanel::kSeparatorSwitches })
        g.fillRect (r.toDesign());

    // An idle wave across the plot.
    const auto plot = morvel::geometry::waveform::kPlot.toDesign();
    juce::Path wave;
    // The two sines add up to at most 0.6, so the curve stays within 0.38 * 0.6 = 0.228 of the
    // plot's height from its centre line. v runs from 0 to 1 across the plot's width.
    for (int i = 0; i <= 200; ++i)
    {
        const float v = (float) i / 200.0f;
        const float y = plot.getCentreY() + 0.38f * plot.getHeight() * (0.35f * std::sin (5.3f * v) + 0.25f * std::sin (12.0f * v));
        if (i == 0)
            wave.startNewSubPath (plot.getX(), y);
        else
            wave.lineTo (plot.getX() + v * plot.getWidth(), y);
    }
    g.setColour (juce::Colours::white);
    g.strokePath (wave, juce::PathStrokeType (2.0f));

    text (g, "0", large, { 381.09454f, 331.67496f, 100.0f, 19.568823f });
    text (g, "PITCH", large, { 469.65173f, 331.67496f, 200.0f, 19.568823f });
    text (g, "1 BAR", large, { 560.0f, 331.67496f, 100.0f, 19.568823f });
    text (g, "REV", large, { 684.9088f, 331.67496f, 130.0f, 19.568823f }, juce::Justification::centredLeft, juce::Colour (0xff525457));
    text (g, "FX", large, { 745.60535f, 331.67496f, 90.0f, 19.568823f }, juce::Justification::centredLeft, juce::Colour (0xc955f668));
    text (g, "MUTE", large, { 793.03485f, 331.67496f, 170.0f, 19.568823f }, juce::Justification::centredLeft, juce::Colour (0xff505153));

    // Names and colours are matched by index with tileHome (i), so both arrays must keep the same
    // order and have an entry for each of the 6 tiles.
    const char* names[] = { "GRAIN", "ECHO", "SPACE", "VINYL", "REV", "DRIVE" };
    const uint32_t colours[] = { 0xffff4061, 0xffff9342, 0xffffc900, 0xff00e1a8, 0xff4589ff, 0xffdc4aff };
    for (int i = 0; i < 6; ++i)
    {
        const auto t = mainpanel::tileHome (i).toDesign();
        g.setColour (juce::Colour (0xff010101));
        g.fillRoundedRectangle (t, 6.3018241f);
        g.setColour (juce::Colour (colours[i]));
        // A stroke is centred on its outline. Shrinking the tile by 0.7, half the stroke width,
        // puts the outer edge of the line on the tile's own edge.
        g.drawRoundedRectangle (t.reduced (0.7f), 6.3018241f, 1.4003317f);
        text (g, names[i], tileName, { t.getX(), t.getY() + 37.459015f, t.getWidth(), 10.282453f },
              juce::Justification::centred, juce::Colour (colours[i]));
    }
    const auto fx = mainpanel::kOpenFxStrip.toDesign();
    g.setColour (juce::Colour (0xff010101));
    g.fillRoundedRectangle (fx, 8.125705f);
    g.setColour (juce::Colour (0xffd9d9d9));
    // Inset by half the stroke width again, here 1.354 / 2, or about 0.68.
    g.drawRoundedRectangle (fx.reduced (0.68f), 8.125705f, 1.354229f);
    text (g, "OPEN FX ENGINE", strip, fx, juce::Justification::centred);

    // Hardware strip: meter (six lit), labels, knob and fader places.
    for (int i = 0; i < chassis::kMeterLedCount; ++i)
    {
        // LED 0 is red, 1 to 3 are yellow and the rest are green.
        const juce::Colour base (i == 0 ? 0xffff4438u : i <= 3 ? 0xffffd228u : 0xff3cdc82u);
        // Counts down from LED 9: index 4 gives 5 and is lit, index 3 gives 6 and is dark. The red
        // and yellow LEDs therefore stay dark, drawn at 13 % of their brightness.
        const bool lit = 9 - i < 6;
        g.setColour (lit ? base : base.withMultipliedBrightness (0.13f));
        g.fillEllipse (chassis::meterLed (i).toDesign());
    }
    text (g, "LOOP DRY/WET", label, chassis::kFaderLabel.toDesign(), juce::Justification::centred);
    const char* knobs[] = { "LOOP VOL", "FILTER", "MIX" };
    for (int k = 0; k < 3; ++k)
    {
        text (g, knobs[k], label, chassis::knobLabel (k).toDesign(), juce::Justification::centred);
        const auto c = chassis::knobCentre (k).toDesign();
        // Set again for each knob, because text() has just left the label's colour on g.
        g.setColour (juce::Colours::white.withAlpha (0.35f));
        g.drawEllipse (juce::Rectangle<float> (62.57f, 62.57f).withCentre (c), 0.7f);
    }
    g.setColour (juce::Colours::white.withAlpha (0.35f));
    g.drawRect (chassis::kFader.toDesign(), 0.7f);
    g.drawRect (chassis::kLoopButton.toDesign(), 0.7f);
}

TEST (BackgroundScreenshots, WritesTheBackArrowAndFooterLogoOnTheDisplay)
{
    // GO BACK as the pages draw it, and the footer logo tinted, large and at its footer size, at scale 4.
    const float scale = 4.0f;
    juce::Image image (juce::Image::ARGB, 1000, 300, true);
    {
        juce::Graphics g (image);
        g.fillAll (juce::Colour (0xff060708));
        // Scaling comes first and the shift is in pixels, so design point (55, 95) lands on the
        // image's top left corner. The 1000 by 300 image then shows 250 by 75 design units, and
        // the logo box at (66, 125) starts at pixel (44, 120).
        g.addTransform (juce::AffineTransform::scale (scale).translated (-55.0f * scale, -95.0f * scale));
        const auto arrow = decode (morvel::resources::backArrow);
        ASSERT_TRUE (arrow.isValid());
        g.drawImage (arrow, pages::kBackArrow.toDesign(), juce::RectanglePlacement::stretchToFit);
        text (g, "GO BACK", embeddedFont (morvel::resources::displayFont, 7.9601994f, 0.0762f), pages::kGoBackText.toDesign());

        const auto r = morvel::resources::get (morvel::resources::footerLogo);
        auto logo = juce::Drawable::createFromImageData (r.data, r.size);
        ASSERT_NE (logo, nullptr);
        // Recolours the drawable itself, so both draws below come out tinted.
        logo->replaceColour (juce::Colours::white, juce::Colour (0xff727578));
        logo->drawWithin (g, { 66.0f, 125.0f, 160.0f, 23.0f }, juce::RectanglePlacement::stretchToFit, 1.0f);
        logo->drawWithin (g, { 150.0f, 112.0f, 42.0f, 5.9f }, juce::RectanglePlacement::stretchToFit, 1.0f);
    }
    EXPECT_TRUE (save (image, "back-arrow-and-logo@4x.png"));
}

TEST (BackgroundScreenshots, WritesTheBackgroundAloneAndAsTheEditorDrawsIt)
{
    // The sizes in the file names are fixed text and are not compared with the decoded image here.
    for (const auto& [index, name] : { std::pair { morvel::resources::background, "background-2000x1228.png" },
                                       std::pair { morvel::resources::backgroundHiRes, "background-3015x1851.png" } })
    {
        const auto image = decode (index);
        ASSERT_TRUE (image.isValid());
        EXPECT_TRUE (save (image, name));
    }
    // The scale is one of these two literals, and both are exact as floats, so comparing with ==
    // below picks the right file name.
    for (const float scale : { 1.0f, 1.5f })
    {
        const auto image = drawLikeTheEditor (scale);
        EXPECT_TRUE (save (image, scale == 1.0f ? "background@1x.png" : "background@1.5x.png"));

        // Copying a juce::Image normally shares its pixels; createCopy() duplicates them, so the
        // marks are not painted into image as well.
        auto marked = image.createCopy();
        {
            juce::Graphics g (marked);
            // The marks are placed in design units, so at scale 1.5 a mark at (100, 100) lands on
            // pixel (150, 150), in line with the stretched background. The Graphics is closed
            // before the picture is saved.
            g.addTransform (juce::AffineTransform::scale (scale));
            drawViewMarks (g);
        }
        EXPECT_TRUE (save (marked, scale == 1.0f ? "background-view-marks@1x.png" : "background-view-marks@1.5x.png"));
    }
}
} // namespace
