#pragma once

#include <juce_graphics/juce_graphics.h>

#include <ostream>

// How GoogleTest prints JUCE's points, lines and rectangles in failure messages.
namespace juce
{
template <typename T>
void PrintTo (const Point<T>& p, std::ostream* os)
{
    *os << "(" << p.x << ", " << p.y << ")";
}

template <typename T>
void PrintTo (const Line<T>& l, std::ostream* os)
{
    *os << "(" << l.getStartX() << ", " << l.getStartY() << ") - (" << l.getEndX() << ", " << l.getEndY() << ")";
}

template <typename T>
void PrintTo (const Rectangle<T>& r, std::ostream* os)
{
    *os << "(" << r.getX() << ", " << r.getY() << ", " << r.getWidth() << " x " << r.getHeight() << ")";
}
} // namespace juce
