#pragma once

#include <juce_graphics/juce_graphics.h>

#include <vector>

// What the tour highlights, and the geometry on its outlines. Design units of the 1000 x 614
// editor, y downwards; angles in radians from the x axis towards the y axis (clockwise on
// screen). Single precision throughout.
namespace morvel::tour
{
inline constexpr float twoPi = 6.2831855f;

// A convex polygon, clockwise on screen, with a corner radius per vertex, grown by margin.
// A single vertex stands for a circle of radius margin around it.
struct Target
{
    std::vector<float> points; // x0, y0, x1, y1, ...
    std::vector<float> radii;  // one per vertex
    float margin = 0.0f;
};

// One rounded corner of an outline; endAngle >= startAngle. Consecutive arcs are joined by
// straight segments.
struct OutlineArc
{
    float centreX = 0.0f, centreY = 0.0f;
    float radius = 0.0f;
    float startAngle = 0.0f, endAngle = 0.0f;
};

// The rectangle (x1, y1) .. (x2, y2) from its top-left corner clockwise, radius at every
// vertex, margin 0.
Target makeRectTarget (float x1, float y1, float x2, float y2, float radius);
// The same with a margin.
Target makeRectTarget (float x1, float y1, float x2, float y2, float radius, float margin);
// A one-point Target (corner radius 0, margin 0): the spotlight grows out of it or shrinks into it.
Target makePointTarget (juce::Point<float> p);

// Mean of the vertices; (0, 0) without vertices.
juce::Point<float> targetCentroid (const Target& t);

// The polygon with corners rounded by their radii and grown by the margin, one arc per vertex.
std::vector<OutlineArc> targetOutlineArcs (const Target& t);

// The part of the outline whose outward normal points at angle: one point inside an arc's
// range (given twice), the two ends of a straight segment at its normal's angle.
juce::Line<float> outlinePointAtAngle (const std::vector<OutlineArc>& arcs, float angle);

// Two matched point lists of equal length, a on from's outline and b on to's, point i of
// both in the same outward direction. morphTargetOutline (t, t, a, b) gives t's outline in a.
void morphTargetOutline (const Target& from, const Target& to, std::vector<juce::Point<float>>& a,
                         std::vector<juce::Point<float>>& b);
// t's outline as a polygon.
std::vector<juce::Point<float>> targetOutline (const Target& t);

// A closed path through the points, skipping points closer than 0.001 to their predecessor;
// empty for fewer than 3 points.
juce::Path polygonPath (const std::vector<juce::Point<float>>& points);

// Where the line x = coordinate (vertical) or y = coordinate crosses the closed polygon, the
// crossing nearest to reference (the earlier edge on a tie); 0 for the free coordinate when
// no edge crosses.
juce::Point<float> outlineCrossing (const std::vector<juce::Point<float>>& points, bool vertical, float coordinate,
                                    float reference);

// The tour's easing curves; t is clamped to 0..1.
float easeInOutCubic (float t);
float easeOutCubic (float t);
float smootherStep (float t);

// The fixed Targets of the steps.
extern const Target shapeTarget;
extern const Target regionTarget;
extern const Target loopRowTarget;
extern const Target signalFlowTarget;
extern const Target presetsTarget;
extern const Target presetsAltTarget;
} // namespace morvel::tour
