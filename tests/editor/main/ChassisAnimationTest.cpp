/*
 * Drives the chassis animation with hand-fed time and checks what comes out, from the reel's
 * position and archived frames to glow pixels, repaint areas and cache sizes. ReelMotion is
 * stepped directly with a time step, a bar length, a host position and three flags, and its public
 * state is read after a tick. Archives and reel sheets are built in memory as PNGs whose pixels
 * tell one frame from another. The glow tests compare a layer that has drawn other frames with
 * direct drawing or with a fresh layer, so leftovers of an earlier frame show up. Strip tests put
 * inputs or state on a StripRig, whose timer is stopped, and then tick or paint it by hand.
 */
#include "editor/main/FrameArchive.h"
#include "editor/main/LoopGlowLayer.h"
#include "editor/main/MorvelChassisControls.h"
#include "editor/main/ReelMotion.h"
#include "editor/main/ChassisGeometry.h"
#include "editor/shell/EditorContext.h"
#include "tests/editor/support/EditorFixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <random>
#include <vector>

namespace
{
// One step of simulated time in seconds. Passing it explicitly keeps results independent of how
// fast the test machine runs; 60 steps make one second.
constexpr double tick = 1.0 / 60.0;

// Positions are sums of many small steps, so a whole turn is accepted within 1e-9. Comparing with
// the nearest integer also accepts values just below it, such as 2.9999999999.
bool isWhole (double turns)
{
    return std::abs (turns - std::round (turns)) < 1e-9;
}

// ReelMotion

struct PressCase
{
    const char* name;
    double startPosition;
    int startState;
};

// Both conditions together fix the earliest possible stop: from 0.0 it is 2, from 7.0 it is 9, and
// from 2.4 it is 4, because 3 would be a turn of only 0.6.
TEST (ReelMotion, APressFromRestTurnsAtLeastOneAndAHalfTurnsAndSettlesOnAWholeTurn)
{
    for (const auto& c : { PressCase { "idle at 0", 0.0, ReelMotion::idle }, PressCase { "idle at 7", 7.0, ReelMotion::idle },
                           PressCase { "stopping between turns", 2.4, ReelMotion::stopping } })
    {
        SCOPED_TRACE (c.name);
        ReelMotion reel;
        reel.position = c.startPosition;
        reel.state = c.startState;
        reel.press();

        double t = 0.0;
        double previous = reel.position;
        // The five second limit turns a reel that never settles into a failed check below instead
        // of a test that hangs.
        while (reel.animating && t < 5.0)
        {
            // A host position of -1.0 means that there is no playing host, so the press ease runs
            // on the time step alone.
            reel.update (tick, 2.0, -1.0, false, false, false);
            t += tick;
            EXPECT_GE (reel.position, previous - 1e-12) << "the reel never turns backwards";
            previous = reel.position;
        }
        EXPECT_FALSE (reel.animating);
        EXPECT_GE (t, 0.4 - 1e-9);
        // The end is noticed on a tick boundary, so up to one tick is allowed on top of the 2.5
        // seconds.
        EXPECT_LE (t, 2.5 + tick);
        EXPECT_TRUE (isWhole (reel.position)) << reel.position;
        EXPECT_GE (reel.position - c.startPosition, 1.5);
        EXPECT_EQ (reel.velocity, 0.0);
        EXPECT_EQ (reel.state, ReelMotion::idle);
    }
}

// A host at 120 BPM (2 s per bar) that starts phase bars into a bar; a capture waits from
// the first tick, and the loop starts playing on the tick at which the host passes the bar.
struct CueCase
{
    const char* name;
    double phase;      // host position within its bar at the start
    bool pressedFirst; // the reel was kicked by the LOOP press just before
    // Read only when pressedFirst is true; the cases without a press leave it at 0.
    double heldFor;    // seconds the press ease ran before the capture became pending
};

TEST (ReelMotion, CueingRestsOnAWholeTurnExactlyAtTheNextBarAndTheLoopTakesOverWithoutAJump)
{
    const double bar = 2.0; // 120 BPM
    for (const auto& c : { CueCase { "early in the bar", 0.1, false, 0.0 }, CueCase { "late in the bar", 0.93, false, 0.0 },
                           CueCase { "after a press", 0.4, true, 0.05 },
                           CueCase { "as a long press ends", 0.02, true, 1.2 } })
    {
        SCOPED_TRACE (c.name);
        ReelMotion reel;
        // One tick moves the host by (1/60) / 2 = 1/120 bar. Starting at 12.93, the line at 13 is
        // 0.07 bar or 8.4 ticks away, so it is passed on the ninth tick.
        double host = 12.0 + c.phase; // bars
        if (c.pressedFirst)
        {
            reel.press();
            // The host keeps running during the press: 1.2 seconds take it from 12.02 to about
            // 12.62, which leaves the cue well under half a bar to finish in.
            for (double t = 0.0; t < c.heldFor; t += tick)
            {
                reel.update (tick, bar, host, false, false, false);
                host += tick / bar;
            }
        }

        // Taken after the press has run, because the cue aims at the bar that follows the moment
        // the capture starts waiting. Floor plus one lies strictly ahead even if the host stands
        // exactly on a line.
        const double barLine = std::floor (host) + 1.0;
        double previous = reel.position;
        bool reachedBar = false;
        // A full bar lasts 120 ticks, so 400 is ample and serves only to end the loop if the line
        // is never reached.
        for (int i = 0; i < 400 && ! reachedBar; ++i)
        {
            // The reel is given the host position at the start of the tick, and the host moves
            // afterwards. On leaving the loop the reel has therefore not yet seen the position
            // beyond the line.
            reel.update (tick, bar, host, false, true, false);
            host += tick / bar;
            reachedBar = host >= barLine;
            EXPECT_EQ (reel.state, ReelMotion::cueing);
            EXPECT_GE (reel.position, previous - 1e-12) << "the reel never turns backwards while it waits";
            previous = reel.position;
        }
        // The checks below make sense only at the bar. The host is now less than one tick past it,
        // so the next update normally gets a step of 0, which shows the reel the new host position
        // without letting time pass.
        ASSERT_TRUE (reachedBar);
        // The host may pass the line a little before the tick that finishes the ease.
        reel.update (host - barLine < tick / bar ? 0.0 : tick, bar, host, false, true, false);
        EXPECT_TRUE (isWhole (reel.position)) << reel.position;
        EXPECT_FALSE (reel.animating);
        // With 200 frames to a turn, a reel resting on a whole turn must show frame 0, whichever
        // whole number it rests on.
        const int restingFrame = reel.frame (200);
        EXPECT_EQ (restingFrame, 0);

        // The capture happened: the loop plays and the reel follows the host.
        reel.update (tick, bar, host, true, false, true);
        EXPECT_EQ (reel.state, ReelMotion::following);
        EXPECT_NEAR (reel.position, host + tick / bar, 0.25);
        // Frames form a ring, so 198 counts as 2 away from 0. The host is at most two ticks beyond
        // the line here, which is 2/120 of a turn or about 3.3 frames, hence the limit of 4.
        const int followingFrame = reel.frame (200);
        EXPECT_LE (std::min (followingFrame, 200 - followingFrame), 4) << "one turn per bar, starting at the bar";
    }
}

TEST (ReelMotion, FollowingTracksTheHostAndWithoutOneRunsAtOneTurnPerBar)
{
    ReelMotion reel;
    double host = 3.5;
    reel.update (tick, 2.0, host, true, false, true);
    EXPECT_EQ (reel.state, ReelMotion::following);
    // 120 ticks of 1/120 bar carry the host exactly one bar on. By then any offset from the
    // takeover must have shrunk below a thousandth of a turn.
    for (int i = 0; i < 120; ++i)
    {
        host += tick / 2.0;
        reel.update (tick, 2.0, host, true, false, true);
    }
    EXPECT_NEAR (reel.position, host, 1e-3);
    // One turn per bar of 2 seconds is 0.5 turns per second.
    EXPECT_DOUBLE_EQ (reel.velocity, 0.5);

    // A host that stops playing: the reel keeps one turn per bar from its own anchor.
    const double before = reel.position;
    // Again 120 ticks, so 2 seconds or one bar, now with -1.0 as the host position; one more turn
    // is expected from where the reel stood.
    for (int i = 0; i < 120; ++i)
        reel.update (tick, 2.0, -1.0, true, false, true);
    EXPECT_NEAR (reel.position - before, 1.0, 0.05);
}

TEST (ReelMotion, StoppingEasesOntoTheNextWholeTurnInNineTenthsOfASecond)
{
    ReelMotion reel;
    double host = 5.3;
    reel.update (tick, 2.0, host, true, false, true);
    // Only the last flag drops. The fourth stays true, since the loop still exists while it no
    // longer plays.
    reel.update (tick, 2.0, host, true, false, false); // the loop stops
    EXPECT_EQ (reel.state, ReelMotion::stopping);
    // The target is at least 0.12 turns ahead of where the stop began: a start of 5.30 gives 6,
    // while 5.95 would give 6.07 and so 7. That leaves the ease some distance to slow down over.
    const double goal = std::ceil (reel.start + 0.12);
    double t = 0.0;
    while (reel.state == ReelMotion::stopping && t < 2.0)
    {
        // The host position stays frozen from here on, so the movement measured comes from the
        // ease and not from the host.
        reel.update (tick, 2.0, host, true, false, false);
        t += tick;
    }
    EXPECT_EQ (reel.state, ReelMotion::idle);
    EXPECT_NEAR (t, 0.9, tick + 1e-9);
    // Compared without a tolerance of its own: the reel has to land on the target itself, not
    // merely close to it, or rounding errors would build up over many stops.
    EXPECT_DOUBLE_EQ (reel.position, goal);
}

// Reel b runs at 2 seconds per bar as the reference, and neither reel has a host, so the bar
// length alone drives them. Taken literally, 0.005 seconds would mean 200 turns per second, and
// 0.0 would have no finite speed.
TEST (ReelMotion, ABarShorterThanTenMillisecondsCountsAsTwoSeconds)
{
    ReelMotion a, b;
    a.update (tick, 0.0, -1.0, true, false, true);
    b.update (tick, 2.0, -1.0, true, false, true);
    for (int i = 0; i < 30; ++i)
    {
        a.update (tick, 0.005, -1.0, true, false, true);
        b.update (tick, 2.0, -1.0, true, false, true);
    }
    EXPECT_DOUBLE_EQ (a.position, b.position);
    EXPECT_DOUBLE_EQ (a.velocity, 0.5);
}

// FrameArchive

// A zip of solid-colour PNG frames "000.png" .. whose red channel is the frame index.
juce::MemoryBlock makeArchive (int frames)
{
    juce::ZipFile::Builder builder;
    for (int i = 0; i < frames; ++i)
    {
        // PNG is lossless and the colour is opaque, so the red value comes back unchanged after
        // decoding. It is stored in 8 bits, so indices stay distinct up to 255.
        juce::Image frame (juce::Image::ARGB, 3, 2, true);
        frame.clear (frame.getBounds(), juce::Colour ((juce::uint8) i, 10, 20));
        // The builder reads its entries in writeToStream, after this stream is gone. The input
        // stream therefore keeps its own copy of the bytes, and the builder takes ownership of it
        // and deletes it. Level 0 stores the PNG without compressing it again.
        juce::MemoryOutputStream png;
        juce::PNGImageFormat().writeImageToStream (frame, png);
        // Zip stores dates from 1980 on.
        builder.addEntry (new juce::MemoryInputStream (png.getMemoryBlock(), true), 0,
                          juce::String (i).paddedLeft ('0', 3) + ".png", juce::Time (2024, 0, 1, 0, 0, 0, 0, true));
    }
    juce::MemoryOutputStream zip;
    builder.writeToStream (zip, nullptr);
    return zip.getMemoryBlock();
}

// Lists the keys in the container's own order, which the tests expect to be ascending. It shows
// which frames are held, not how old they are.
std::vector<int> cachedIndices (const FrameArchive& archive)
{
    std::vector<int> keys;
    for (const auto& entry : archive.cache)
        keys.push_back (entry.first);
    return keys;
}

TEST (FrameArchive, DecodesFramesByTheirThreeDigitNames)
{
    // 101 frames make the archive reach "100.png", so names with two, one and no leading zeros are
    // all looked up.
    const auto bytes = makeArchive (101);
    FrameArchive archive;
    archive.open (bytes.getData(), bytes.getSize());
    for (int i : { 0, 7, 42, 100 })
    {
        SCOPED_TRACE (i);
        const auto frame = archive.getFrame (i);
        ASSERT_TRUE (frame.isValid());
        EXPECT_EQ (frame.getPixelAt (1, 1).getRed(), i);
    }
    // An index just past the end and a negative one both give a null image, which callers can test
    // for, rather than an error.
    EXPECT_TRUE (archive.getFrame (101).isNull());
    EXPECT_TRUE (archive.getFrame (-1).isNull());
}

TEST (FrameArchive, KeepsEightFramesAndEvictsTheOldestFirst)
{
    const auto bytes = makeArchive (12);
    FrameArchive archive;
    archive.open (bytes.getData(), bytes.getSize());

    // Holding this image keeps its pixel data alive after the eviction. A newly decoded frame then
    // cannot land at the same address, which is what makes the pointer comparison below
    // meaningful.
    const auto first = archive.getFrame (0);
    for (int i = 1; i <= 8; ++i)
        archive.getFrame (i);
    EXPECT_EQ (cachedIndices (archive), (std::vector<int> { 1, 2, 3, 4, 5, 6, 7, 8 })) << "the ninth frame evicts the first";

    const auto again = archive.getFrame (0);
    EXPECT_NE (again.getPixelData(), first.getPixelData()) << "an evicted frame is decoded anew";
    EXPECT_EQ (again.getPixelAt (0, 0).getRed(), 0);
    // Bringing frame 0 back pushed out frame 1, the oldest left, and made frame 0 the youngest
    // although it sorts first in this list.
    EXPECT_EQ (cachedIndices (archive), (std::vector<int> { 0, 2, 3, 4, 5, 6, 7, 8 }));

    // A hit returns the cached image and does not make it younger.
    EXPECT_EQ (archive.getFrame (2).getPixelData(), archive.cache[2].getPixelData());
    // Frame 2 was read a moment ago but is still the one loaded earliest, so it makes room for 9.
    // A cache that evicts by last use would have dropped 3.
    archive.getFrame (9);
    EXPECT_EQ (cachedIndices (archive), (std::vector<int> { 0, 3, 4, 5, 6, 7, 8, 9 }));
}

TEST (FrameArchive, EmptyOrBrokenDataGivesNullFrames)
{
    const char junk[] = "not a zip archive";
    FrameArchive empty, broken;
    // Opening must accept a null pointer with size 0, and the failure shows only as null images
    // from getFrame.
    empty.open (nullptr, 0);
    broken.open (junk, sizeof (junk));
    EXPECT_TRUE (empty.getFrame (0).isNull());
    EXPECT_TRUE (broken.getFrame (0).isNull());
}

// Glow layers

TEST (LoopGlowLayer, TheBoxBlurIsTheMeanOfTheSurroundingSquare)
{
    // Width and height differ, so swapped axes or a wrong row stride would show up. The fixed seed
    // makes the noise the same on each run.
    juce::Image image (juce::Image::SingleChannel, 61, 47, true);
    std::mt19937 random (7);
    std::vector<int> original ((size_t) (61 * 47));
    {
        // This scope ends the pixel access before the blur runs, so that the blur works on
        // finished data. The blur overwrites the image, which is why the values are also copied
        // into original.
        juce::Image::BitmapData data (image, juce::Image::BitmapData::readWrite);
        for (int y = 0; y < 47; ++y)
            for (int x = 0; x < 61; ++x)
                original[(size_t) (y * 61 + x)] = *data.getPixelPointer (x, y) = (juce::uint8) (random() % 256);
    }
    boxBlurSingleChannel (image, 9);

    const juce::Image::BitmapData data (image, juce::Image::BitmapData::readOnly);
    // One point has its whole window well inside, two are corners and (5, 40) is clipped on two
    // sides. At (9, 9) the window covers 0 to 18 and just fits.
    for (const auto& [x, y] : { std::pair { 30, 23 }, { 0, 0 }, { 60, 46 }, { 5, 40 }, { 9, 9 } })
    {
        SCOPED_TRACE (juce::String (x) + ", " + juce::String (y));
        double sum = 0.0;
        for (int dy = -9; dy <= 9; ++dy)
            for (int dx = -9; dx <= 9; ++dx)
                if (juce::isPositiveAndBelow (x + dx, 61) && juce::isPositiveAndBelow (y + dy, 47))
                    sum += original[(size_t) ((y + dy) * 61 + x + dx)];
        // The divisor stays 361 even where the window is clipped, so pixels outside count as 0 and
        // edges darken. At (0, 0) only 10 x 10 pixels contribute, about 28 percent of the full
        // weight. The tolerance of 1 covers rounding to 8 bits.
        EXPECT_NEAR ((double) *data.getPixelPointer (x, y), sum / (19.0 * 19.0), 1.0);
    }
}

// A 4 x 1 sheet of 10 x 10 cells; cell f has a white square at column 2 f.
juce::MemoryBlock makeReelSheet()
{
    juce::Image sheet (juce::Image::ARGB, 40, 10, true);
    // Cell 3 starts at x = 30 and its square covers x 36 to 37 and y 4 to 5. The lit place thus
    // moves by two columns per frame and reveals which cell was used.
    for (int f = 0; f < 4; ++f)
        sheet.clear ({ f * 10 + 2 * f, 4, 2, 2 }, juce::Colours::white);
    juce::MemoryOutputStream png;
    juce::PNGImageFormat().writeImageToStream (sheet, png);
    return png.getMemoryBlock();
}

TEST (LoopGlowLayer, LightsTheOutlineAndTheReelCellOfTheFrameInTheMixedColour)
{
    const auto sheet = makeReelSheet();
    // One 20 x 6 rectangle of lit outline, clockwise.
    const float points[] = { 100.0f, 0.0f, 120.0f, 0.0f, 120.0f, 6.0f, 100.0f, 6.0f };
    const int counts[] = { 4 };
    LoopGlowLayer layer;
    // The last two numbers place the layer in the artwork: the middle of the outline, (110, 3), is
    // read back below at (140, 63). Cell and outline together span 0 to 120 by 0 to 30, which a
    // margin of 14 on each side turns into 148 x 58.
    layer.build (sheet.getData(), sheet.getSize(), { 4, 4, 10, 10, 0, 20 }, points, counts, 1, 30.0f, 60.0f);
    layer.setVariant (0, juce::Colour (0xfffe5247), 0.2f);
    layer.setVariant (1, juce::Colour (0xff55f668), 0.2f);

    // Cell (0, 20, 10, 10) and outline (100, 0, 20, 6), grown by 14.
    EXPECT_EQ (layer.bounds, juce::Rectangle<int> (-14, -14, 148, 58));
    EXPECT_EQ (layer.frameFor (0.0), 0);
    EXPECT_EQ (layer.frameFor (0.3), 1);  // 1.2 rounds to 1
    EXPECT_EQ (layer.frameFor (0.99), 0); // 3.96 rounds to 4, which wraps
    // -0.25 x 4 is -1, which wraps round to the last frame, so a negative position still gives a
    // usable index.
    EXPECT_EQ (layer.frameFor (-0.25), 3);

    // Drawn at design scale into an image of artwork size; read back per artwork pixel.
    const float k = 1.0f / morvel::kDesignScale;
    juce::Image out (juce::Image::ARGB, 200, 120, true);
    {
        // The graphics context is closed before the pixels are read, so that all drawing has
        // reached the image.
        juce::Graphics g (out);
        g.addTransform (juce::AffineTransform::scale (k));
        layer.draw (g, 0.5, 1.0f, 0.0f); // frame 2
    }
    const auto at = [&] (int x, int y) { return out.getPixelAt (x, y); };
    EXPECT_EQ (layer.maskFrame, 2);
    EXPECT_EQ (at (140, 63).getARGB(), 0xfffe5247u) << "the outline is lit in full";
    // Artwork offset, cell position and the square's column 2 x 2 = 4 add up to (34, 84); one more
    // in each direction is the square's far pixel.
    EXPECT_EQ (at (30 + 4 + 1, 60 + 20 + 4 + 1).getARGB(), 0xfffe5247u) << "frame 2's opening is lit";
    // Frames 1 and 3 would open at columns 2 and 6. Both places get nothing but halo in frame 2,
    // so equal alpha shows that neither opening was left lit.
    EXPECT_EQ (at (30 + 2 * 1 + 1, 60 + 20 + 4 + 1).getAlpha(), at (30 + 2 * 3 + 1, 60 + 20 + 4 + 1).getAlpha())
        << "the other frames' openings are not";
    // The outline ends at y = 66, so this pixel gets halo alone. The halo was set to 0.2, and 0.2
    // x 255 = 51 is the most it could reach.
    const auto halo = at (140, 70);
    EXPECT_GT (halo.getAlpha(), 0);
    EXPECT_LT (halo.getAlpha(), 51);

    // Mixed halfway into the loop-available colour at half opacity.
    juce::Image mixed (juce::Image::ARGB, 200, 120, true);
    {
        juce::Graphics g (mixed);
        g.addTransform (juce::AffineTransform::scale (k));
        // The last two arguments are opacity and mix. A mix of 1 gives the second variant the
        // whole weight, 0.5 x 1 = 0.5, hence an alpha near 128 and more green than red.
        layer.draw (g, 0.5, 0.5f, 1.0f);
    }
    const auto lit = mixed.getPixelAt (140, 63);
    EXPECT_NEAR (lit.getAlpha(), 128, 2);
    EXPECT_GT (lit.getGreen(), lit.getRed());
}

TEST (LoopGlowLayer, RebuildsItsMaskOnlyWhenTheReelFrameChanges)
{
    const auto sheet = makeReelSheet();
    LoopGlowLayer layer;
    // A layer may have no outline at all: with a count of 0 the point and count arrays can be
    // null.
    layer.build (sheet.getData(), sheet.getSize(), { 4, 4, 10, 10, 0, 0 }, nullptr, nullptr, 0, 0.0f, 0.0f);
    juce::Image out (juce::Image::ARGB, 40, 40, true);
    juce::Graphics g (out);
    layer.draw (g, 0.0, 1.0f, 0.0f);
    const auto* maskPixels = layer.mask.getPixelData();
    EXPECT_EQ (layer.variantFrame[0], 0);
    EXPECT_EQ (layer.variantFrame[1], -1) << "a variant at weight 0 is not rendered";

    // 0.1 x 4 is 0.4, which rounds to frame 0, whereas 0.25 x 4 below is exactly frame 1.
    layer.draw (g, 0.1, 1.0f, 0.0f); // still frame 0
    EXPECT_EQ (layer.maskFrame, 0);
    layer.draw (g, 0.25, 1.0f, 0.0f);
    EXPECT_EQ (layer.maskFrame, 1);
    EXPECT_EQ (layer.mask.getPixelData(), maskPixels) << "the mask image is reused, not reallocated";

    layer.draw (g, 0.25, 0.0005f, 0.0f);
    EXPECT_EQ (layer.maskFrame, 1) << "nothing is drawn at an opacity of 0.001 or less";
}

// Strip animation on a context of its own (no processor: nothing is written)

struct StripRig
{
    // The context gets pointers to this rig's atomics and the strip gets lambdas that capture the
    // rig. The strip is declared last and so destroyed first, while everything it refers to still
    // exists. The atomics also make the rig impossible to copy, which would leave those pointers
    // aimed at the old one.
    StripRig()
    {
        context.hostBpm = &bpm;
        context.outputPeak = &peak;
        strip.context = &context;
        strip.setSize (1000, 614);
        // Without its timer the strip moves only when a test calls it, so real time cannot slip
        // extra ticks in between two checks.
        strip.stopTimer();
        strip.hasLoop = [this] { return loop; };
        strip.isLoopActive = [this] { return playing; };
        strip.isCapturePending = [this] { return pending; };
        strip.getHostPosition = [this] { return ppq; };
    }

