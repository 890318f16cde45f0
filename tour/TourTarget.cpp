/*
 * Turns a Target, a polygon with corner radii and a margin, into outlines that can be drawn,
 * morphed and hit by a pointer line. Each corner becomes an arc covering a range of outward
 * directions, and a point on the outline is looked up by direction. Sampling two targets at the
 * same directions gives point lists of equal length, whatever their corner counts, so they can be
 * blended index by index. polygonPath and outlineCrossing work on such lists; the easing curves
 * stand apart.
 */
#include "tour/TourTarget.h"

#include <algorithm>
#include <cmath>

namespace morvel::tour
{
namespace
{
constexpr float angleEpsilon = 0.00001f;
constexpr float nearFullTurn = 6.2831755f; // twoPi less angleEpsilon

juce::Point<float> vertex (const Target& t, size_t i)
{
    return { t.points[2 * i], t.points[2 * i + 1] };
}

size_t vertexCount (const Target& t)
{
    return t.points.size() / 2;
}

// Outward normal of the edge from vertex i to the next (clockwise order on screen).
juce::Point<float> edgeNormal (const Target& t, size_t i)
{
    const auto n = vertexCount (t);
    const auto d = vertex (t, (i + 1) % n) - vertex (t, i);
    const float length = std::hypot (d.x, d.y);
    // Coinciding vertices have no direction, so the normal falls back to straight up instead of
    // dividing by zero.
    if (! (length > 0.0f))
        return { 0.0f, -1.0f };
    return { d.y / length, -d.x / length };
}

// fmod keeps the sign, so negatives get one turn added: -90 degrees becomes 270. A tiny negative
// can round to a full turn, which callers must accept as 0.
float wrapAngle (float angle)
{
    float a = std::fmod (angle, twoPi);
    if (a < 0.0f)
        a += twoPi;
    return a;
}

juce::Point<float> pointOnArc (const OutlineArc& arc, float angle)
{
    return { arc.centreX + arc.radius * std::cos (angle), arc.centreY + arc.radius * std::sin (angle) };
}

void appendArcAngles (const std::vector<OutlineArc>& arcs, std::vector<float>& angles)
{
    // A lone arc is a full circle with no straight edges, so it has no corner directions to add.
    if (arcs.size() <= 1)
        return;
    for (const auto& arc : arcs)
    {
        angles.push_back (wrapAngle (arc.startAngle));
        angles.push_back (wrapAngle (arc.endAngle));
    }
}
} // namespace

Target makeRectTarget (float x1, float y1, float x2, float y2, float radius)
{
    Target t;
    t.points = { x1, y1, x2, y1, x2, y2, x1, y2 };
    t.radii = { radius, radius, radius, radius };
    return t;
}

Target makeRectTarget (float x1, float y1, float x2, float y2, float radius, float margin)
{
    auto t = makeRectTarget (x1, y1, x2, y2, radius);
    t.margin = margin;
    return t;
}

Target makePointTarget (juce::Point<float> p)
{
    Target t;
    t.points = { p.x, p.y };
    t.radii = { 0.0f };
    return t;
}

// The mean of the vertices, not the centre of area; radii and margin play no part.
juce::Point<float> targetCentroid (const Target& t)
{
    const auto n = vertexCount (t);
    if (n == 0)
        return {};
    float x = 0.0f, y = 0.0f;
    for (size_t i = 0; i < n; ++i)
    {
        x += t.points[2 * i];
        y += t.points[2 * i + 1];
    }
    return { x / (float) n, y / (float) n };
}

std::vector<OutlineArc> targetOutlineArcs (const Target& t)
{
    const auto n = vertexCount (t);
    std::vector<OutlineArc> arcs;
    if (n == 0)
        return arcs;

    // Corners without a radius entry are sharp.
    const auto radiusAt = [&t] (size_t i) { return i < t.radii.size() ? t.radii[i] : 0.0f; };

    if (n == 1)
    {
        arcs.push_back ({ t.points[0], t.points[1], t.margin, 0.0f, twoPi });
        return arcs;
    }

    arcs.reserve (n);
    for (size_t j = 0; j < n; ++j)
    {
        const auto a = edgeNormal (t, (j + n - 1) % n);
        const auto b = edgeNormal (t, j);
        const float r = radiusAt (j);
        // The centre lies inward along a + b, at the distance where the circle touches both edges.
        // For a right-angled corner at (100, 0) with r = 10, a = (0, -1) and b = (1, 0) give k =
        // 10 and the centre (90, 10). The lower bound avoids division by zero when an edge doubles
        // back.
        const float k = r / std::max (1.0f + a.getDotProduct (b), 0.0001f);
        const auto centre = vertex (t, j) - (a + b) * k;

        OutlineArc arc;
        arc.centreX = centre.x;
        arc.centreY = centre.y;
        // Growing the radius around the same centre moves edges and corners outward by the margin;
        // a sharp corner becomes an arc of that radius.
        arc.radius = r + t.margin;
        arc.startAngle = std::atan2 (a.y, a.x);
        arc.endAngle = std::atan2 (b.y, b.x);
        // atan2 jumps at 180 degrees: a rectangle's bottom left arc starts at 90 and ends at -180,
        // which becomes 180 here. The arcs join up for convex, clockwise polygons.
        while (arc.endAngle < arc.startAngle)
            arc.endAngle += twoPi;
        arcs.push_back (arc);
    }
    return arcs;
}

// Finds where the outline faces the given direction. Inside an arc that is one point, returned as
// both ends of the line. At an edge's normal, one arc ends and the next starts, so the line is the
// whole edge; for a rectangle facing up, it runs along the top from left to right.
juce::Line<float> outlinePointAtAngle (const std::vector<OutlineArc>& arcs, float angle)
{
    const OutlineArc* ending = nullptr;
    const OutlineArc* starting = nullptr;

    for (const auto& arc : arcs)
    {
        const float span = arc.endAngle - arc.startAngle;
        const float f = wrapAngle (angle - arc.startAngle);
        // The second test catches an angle a hair before the arc's start, which wraps to almost a
        // full turn.
        const bool covers = f <= span + angleEpsilon || f >= nearFullTurn;
        if (! covers)
            continue;
        const bool atStart = f < angleEpsilon || f > nearFullTurn;
        const bool atEnd = std::abs (f - span) < angleEpsilon;
        if (! (atStart && ! atEnd))
            ending = &arc;
        if (! (atEnd && ! atStart))
            starting = &arc;
    }

    if (ending == nullptr && starting == nullptr)
        return {};
    const auto* first = ending != nullptr ? ending : starting;
    const auto* second = starting != nullptr ? starting : first;
    return { pointOnArc (*first, angle), pointOnArc (*second, angle) };
}

void morphTargetOutline (const Target& from, const Target& to, std::vector<juce::Point<float>>& a,
                         std::vector<juce::Point<float>>& b)
{
    const auto arcsFrom = targetOutlineArcs (from);
    const auto arcsTo = targetOutlineArcs (to);

    std::vector<float> samples;
    samples.reserve (360 + 2 * (arcsFrom.size() + arcsTo.size()));
    for (int k = 0; k < 360; ++k)
        samples.push_back ((float) k * twoPi / 360.0f);
    // Whole degrees miss the normal of a slanted edge, so the exact arc limits are added to catch
    // both its ends.
    appendArcAngles (arcsFrom, samples);
    appendArcAngles (arcsTo, samples);
    std::sort (samples.begin(), samples.end());

    std::vector<float> angles;
    angles.reserve (samples.size());
    // Nearly equal angles would each match the same edge and trace it forth, back and forth again.
    // The gap is twice angleEpsilon, the tolerance of the lookup.
    for (const float angle : samples)
        if (angles.empty() || angle > angles.back() + 0.00002f)
            angles.push_back (angle);

    a.clear();
    b.clear();
    a.reserve (2 * angles.size());
    b.reserve (2 * angles.size());
    for (const float angle : angles)
    {
        const auto onFrom = outlinePointAtAngle (arcsFrom, angle);
        const auto onTo = outlinePointAtAngle (arcsTo, angle);
        a.push_back (onFrom.getStart());
        a.push_back (onFrom.getEnd());
        b.push_back (onTo.getStart());
        b.push_back (onTo.getEnd());
    }
}

std::vector<juce::Point<float>> targetOutline (const Target& t)
{
    std::vector<juce::Point<float>> outline, unused;
    morphTargetOutline (t, t, outline, unused);
    return outline;
}

juce::Path polygonPath (const std::vector<juce::Point<float>>& points)
{
    juce::Path path;
    path.setUsingNonZeroWinding (true);
    if (points.size() < 3)
        return path;

    path.startNewSubPath (points[0]);
    // Outlines repeat a point wherever no edge is met; steps of 0.001 unit or less are left out.
    for (size_t i = 1; i < points.size(); ++i)
        if (points[i].getDistanceSquaredFrom (points[i - 1]) > 0.000001f)
            path.lineTo (points[i]);
    path.closeSubPath();
    return path;
}

juce::Point<float> outlineCrossing (const std::vector<juce::Point<float>>& points, bool vertical, float coordinate,
                                    float reference)
{
    // Along the crossing line: u is the coordinate the line fixes, v the one it leaves free.
    const auto u = [vertical] (juce::Point<float> p) { return vertical ? p.x : p.y; };
    const auto v = [vertical] (juce::Point<float> p) { return vertical ? p.y : p.x; };

    float best = 0.0f;
    bool found = false;
    const auto n = points.size();
    for (size_t i = 0; i < n; ++i)
    {
        const auto p = points[i];
        const auto q = points[(i + 1) % n];
        // Skips edges wholly on one side and those parallel to the line, which would divide by
        // zero. An edge that just touches the line counts.
        if ((u (p) - coordinate) * (u (q) - coordinate) > 0.0f || u (p) == u (q))
            continue;
        const float crossing = (coordinate - u (p)) / (u (q) - u (p)) * (v (q) - v (p)) + v (p);
        // A closed outline is usually crossed twice; the crossing nearest to reference wins.
        // Without a crossing, the free coordinate stays 0.
        if (! found || std::abs (crossing - reference) < std::abs (best - reference))
        {
            best = crossing;
            found = true;
        }
    }
    return vertical ? juce::Point<float> (coordinate, best) : juce::Point<float> (best, coordinate);
}

// Both halves meet at 0.5: 4 * 0.125 on the left, 1 - 1/2 on the right.
float easeInOutCubic (float t)
{
    if (t < 0.0f)
        return 0.0f;
    t = std::min (t, 1.0f);
    if (t < 0.5f)
        return 4.0f * t * t * t;
    const float r = 2.0f - 2.0f * t;
    return 1.0f - r * r * r / 2.0f;
}

// Fast start, slow end: t = 0.5 already gives 0.875.
float easeOutCubic (float t)
{
    t = juce::jlimit (0.0f, 1.0f, t);
    const float r = 1.0f - t;
    return 1.0f - r * r * r;
}

// Slope and curvature are zero at both ends, and t = 0.5 gives 0.5.
float smootherStep (float t)
{
    t = juce::jlimit (0.0f, 1.0f, t);
    return t * t * t * (t * (6.0f * t - 15.0f) + 10.0f);
}

// Filled by function calls at startup, so static initializers in other source files cannot count
// on them.
const Target shapeTarget = makeRectTarget (66.5f, 107.0f, 657.0f, 272.0f, 3.0f, 10.0f);
const Target regionTarget = makeRectTarget (66.5f, 107.0f, 659.0f, 298.0f, 3.0f, 11.0f);
const Target loopRowTarget = makeRectTarget (382.25f, 324.4f, 935.8f, 359.6f, 4.0f, 9.0f);
const Target signalFlowTarget = makeRectTarget (66.75f, 139.75f, 258.25f, 275.75f, 3.0f, 10.0f);
const Target presetsTarget = makeRectTarget (324.3f, 108.7f, 937.7f, 295.3f, 4.0f, 10.0f);
const Target presetsAltTarget = makeRectTarget (324.3f, 107.45f, 937.75f, 287.25f, 4.0f, 10.0f);
} // namespace morvel::tour
