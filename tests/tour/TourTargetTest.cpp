/*
 * Checks the geometry behind the tour's spotlight. A Target is a polygon with a radius per corner
 * and a margin. It becomes one arc per corner, and for a given direction those arcs yield the
 * outline's furthest points, from which matching point lists for a move between two Targets are
 * sampled. The tests compare these results with hand-worked shapes and with random convex polygons
 * whose outlines are calculated in another way; crossings, easing curves and the fixed Targets are
 * checked against tables.
 */
#include "tour/TourTarget.h"

#include "tests/tour/support/GeometryPrinters.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace
{
using namespace morvel::tour;
using Points = std::vector<juce::Point<float>>;

juce::Point<float> direction (float angle)
{
    return { std::cos (angle), std::sin (angle) };
}

// Distance from p to the boundary of the rectangle (x1, y1) .. (x2, y2) rounded by r and
// grown by m: every outline point of such a Target lies on it.
float distanceFromRoundedRect (juce::Point<float> p, float x1, float y1, float x2, float y2, float r, float m)
{
    // Clamps p to the rectangle of the corner centres, from which the whole outline is r + m away.
    // For (10, 20) to (110, 70) with r 3 and m 10, the point (120, 40) clamps to (107, 40), 13
    // away, so the result is 0. The rectangle must be at least 2r wide and high for the limits to
    // be in order.
    const float cx = juce::jlimit (x1 + r, x2 - r, p.x), cy = juce::jlimit (y1 + r, y2 - r, p.y);
    return std::abs (p.getDistanceFrom ({ cx, cy }) - (r + m));
}

TEST (TourTarget, RectangleOutlineIsTheRoundedRectangleGrownByTheMargin)
{
    const auto t = makeRectTarget (10.0f, 20.0f, 110.0f, 70.0f, 3.0f, 10.0f);
    const auto arcs = targetOutlineArcs (t);
    ASSERT_EQ (arcs.size(), 4u);

    // The centres lie the corner radius of 3 inside the corners, in clockwise order on screen from
    // the top left. The margin does not move them; it adds to the radius, 3 + 10 = 13.
    const juce::Point<float> centres[] { { 13.0f, 23.0f }, { 107.0f, 23.0f }, { 107.0f, 67.0f }, { 13.0f, 67.0f } };
    for (size_t i = 0; i < 4; ++i)
    {
        SCOPED_TRACE (i);
        EXPECT_NEAR (arcs[i].centreX, centres[i].x, 1e-4f);
        EXPECT_NEAR (arcs[i].centreY, centres[i].y, 1e-4f);
        EXPECT_FLOAT_EQ (arcs[i].radius, 13.0f);
        EXPECT_NEAR (arcs[i].endAngle - arcs[i].startAngle, juce::MathConstants<float>::halfPi, 1e-5f);
        // Consecutive arcs join where the next one starts (modulo a full turn).
        const float gap = std::remainder (arcs[(i + 1) % 4].startAngle - arcs[i].endAngle, twoPi);
        EXPECT_NEAR (gap, 0.0f, 1e-5f);
    }

    Points a, b;
    // Passing one Target as both ends gives its own outline twice, which makes the sampling
    // testable without a second shape.
    morphTargetOutline (t, t, a, b);
    EXPECT_EQ (a, b);
    EXPECT_EQ (a.size() % 2, 0u);
    for (const auto& p : a)
        EXPECT_LT (distanceFromRoundedRect (p, 10.0f, 20.0f, 110.0f, 70.0f, 3.0f, 10.0f), 1e-3f) << p.toString();

    // The straight edges lie 10 outside the sides, reproduced exactly by their end points.
    const auto right = outlinePointAtAngle (arcs, 0.0f);
    EXPECT_NEAR (right.getStartX(), 120.0f, 1e-4f);
    EXPECT_NEAR (right.getStartY(), 23.0f, 1e-4f);
    EXPECT_NEAR (right.getEndX(), 120.0f, 1e-4f);
    EXPECT_NEAR (right.getEndY(), 67.0f, 1e-4f);
    // Minus a quarter turn points up, as y grows downwards; the full turn is added to make the
    // angle positive.
    const auto top = outlinePointAtAngle (arcs, -juce::MathConstants<float>::halfPi + twoPi);
    EXPECT_NEAR (top.getStartY(), 10.0f, 1e-4f);
    EXPECT_NEAR (top.getEndY(), 10.0f, 1e-4f);
    EXPECT_NEAR (top.getStartX(), 13.0f, 1e-3f) << "the top edge starts at the top-left arc";
    EXPECT_NEAR (top.getEndX(), 107.0f, 1e-3f);

    // Inside a corner's range both points are that corner's point.
    const auto corner = outlinePointAtAngle (arcs, 0.7f);
    EXPECT_EQ (corner.getStart(), corner.getEnd());
    EXPECT_NEAR (corner.getStart().getDistanceFrom ({ 107.0f, 67.0f }), 13.0f, 1e-4f);
}

TEST (TourTarget, PointTargetsAndEmptyTargets)
{
    Points a, b;
    const auto dot = makePointTarget ({ 40.0f, 50.0f });
    morphTargetOutline (dot, dot, a, b);
    // Each of the 360 whole degrees contributes two points, the start and end of its support line,
    // even where they coincide.
    ASSERT_EQ (a.size(), 720u);
    for (const auto& p : a)
        EXPECT_EQ (p, juce::Point<float> (40.0f, 50.0f));

    // A one-point Target with a margin is a circle of that radius.
    auto circle = dot;
    circle.margin = 6.0f;
    for (const auto& p : targetOutline (circle))
        EXPECT_NEAR (p.getDistanceFrom ({ 40.0f, 50.0f }), 6.0f, 1e-4f);

    // Growing out of a point: both lists have one entry per sample, matched by direction.
    const auto rect = makeRectTarget (0.0f, 0.0f, 100.0f, 40.0f, 4.0f, 10.0f);
    // The start is the rectangle's centroid, (50, 20), so the whole first list sits on that point
    // while the second traces the rectangle.
    morphTargetOutline (makePointTarget (targetCentroid (rect)), rect, a, b);
    EXPECT_EQ (a.size(), b.size());
    EXPECT_EQ (a.size(), 720u) << "a rectangle's arcs end on whole degrees, already sampled";
    for (const auto& p : a)
        EXPECT_EQ (p, juce::Point<float> (50.0f, 20.0f));

    Target slanted;
    // The edge from (80, 0) to (110, 37) has the outward normal (37, -30), at about -39.04
    // degrees. That is not a whole degree, so it becomes sample 361 and the lists grow to 722. The
    // other normals are multiples of 90 degrees.
    slanted.points = { 0.0f, 0.0f, 80.0f, 0.0f, 110.0f, 37.0f, 0.0f, 37.0f };
    slanted.radii = { 0.0f, 20.0f, 0.0f, 0.0f };
    morphTargetOutline (slanted, slanted, a, b);
    EXPECT_EQ (a.size(), 722u) << "the slanted edge's normal adds one sample angle, with its two points";

    EXPECT_EQ (targetCentroid (Target {}), juce::Point<float>());
    EXPECT_TRUE (targetOutlineArcs (Target {}).empty());
    // Without arcs the result is a zero line at the origin, so empty Targets still give lists of
    // full length.
    EXPECT_EQ (outlinePointAtAngle ({}, 1.0f), juce::Line<float>());
    morphTargetOutline (Target {}, Target {}, a, b);
    EXPECT_EQ (a.size(), 720u) << "no arcs: every support point is the origin";
}

TEST (TourTarget, PolygonPathSkipsRepeatedPoints)
{
    // Two points enclose no area, so the path stays empty.
    EXPECT_TRUE (polygonPath ({ { 0.0f, 0.0f }, { 5.0f, 5.0f } }).isEmpty());

    // Seven points hold four distinct corners. (10, 0.0005) counts as a repeat, since its squared
    // distance from (10, 0) is 0.00000025, below the 0.000001 checked in the loop. Four corners
    // need three lines, and closing the path supplies the fourth side.
    const Points repeated { { 0.0f, 0.0f }, { 0.0f, 0.0f }, { 10.0f, 0.0f }, { 10.0f, 0.0005f },
                            { 10.0f, 10.0f }, { 10.0f, 10.0f }, { 0.0f, 10.0f } };
    const auto path = polygonPath (repeated);
    EXPECT_TRUE (path.isUsingNonZeroWinding());

    juce::Path::Iterator it (path);
    juce::Point<float> last;
    int lines = 0, closes = 0;
    while (it.next())
    {
        if (it.elementType == juce::Path::Iterator::startNewSubPath)
            last = { it.x1, it.y1 };
        else if (it.elementType == juce::Path::Iterator::lineTo)
        {
            const juce::Point<float> p (it.x1, it.y1);
            EXPECT_GT (p.getDistanceSquaredFrom (last), 0.000001f) << "a zero-length line at " << p.toString();
            last = p;
            ++lines;
        }
        else if (it.elementType == juce::Path::Iterator::closePath)
            ++closes;
    }
    EXPECT_EQ (lines, 3);
    EXPECT_EQ (closes, 1);
    EXPECT_EQ (path.getBounds(), juce::Rectangle<float> (0.0f, 0.0f, 10.0f, 10.0f));
}

TEST (TourTarget, OutlineCrossingPicksTheNearestCrossing)
{
    // A diamond around (50, 50).
    const Points diamond { { 50.0f, 0.0f }, { 100.0f, 50.0f }, { 50.0f, 100.0f }, { 0.0f, 50.0f } };
    struct Case
    {
        const char* name;
        bool vertical;
        float coordinate, reference;
        juce::Point<float> expected;
    };
    // The coordinate fixes the line, y for a horizontal one and x for a vertical one, and the
    // reference picks among the crossings along it. At y 25 the diamond is crossed at x 25 and 75;
    // reference 90 is nearer to 75. A line that misses the outline gives 0 for the other
    // coordinate.
    const Case cases[] {
        { "horizontal, right side", false, 25.0f, 90.0f, { 75.0f, 25.0f } },
        { "horizontal, left side", false, 25.0f, 10.0f, { 25.0f, 25.0f } },
        { "vertical, top", true, 75.0f, 0.0f, { 75.0f, 25.0f } },
        { "vertical, bottom", true, 75.0f, 100.0f, { 75.0f, 75.0f } },
        { "through a vertex", false, 50.0f, 200.0f, { 100.0f, 50.0f } },
        { "through the top vertex", true, 50.0f, -10.0f, { 50.0f, 0.0f } },
        { "missing, horizontal", false, 140.0f, 10.0f, { 0.0f, 140.0f } },
        { "missing, vertical", true, -3.0f, 10.0f, { -3.0f, 0.0f } },
        { "equal distance: the earlier edge", false, 50.0f, 50.0f, { 100.0f, 50.0f } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto p = outlineCrossing (diamond, c.vertical, c.coordinate, c.reference);
        EXPECT_NEAR (p.x, c.expected.x, 1e-4f);
        EXPECT_NEAR (p.y, c.expected.y, 1e-4f);
    }
    EXPECT_EQ (outlineCrossing ({}, false, 12.0f, 0.0f), juce::Point<float> (0.0f, 12.0f));
}

TEST (TourTarget, EasingCurves)
{
    struct Case
    {
        float t, inOut, out, smoother;
    };
    // Inputs outside 0 to 1 give the end values. At 0.25 the columns are 4t³ = 0.0625, 1 - 0.75³ =
    // 0.578125 and 6t⁵ - 15t⁴ + 10t³ = 0.103516.
    const Case cases[] {
        { -1.0f, 0.0f, 0.0f, 0.0f }, { 0.0f, 0.0f, 0.0f, 0.0f },  { 0.25f, 0.0625f, 0.578125f, 0.103516f },
        { 0.5f, 0.5f, 0.875f, 0.5f }, { 0.75f, 0.9375f, 0.984375f, 0.896484f }, { 1.0f, 1.0f, 1.0f, 1.0f },
        { 3.0f, 1.0f, 1.0f, 1.0f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.t);
        EXPECT_NEAR (easeInOutCubic (c.t), c.inOut, 1e-6f);
        EXPECT_NEAR (easeOutCubic (c.t), c.out, 1e-6f);
        EXPECT_NEAR (smootherStep (c.t), c.smoother, 1e-6f);
    }
}

TEST (TourTarget, FixedTargetsFrameTheirAreas)
{
    struct Case
    {
        const char* name;
        // A reference, so the table checks the shared Targets themselves; they have to outlive it.
        const Target& target;
        juce::Rectangle<float> corners;
        float radius, margin;
    };
    const Case cases[] {
        { "shape", shapeTarget, { 66.5f, 107.0f, 590.5f, 165.0f }, 3.0f, 10.0f },
        { "region", regionTarget, { 66.5f, 107.0f, 592.5f, 191.0f }, 3.0f, 11.0f },
        { "loop row", loopRowTarget, { 382.25f, 324.4f, 553.55f, 35.2f }, 4.0f, 9.0f },
        { "signal flow", signalFlowTarget, { 66.75f, 139.75f, 191.5f, 136.0f }, 3.0f, 10.0f },
        { "presets", presetsTarget, { 324.3f, 108.7f, 613.4f, 186.6f }, 4.0f, 10.0f },
        { "presets, alternative", presetsAltTarget, { 324.3f, 107.45f, 613.45f, 179.8f }, 4.0f, 10.0f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ASSERT_EQ (c.target.points.size(), 8u);
        EXPECT_NEAR (c.target.points[0], c.corners.getX(), 1e-3f);
        EXPECT_NEAR (c.target.points[1], c.corners.getY(), 1e-3f);
        // Points are stored as x, y pairs, so indices 4 and 5 are the third corner, diagonally
        // opposite the first.
        EXPECT_NEAR (c.target.points[4], c.corners.getRight(), 1e-3f);
        EXPECT_NEAR (c.target.points[5], c.corners.getBottom(), 1e-3f);
        EXPECT_EQ (c.target.radii, std::vector<float> (4, c.radius));
        EXPECT_EQ (c.target.margin, c.margin);
    }
}

// Random convex polygons, clockwise on screen: points on an ellipse at sorted random angles.
struct RandomPolygon
{
    // Holds the same corners as vertices, but as a flat list of coordinates with radii and a
    // margin. The two must stay in the same order, because the test compares results from both.
    Target target;
    std::vector<juce::Point<float>> vertices;
};

RandomPolygon makeRandomPolygon (std::mt19937& rng, bool equalRadii)
{
    std::uniform_real_distribution<float> unit (0.0f, 1.0f);
    const int n = 3 + (int) (unit (rng) * 6.0f);
    const juce::Point<float> centre (200.0f + 400.0f * unit (rng), 100.0f + 300.0f * unit (rng));
    const float rx = 60.0f + 200.0f * unit (rng), ry = 60.0f + 150.0f * unit (rng);

    // Angles at least a twelfth of a turn apart, so no edge is tiny and no corner very sharp.
    std::vector<float> angles;
    const float step = twoPi / (float) n;
    // Each angle moves forward by at most 0.35 of a step, so neighbours stay between 0.65 and 1.35
    // steps apart. Even for a triangle that is at most 162 degrees, less than half a turn, so the
    // ellipse's centre stays inside the polygon.
    for (int i = 0; i < n; ++i)
        angles.push_back ((float) i * step + 0.35f * step * unit (rng));

    RandomPolygon p;
    const float sharedRadius = 6.0f * unit (rng);
    for (const float a : angles)
    {
        // Growing angles run clockwise on screen because y points down. insetVertices() relies on
        // this direction for its normals.
        const juce::Point<float> v (centre.x + rx * std::cos (a), centre.y + ry * std::sin (a));
        p.vertices.push_back (v);
        p.target.points.push_back (v.x);
        p.target.points.push_back (v.y);
        p.target.radii.push_back (equalRadii ? sharedRadius : 8.0f * unit (rng));
    }
    p.target.margin = 12.0f * unit (rng);
    return p;
}

// The polygon's edges moved inwards by r, intersected pairwise: the corners' arc centres for
// a common radius r, worked out without the outline code.
std::vector<juce::Point<float>> insetVertices (const std::vector<juce::Point<float>>& v, float r)
{
    const size_t n = v.size();
    std::vector<juce::Point<float>> out;
    for (size_t j = 0; j < n; ++j)
    {
        const auto p0 = v[(j + n - 1) % n], p1 = v[j], p2 = v[(j + 1) % n];
        const auto d0 = (p1 - p0) / p1.getDistanceFrom (p0), d1 = (p2 - p1) / p2.getDistanceFrom (p1);
        // Inward normals of a clockwise (on screen) polygon.
        const juce::Point<float> n0 (-d0.y, d0.x), n1 (-d1.y, d1.x);
        const auto a0 = p0 + n0 * r, a1 = p1 + n1 * r;
        // a0 + s d0 = a1 + u d1
        const float det = d0.x * (-d1.y) - d0.y * (-d1.x);
        const auto diff = a1 - a0;
        const float s = (diff.x * (-d1.y) - diff.y * (-d1.x)) / det;
        out.push_back (a0 + d0 * s);
    }
    return out;
}

TEST (TourTarget, RandomConvexPolygonsGiveTheirSupportPoints)
{
    // A fixed seed gives the same polygons on each run, so the trial number in a failure is enough
    // to find the case again.
    std::mt19937 rng (20240611);
    for (int trial = 0; trial < 200; ++trial)
    {
        SCOPED_TRACE (trial);
        // Even trials share one radius and can be checked against insetVertices(); odd ones mix
        // radii, for which that calculation does not hold.
        const bool equalRadii = trial % 2 == 0;
        const auto polygon = makeRandomPolygon (rng, equalRadii);
        const auto& t = polygon.target;
        const auto arcs = targetOutlineArcs (t);
        ASSERT_EQ (arcs.size(), polygon.vertices.size());

        Points a, b;
        morphTargetOutline (t, t, a, b);
        ASSERT_EQ (a, b);
        ASSERT_GE (a.size(), 720u);

        // Recover each sample's angle from the support pair: both points have the same
        // projection, and that projection is the outline's maximum in that direction.
        std::vector<float> sampleAngles;
        for (int k = 0; k < 360; ++k)
            sampleAngles.push_back ((float) k * twoPi / 360.0f);
        for (const float angle : sampleAngles)
        {
            const auto pair = outlinePointAtAngle (arcs, angle);
            const auto u = direction (angle);
            const float h1 = pair.getStart().getDotProduct (u), h2 = pair.getEnd().getDotProduct (u);
            EXPECT_NEAR (h1, h2, 2e-3f) << "angle " << angle;
            // No sampled point may reach further in this direction than the support pair, which is
            // what makes the pair the maximum. The tolerance covers rounding at coordinates of
            // several hundred units.
            for (const auto& q : a)
                ASSERT_LE (q.getDotProduct (u), h1 + 2e-3f) << "angle " << angle << " point " << q.toString();

            if (equalRadii)
            {
                // With one radius r the outline is the polygon moved in by r, grown by r + margin.
                const float r = t.radii[0];
                float h = -1.0e9f;
                for (const auto& v : insetVertices (polygon.vertices, r))
                    h = std::max (h, v.getDotProduct (u));
                // The furthest inset vertex gives h, and the arc about it adds r + margin in the
                // same direction. The wider tolerance leaves room for error in the intersections.
                EXPECT_NEAR (h1, h + r + t.margin, 2e-2f) << "angle " << angle;
            }
        }

        // A move between two random Targets samples both outlines at the same angles: the
        // lists hold each Target's own outline (its angles are among the shared ones).
        const auto other = makeRandomPolygon (rng, ! equalRadii).target;
        morphTargetOutline (t, other, a, b);
        ASSERT_EQ (a.size(), b.size());
        // Steps through list once and moves on in wanted whenever the next awaited point turns up.
        // Points in between are skipped, because the list also has samples at the other Target's
        // angles; a missing or misplaced point leaves at short of the end.
        const auto containsInOrder = [] (const Points& list, const Points& wanted)
        {
            size_t at = 0;
            for (const auto& p : list)
                if (at < wanted.size() && p.getDistanceFrom (wanted[at]) < 1e-2f)
                    ++at;
            return at == wanted.size();
        };
        EXPECT_TRUE (containsInOrder (a, targetOutline (t)));
        EXPECT_TRUE (containsInOrder (b, targetOutline (other)));
        EXPECT_TRUE (polygonPath (a).contains (targetCentroid (t))) << "the outline surrounds its polygon";
    }
}
} // namespace