    std::atomic<double> bpm { 120.0 };
    std::atomic<float> peak { 0.0f };
    bool loop = false, playing = false, pending = false;
    // Negative means no host position, so by default the reel runs on the tempo alone.
    double ppq = -1.0;
    EditorContext context;
    MorvelChassisControls strip;
};

// The glow is drawn from rescaled copies: the part no frame changes once, the reel cell per
// frame. Whatever frames came before, the result is the frame's variant drawn stretched.
TEST (LoopGlowLayer, DrawsFromItsCopiesThePixelsOfItsVariantsDrawnStretched)
{
    struct Case
    {
        const char* name;
        float scale;
        juce::Point<float> origin; // device pixels
        float opacity, mix;
    };
    const Case cases[] {
        { "1x", 1.0f, { 0.0f, 0.0f }, 1.0f, 0.0f },
        { "1.5x", 1.5f, { 0.0f, 0.0f }, 1.0f, 1.0f },
        { "1.5x half a pixel off, faded", 1.5f, { 0.5f, 0.5f }, 0.7f, 0.0f },
        { "0.75x odd phase, mixed", 0.75f, { 0.3f, 0.6f }, 1.0f, 0.5f },
        { "1.1075x", 1.1075f, { 0.0f, 0.0f }, 0.4f, 0.8f },
    };
    const double first = 0.1, second = 0.635;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto render = [&c] (LoopGlowLayer& layer, const double* position) {
            // The image covers the layer's scaled destination plus four pixels, which leaves room
            // for the shift by the origin and for rounding. The opaque background makes the
            // comparison one of blended colours.
            const auto dest = layer.destination();
            juce::Image out (juce::Image::ARGB, juce::roundToInt (dest.getRight() * c.scale) + 4,
                             juce::roundToInt (dest.getBottom() * c.scale) + 4, true);
            juce::Graphics g (out);
            g.fillAll (juce::Colour (0xff202428));
            g.addTransform (juce::AffineTransform::scale (c.scale).translated (c.origin));
            // With a position the layer chooses the frame and draws from its copies. With null its
            // variants are drawn as the last draw left them, so a null call has to follow the call
            // it is compared with.
            if (position != nullptr)
                layer.draw (g, *position, c.opacity, c.mix);
            else // what the layer holds now, drawn directly
                for (int i = 0; i < 2; ++i)
                    if (const float w = (i == 0 ? 1.0f - c.mix : c.mix) * c.opacity; w > 0.001f)
                    {
                        // The weights share out the opacity: opacity 0.4 with a mix of 0.8 draws
                        // the first variant at 0.08 and the second at 0.32.
                        g.setOpacity (w);
                        g.drawImage (layer.variants[(size_t) i], dest, juce::RectanglePlacement::stretchToFit);
                    }
            return out;
        };
        // Outside the cell the copy holds what drawing the variant gives; inside it, drawn with
        // another clip, the renderer's resampling steps may round a step or two apart.
        const auto expectSame = [&c] (const LoopGlowLayer& layer, const juce::Image& a, const juce::Image& b, const char* what) {
            const auto device = juce::AffineTransform::scale (c.scale).translated (c.origin);
            // The cell is rounded outwards twice, first to whole design units and then to whole
            // device pixels. A pixel it covers only in part thus counts as inside, where small
            // differences are allowed.
            const auto cell = layer.frameArea().getSmallestIntegerContainer().toFloat().transformedBy (device).getSmallestIntegerContainer();
            int inside = 0, outside = 0;
            juce::Point<int> worstOutside;
            for (int y = 0; y < a.getHeight(); ++y)
                for (int x = 0; x < a.getWidth(); ++x)
                {
                    const auto pa = a.getPixelAt (x, y), pb = b.getPixelAt (x, y);
                    const int d = juce::jmax (std::abs (pa.getRed() - pb.getRed()), std::abs (pa.getGreen() - pb.getGreen()),
                                              std::abs (pa.getBlue() - pb.getBlue()), std::abs (pa.getAlpha() - pb.getAlpha()));
                    if (cell.contains (x, y))
                        inside = juce::jmax (inside, d);
                    else if (d > outside)
                    {
                        outside = d;
                        worstOutside = { x, y };
                    }
                }
            EXPECT_EQ (outside, 0) << what << ": differs outside the cell at " << worstOutside.toString();
            EXPECT_LE (inside, 2) << what;
        };

        // Each case starts with a fresh rig, so no copy made for another scale or origin can take
        // part.
        StripRig rig;
        auto& layer = rig.strip.releasedGlow;
        const auto firstFrame = render (layer, &first);
        // Rendered now because drawing the second frame overwrites the variants. It later serves
        // as the reference for returning to the first frame, also on another rig.
        const auto firstDirect = render (layer, nullptr);
        expectSame (layer, firstFrame, firstDirect, "first frame");
        const auto secondFrame = render (layer, &second);
        expectSame (layer, secondFrame, render (layer, nullptr), "second frame");
        expectSame (layer, render (layer, &first), firstDirect, "first frame again");

        StripRig other; // its part outside the cell comes from the second frame
        render (other.strip.releasedGlow, &second);
        expectSame (layer, render (other.strip.releasedGlow, &first), firstDirect, "first frame after the second");
    }
}

