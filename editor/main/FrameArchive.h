#pragma once

#include <juce_core/juce_core.h>
#include <juce_graphics/juce_graphics.h>

#include <cstdint>
#include <deque>
#include <map>
#include <memory>

// Pre-rendered animation frames in a zip of PNG entries "000.png" .. "100.png" over embedded
// bytes (not copied), decoded on demand and kept in a small first-in first-out cache.
class FrameArchive
{
public:
    FrameArchive() = default;
    ~FrameArchive();

    // Opens the archive over data (which must outlive it) and sets the cache capacity to 8.
    // Empty or unreadable data gives an archive whose frames are all null.
    void open (const void* data, size_t size);

    // The decoded frame, or a null image when the entry is missing or does not decode.
    juce::Image getFrame (int index);

    std::unique_ptr<juce::MemoryInputStream> stream;
    std::unique_ptr<juce::ZipFile> zip;
    std::map<int, juce::Image> cache; // null images are cached too
    std::deque<int> order;            // cached indices, oldest first
    int capacity = 8;

private:
    juce::Image decode (int index) const;

    JUCE_DECLARE_NON_COPYABLE (FrameArchive)
};

// Where each frame of an archive is drawn: one row per frame index of x, y, width, height in
// half design units (signed 16-bit), as the asset program writes them beside the archive.
// The frame's top-left goes at (x, y); the rectangle also serves for culling and repaints.
struct FramePlacementTable
{
    const std::int16_t (*rows)[4] = nullptr;
    int count = 0;

    bool isEmpty() const noexcept { return rows == nullptr || count <= 0; }
    // Frame index's rectangle in design units; empty outside the table.
    juce::Rectangle<float> operator[] (int index) const noexcept;
    // The union of every frame's rectangle.
    juce::Rectangle<float> unionOfAll() const noexcept;
};
