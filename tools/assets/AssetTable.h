#pragma once

#include "tools/assets/AssetWriter.h"

#include <vector>

namespace morvel::art
{
// One generator per view's art: it draws its assets and writes them, under the names they have
// in resources/, through the writer.
struct AssetGenerator
{
    const char* name;
    void (*generate) (AssetWriter&);
};

// Every generator, in the order the program runs them.
const std::vector<AssetGenerator>& assetGenerators();

// Runs every generator; the writer keeps what was written and what failed.
void writeAllAssets (AssetWriter&);
} // namespace morvel::art