// From frame to frame a layer redraws only the reel cell and the halo's reach around it.
TEST (LoopGlowLayer, AFrameDrawnAfterOthersHoldsTheImagesOfTheFrameDrawnAlone)
{
    struct Case
    {
        const char* name;
        std::vector<double> before; // reel positions drawn first
        double position;
        float mix;
    };
    const Case cases[] {
        { "the next frame", { 0.0 }, 0.005, 0.0f },
        { "half a turn on, both colours", { 0.2 }, 0.7, 0.5f },
        { "across the whole turn", { 0.99, 0.31, 0.62 }, 0.0, 1.0f },
    };
    const auto expectSameImages = [] (LoopGlowLayer& a, LoopGlowLayer& b, const Case& c) {
        // Just a surface to draw on. What is compared are the images the layers keep, not this
        // one.
        juce::Image out (juce::Image::ARGB, 400, 400, true);
        juce::Graphics g (out);
        for (const double p : c.before)
            a.draw (g, p, 1.0f, c.mix);
        a.draw (g, c.position, 1.0f, c.mix);
        b.draw (g, c.position, 1.0f, c.mix);
        // Different frames would make every comparison below pointless, so the lambda returns
        // here; the remaining cases still run.
        ASSERT_EQ (a.maskFrame, b.maskFrame);
        EXPECT_EQ (morvel::test::largestChannelDifference (a.mask, b.mask), 0) << "mask";
        EXPECT_EQ (morvel::test::largestChannelDifference (a.halo, b.halo), 0) << "halo";
        for (size_t i = 0; i < 2; ++i)
            if (b.variantFrame[i] >= 0)
            {
                EXPECT_EQ (a.variantFrame[i], b.variantFrame[i]);
                EXPECT_EQ (morvel::test::largestChannelDifference (a.variants[i], b.variants[i]), 0) << "variant " << i;
            }
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        for (const bool pressed : { false, true })
        {
            SCOPED_TRACE (pressed ? "pressed" : "released");
            // A new pair for each look: stepped goes through the earlier positions, while alone
            // has no past and therefore shows what a full build gives.
            StripRig stepped, alone;
            expectSameImages (pressed ? stepped.strip.pressedGlow : stepped.strip.releasedGlow,
                              pressed ? alone.strip.pressedGlow : alone.strip.releasedGlow, c);
        }
    }

    // Cells lit out to their edges (a column, then a row), beside an outline: the halo reaches
    // as far from the cell as the blur does.
    juce::Image cells (juce::Image::ARGB, 40, 10, true);
    // In cell coordinates these are the left column of cell 0, the right column of cell 1, the top
    // row of cell 2 and the bottom row of cell 3. A redraw area too small on any one side leaves
    // old halo behind there.
    cells.clear ({ 0, 0, 1, 10 }, juce::Colours::white);
    cells.clear ({ 19, 0, 1, 10 }, juce::Colours::white);
    cells.clear ({ 20, 0, 10, 1 }, juce::Colours::white);
    cells.clear ({ 30, 9, 10, 1 }, juce::Colours::white);
    juce::MemoryOutputStream png;
    juce::PNGImageFormat().writeImageToStream (cells, png);
    // The cell lies at x 0 to 10, y 20 to 30, and this outline begins two units to its right and
    // overlaps it in height. Its halo reaches into the redrawn area and has to survive each frame
    // change there.
    const float points[] = { 12.0f, 18.0f, 30.0f, 18.0f, 30.0f, 24.0f, 12.0f, 24.0f };
    const int counts[] = { 4 };
    const auto build = [&] (LoopGlowLayer& layer) {
        layer.build (png.getData(), png.getDataSize(), { 4, 4, 10, 10, 0, 20 }, points, counts, 1, 30.0f, 60.0f);
        layer.setVariant (1, juce::Colour (0xff55f668), 0.2f);
    };
    // Position times 4 is the cell, so the cases step 0 to 1, 1 to 2, 2 to 3 and 3 back to 0, each
    // time moving the light to another edge.
    for (const auto& c : { Case { "left to right edge", { 0.0 }, 0.25, 0.5f }, Case { "right edge to top", { 0.25 }, 0.5, 1.0f },
                           Case { "top to bottom", { 0.5 }, 0.75, 0.0f }, Case { "bottom to left edge", { 0.75 }, 0.0, 0.3f } })
    {
        SCOPED_TRACE (c.name);
        LoopGlowLayer stepped, alone;
        build (stepped);
        build (alone);
        expectSameImages (stepped, alone, c);
    }
}

