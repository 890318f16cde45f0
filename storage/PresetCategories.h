#pragma once

#include <juce_core/juce_core.h>

#include <array>

// The preset categories by index. 0 (FAV) and 1 (USER) are filters of the browser; 2..23
// are the categories a preset can carry.
namespace morvel
{
inline constexpr std::array<const char*, 24> presetCategoryNames {
    "FAV",     "USER",         "DELAY",     "REVERB",    "SPACES",  "AMBIENCE", "CLEAN",  "TEXTURE",
    "DISTORTION", "VINTAGE",   "EXPERIMENTAL", "MODULATED", "LONG TAIL", "GRANULAR", "REVERSE", "LO-FI",
    "GLITCH",  "PITCHED",      "SHIMMER",   "WARPED",    "FROZEN",  "PUNCHY",   "DARK",   "WIDE",
};

inline constexpr int firstPresetCategory = 2;
inline constexpr int lastPresetCategory = 23;
inline constexpr int cleanCategory = 6;
inline constexpr int longTailCategory = 12;
inline constexpr int shimmerCategory = 18;
inline constexpr int frozenCategory = 20;
inline constexpr int darkCategory = 22;
inline constexpr int wideCategory = 23;

// The name of a category index; empty for an index outside 0..23.
inline juce::String presetCategoryName (int index)
{
    return index >= 0 && index < (int) presetCategoryNames.size() ? juce::String (presetCategoryNames[(size_t) index])
                                                                    : juce::String();
}

// The index of a category name (exact text), or -1.
inline int presetCategoryIndex (const juce::String& name)
{
    for (int i = 0; i < (int) presetCategoryNames.size(); ++i)
        if (name == presetCategoryNames[(size_t) i])
            return i;
    return -1;
}
} // namespace morvel
