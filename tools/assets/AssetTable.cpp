#include "tools/assets/AssetTable.h"

namespace morvel::art
{
// Each view's art lives in its own source file; add its writer here and a row to the table.
void writeBackgroundArt (AssetWriter&); // BackgroundArt.cpp
void writePageArt (AssetWriter&);       // PageArt.cpp
void writeLogoArt (AssetWriter&);       // LogoArt.cpp
void writeStarArt (AssetWriter&);       // StarArt.cpp
void writeChassisArt (AssetWriter&);    // ChassisArt.cpp
void writeMainPanelArt (AssetWriter&);  // MainPanelArt.cpp
void writeEffectPagesArt (AssetWriter&); // EffectPagesArt.cpp
void writeLfoArt (AssetWriter&);        // LfoArt.cpp

const std::vector<AssetGenerator>& assetGenerators()
{
    static const std::vector<AssetGenerator> table {
        { "background", writeBackgroundArt },
        { "pages", writePageArt },
        { "logo", writeLogoArt },
        { "stars", writeStarArt },
        { "chassis", writeChassisArt },
        { "main panel", writeMainPanelArt },
        { "effect pages", writeEffectPagesArt },
        { "lfo page", writeLfoArt },
    };
    return table;
}

void writeAllAssets (AssetWriter& writer)
{
    for (const auto& generator : assetGenerators())
        generator.generate (writer);
}
} // namespace morvel::art