TEST (ChassisAnimation, TheMeterRisesAtOnceAndFallsByEighteenPercentATick)
{
    struct Case { float peak; int lit; };
    // A new rig per peak means no earlier level is still falling. The scale is not proportional,
    // as a peak of 0.5 lights 9 LEDs rather than 5, and a peak of 7.0 is held at the full 10.
    for (const auto c : { Case { 1.0f, 10 }, { 0.5f, 9 }, { 0.1f, 6 }, { 0.004f, 0 }, { 0.0f, 0 }, { 7.0f, 10 } })
    {
        SCOPED_TRACE (c.peak);
        StripRig rig;
        rig.peak = c.peak;
        rig.strip.advanceAnimation (tick);
        EXPECT_EQ (rig.strip.meterLitCount, c.lit);
    }

    StripRig rig;
    rig.peak = 1.0f;
    rig.strip.advanceAnimation (tick);
    rig.peak = 0.0f;
    std::vector<int> lit;
    for (int i = 0; i < 6; ++i)
    {
        rig.strip.advanceAnimation (tick);
        lit.push_back (rig.strip.meterLitCount);
    }
    // From a level of 1 the ticks leave 0.82, 0.672, 0.551, 0.452, 0.371 and 0.304; ten times
    // these, rounded, are the counts listed.
    EXPECT_EQ (lit, (std::vector<int> { 8, 7, 6, 5, 4, 3 }));
    EXPECT_NEAR (rig.strip.meterLevel, std::pow (0.82f, 6.0f), 1e-5f);
}

