#pragma once

#include "tools/assets/Canvas.h"

#include <juce_core/juce_core.h>
#include <juce_graphics/juce_graphics.h>

#include <cstdint>
#include <vector>

// Output of the asset program: deterministic encoders (same input, same bytes) and the writer that
// puts each named file into the output folder.
namespace morvel::art
{
// PNG (8-bit straight RGBA, no time or text chunks) of a canvas, dithered with the seed.
juce::MemoryBlock encodePng (const Canvas&, uint32_t ditherSeed);
// PNG of 8-bit straight RGBA rows.
juce::MemoryBlock encodePng (const uint8_t* rgba, int width, int height);

// A zip archive of frames named "000.png", "001.png", ... (three digits), stored with a fixed time.
juce::MemoryBlock makeFrameArchive (const std::vector<juce::MemoryBlock>& pngFrames);

// One frame's placement in design units: top-left and size.
struct FramePlacement
{
    float x = 0.0f, y = 0.0f, width = 0.0f, height = 0.0f;
};

// A C++ header with a table of placements as signed 16-bit half units, one row per frame:
//   inline constexpr int16_t <name>[<n>][4] = { { x2, y2, w2, h2 }, ... };
juce::String placementTableHeader (const juce::String& tableName, const std::vector<FramePlacement>&);
// A C++ header with polygons as float point tables and their point counts:
//   inline constexpr float <name>Points[] = { x, y, ... }; inline constexpr int <name>Counts[] = { ... };
juce::String polygonTableHeader (const juce::String& tableName, const std::vector<std::vector<juce::Point<float>>>&);

// SVG path data ("M x y L ... Q ... C ... Z") of a path, coordinates rounded to `decimals`.
juce::String svgPathData (const juce::Path&, int decimals);

// Writes the named files of one run into a folder and remembers what it wrote.
class AssetWriter
{
public:
    explicit AssetWriter (juce::File outputFolder);

    void writeBytes (const juce::String& fileName, const juce::MemoryBlock& data);
    void writeText (const juce::String& fileName, const juce::String& text);
    void writePng (const juce::String& fileName, const Canvas& canvas, uint32_t ditherSeed);

    const juce::StringArray& getWrittenFiles() const noexcept { return written; }
    // The files that could not be written (empty when all went well).
    const juce::StringArray& getFailures() const noexcept { return failures; }

private:
    juce::File folder;
    juce::StringArray written, failures;
};
} // namespace morvel::art