TEST (ChassisAnimation, ATempoOfOneBeatPerMinuteOrLessCountsAsOneHundredAndTwenty)
{
    // With a loop playing and no host position, the turns made in 60 ticks depend on the tempo
    // alone. At 120 BPM a bar of four beats takes 2 seconds, so one second gives half a turn; at
    // 60 BPM it gives a quarter.
    const auto turnsAfterASecond = [] (double bpm) {
        StripRig rig;
        rig.bpm = bpm;
        rig.loop = rig.playing = true;
        for (int i = 0; i < 60; ++i)
            rig.strip.advanceAnimation (tick);
        return rig.strip.reel.position;
    };
    const double at120 = turnsAfterASecond (120.0);
    EXPECT_NEAR (at120, 0.5, 0.02);
    // Exact equality shows that the replacement tempo is used from the first tick on, for 1.0
    // itself as well as for 0.
    EXPECT_DOUBLE_EQ (turnsAfterASecond (0.0), at120);
    EXPECT_DOUBLE_EQ (turnsAfterASecond (1.0), at120);
    EXPECT_NEAR (turnsAfterASecond (60.0), at120 / 2.0, 0.01);
}

TEST (ChassisAnimation, TheFirstTickCountsASixtiethAndAStallAtMostFiftyMilliseconds)
{
    // The loop fade moves by dt / 0.28 per tick, which shows the dt each tick used.
    StripRig rig;
    rig.loop = true;
    // Called directly because the rig has stopped the timer. There is no earlier tick to measure
    // from, so a sixtieth is assumed and the fade moves by about 0.06.
    rig.strip.timerCallback();
    EXPECT_NEAR (rig.strip.loopFade, (1.0 / 60.0) / 0.28, 1e-6);

    const float before = rig.strip.loopFade;
    // Pretends the last tick was a second ago. Counted in full, that would finish the 0.28 second
    // fade in one jump; cut to 0.05 seconds it moves by about 0.18.
    rig.strip.lastTickSeconds = juce::Time::getMillisecondCounterHiRes() / 1000.0 - 1.0;
    rig.strip.timerCallback();
    EXPECT_NEAR (rig.strip.loopFade - before, 0.05 / 0.28, 1e-6);

    const float later = rig.strip.loopFade;
    rig.strip.lastTickSeconds = juce::Time::getMillisecondCounterHiRes() / 1000.0 + 10.0; // clock went back
    rig.strip.timerCallback();
    // A negative interval counts as 0, so the fade neither runs backwards nor advances.
    EXPECT_EQ (rig.strip.loopFade, later);
}

TEST (ChassisAnimation, ThePressFlashHoldsWhilePressedAndReturnsInAThirdOfASecond)
{
    StripRig rig;
    rig.strip.loopPressed = true;
    rig.strip.pressFlash = 0.6f;
    rig.strip.advanceAnimation (tick);
    // A flash of 0 is the fully pressed look and 1 the released one. Holding the button takes it
    // to 0 in a single tick, even from halfway back.
    EXPECT_EQ (rig.strip.pressFlash, 0.0f);
    rig.strip.loopPressed = false;
    int ticks = 0;
    while (rig.strip.pressFlash < 1.0f && ticks < 100)
    {
        rig.strip.advanceAnimation (tick);
        ++ticks;
    }
    // 20 ticks of 1/60 second are a third of a second, so the flash returns by about 0.05 per
    // tick.
    EXPECT_EQ (ticks, 20);
}

TEST (ChassisAnimation, EachTickRepaintsOnlyWhatChanged)
{
    StripRig rig;
    ASSERT_TRUE (rig.strip.loopPressedLoopImage.isValid() && rig.strip.loopReleasedLoopImage.isValid());
    morvel::test::OffscreenHost host (rig.strip);
    rig.strip.advanceAnimation (tick); // settles the mirrors of the first tick
    const auto glowArea = rig.strip.reelRepaintArea();
    const auto loopArea = MorvelChassisControls::loopRepaintArea.getSmallestIntegerContainer();
    const auto meterArea = MorvelChassisControls::meterArea.getSmallestIntegerContainer();

    struct Case
    {
        const char* name;
        std::function<void()> change;
        juce::Rectangle<int> expected;
    };
    // The cases share one rig and build on each other, so their order matters: the peak stays at
    // 0.5, for example, and the meter then rests. The last change runs 20 ticks because the fade
    // needs 0.28 seconds, about 17 ticks, and must be over before the measured one.
    const Case cases[] {
        { "nothing moves", [] {}, {} },
        { "the meter", [&] { rig.peak = 0.5f; }, meterArea },
        { "the reel turns", [&] { rig.strip.reel.velocity = 3.0; }, glowArea },
        { "the press flash", [&] { rig.strip.pressFlash = 0.5f; }, loopArea },
        { "the loop becomes available", [&] { rig.strip.pressFlash = 1.0f; rig.strip.reel = {}; rig.loop = true; }, loopArea },
        { "the fade has ended", [&] { for (int i = 0; i < 20; ++i) rig.strip.advanceAnimation (tick); }, {} },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        c.change();
        // Cleared after the change, so repaints caused by making it, such as those of the 20 fade
        // ticks, are not counted.
        host.clear();
        rig.strip.advanceAnimation (tick);
        EXPECT_EQ (host.repaintedUnion(), c.expected);
    }
}
// Where the reel's glow changes from one frame to another, at every scale the editor takes and
// pressed or released: every pixel that differs lies in the area a new frame repaints, and that
// area is a fraction of the glow layers.
TEST (ChassisAnimation, ANewReelFrameChangesPixelsOnlyInsideTheReelRepaintArea)
{
    struct Case
    {
        const char* name;
        float scale;
        float pressFlash;
        double from, to; // reel positions, turns
    };
    const Case cases[] {
        { "released at 1x", 1.0f, 1.0f, 0.0, 0.13 },
        { "released at 1.5x", 1.5f, 1.0f, 0.25, 0.61 },
        { "released at 0.75x", 0.75f, 1.0f, 0.4, 0.9 },
        { "released at 1.1075x", 1.1075f, 1.0f, 0.7, 0.02 },
        { "pressed at 1.5x", 1.5f, 0.0f, 0.05, 0.55 },
        { "half pressed at 1.3x", 1.3f, 0.5f, 0.33, 0.8 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        StripRig rig;
        // State is set directly and no tick runs between the two renderings, so the reel's
        // position is the only thing that differs.
        rig.strip.pressFlash = c.pressFlash;
        rig.strip.reel.position = c.from;
        const auto before = morvel::test::renderComponent (rig.strip, c.scale);
        rig.strip.reel.position = c.to;
        const auto after = morvel::test::renderComponent (rig.strip, c.scale);

        const auto area = rig.strip.reelRepaintArea();
        // Rounded outwards to whole device pixels, since at a scale like 1.1075 the area's edge
        // falls inside a pixel.
        const auto areaPixels = area.toFloat().transformedBy (juce::AffineTransform::scale (c.scale)).getSmallestIntegerContainer();
        int changed = 0, outside = 0;
        for (int y = 0; y < before.getHeight(); ++y)
            for (int x = 0; x < before.getWidth(); ++x)
                if (before.getPixelAt (x, y) != after.getPixelAt (x, y))
                {
                    ++changed;
                    outside += areaPixels.contains (x, y) ? 0 : 1;
                }
        // If nothing had changed, the check that nothing changed outside would pass without
        // proving anything.
        EXPECT_GT (changed, 50) << "the reel turned";
        EXPECT_EQ (outside, 0);
        const auto glow = rig.strip.pressedGlow.destination().getUnion (rig.strip.releasedGlow.destination());
        EXPECT_LT ((float) (area.getWidth() * area.getHeight()), 0.4f * glow.getWidth() * glow.getHeight());
    }
}

// The copies of a look that no longer shows are dropped when a press or a fade ends.
TEST (ChassisAnimation, OnceAPressOrAFadeHasEndedTheDrawingCachesHoldOnlyWhatShows)
{
    StripRig rig;
    // Each tick is followed by a painting, because the cached copies are made and used while
    // drawing. The scale stays at 1.5 so that byte counts can be compared.
    const auto paintTicks = [&rig] (int ticks) {
        for (int i = 0; i < ticks; ++i)
        {
            rig.strip.advanceAnimation (tick);
            morvel::test::renderComponent (rig.strip, 1.5f);
        }
    };
    paintTicks (1);
    const auto released = rig.strip.drawingCacheBytes();
    EXPECT_GT (released, 0u);

    rig.strip.pressFlash = 0.0f; // a press just released: both looks show while the flash fades
    paintTicks (1);
    EXPECT_GT (rig.strip.drawingCacheBytes(), released);
    // The flash needs 20 ticks in all, so these finish it and the painting after the last one sees
    // only the released look.
    paintTicks (20);
    EXPECT_EQ (rig.strip.pressFlash, 1.0f);
    EXPECT_EQ (rig.strip.drawingCacheBytes(), released);

    rig.loop = true; // the loop-available colour fades in
    // Two ticks bring the fade to about 0.12, where both colours have weight and both need copies.
    // The 20 that follow carry it past the 17 or so it takes.
    paintTicks (2);
    const auto fading = rig.strip.drawingCacheBytes();
    EXPECT_GT (fading, released);
    paintTicks (20);
    EXPECT_EQ (rig.strip.loopFade, 1.0f);
    EXPECT_LT (rig.strip.drawingCacheBytes(), fading);
    EXPECT_EQ (rig.strip.drawingCacheBytes(), released) << "the same layers, in the other colour";
}

TEST (ChassisAnimation, TheMeterLightsItsLedsFromTheBottom)
{
    StripRig rig;
    // Set directly and painted without a tick, since a tick would work the count out again from
    // the peak.
    rig.strip.meterLitCount = 3;
    const auto image = morvel::test::renderComponent (rig.strip, 4.0f);
    for (int led = 0; led < morvel::geometry::chassis::kMeterLedCount; ++led)
    {
        SCOPED_TRACE (led);
        // The LED's lower right, away from the highlight.
        const auto r = morvel::geometry::chassis::meterLed (led).toDesign();
        // A quarter of the LED's width from its centre, still in design units; the factor 4
        // matches the scale of the rendering.
        const auto at = (r.getCentre() + juce::Point<float> (0.25f, 0.25f) * r.getWidth()) * 4.0f;
        const auto c = image.getPixelAt (juce::roundToInt (at.x), juce::roundToInt (at.y));
        const juce::Colour base (led == 0 ? 0xffff4438u : led <= 3 ? 0xffffd228u : 0xff3cdc82u);
        // LED 0 is at the top, so with ten LEDs and three lit it is 7, 8 and 9 that glow. Those
        // must have the exact colour, while the others need only be dark.
        if (led >= 7)
            EXPECT_EQ (c.getARGB(), base.getARGB());
        else
            EXPECT_LT (c.getBrightness(), 0.2f);
    }
}
} // namespace
