#include "resources/Resources.h"

#include "QuirnBinaryData.h"

#include <cstring>

namespace morvel::resources
{
namespace
{
struct Entry
{
    Index index;
    Resource resource;
};

// One row per embedded file, in index order.
const Entry table[] = {
    { dustSample, { "dust.wav", QuirnBinaryData::dust_wav, (size_t) QuirnBinaryData::dust_wavSize } },
    { boldFont, { "Inter-Bold.ttf", QuirnBinaryData::InterBold_ttf, (size_t) QuirnBinaryData::InterBold_ttfSize } },
    { backArrow, { "back-arrow.png", QuirnBinaryData::backarrow_png, (size_t) QuirnBinaryData::backarrow_pngSize } },
    { displayFont, { "ScienceGothic-Regular.ttf", QuirnBinaryData::ScienceGothicRegular_ttf, (size_t) QuirnBinaryData::ScienceGothicRegular_ttfSize } },
    { starOutline, { "star-outline.png", QuirnBinaryData::staroutline_png, (size_t) QuirnBinaryData::staroutline_pngSize } },
    { starFilled, { "star-filled.png", QuirnBinaryData::starfilled_png, (size_t) QuirnBinaryData::starfilled_pngSize } },
    { footerLogo, { "footer-logo.svg", QuirnBinaryData::footerlogo_svg, (size_t) QuirnBinaryData::footerlogo_svgSize } },
    { background, { "background.png", QuirnBinaryData::background_png, (size_t) QuirnBinaryData::background_pngSize } },
    { backgroundHiRes, { "background-hires.png", QuirnBinaryData::backgroundhires_png, (size_t) QuirnBinaryData::backgroundhires_pngSize } },
    { monoFont, { "JetBrainsMono-Regular.ttf", QuirnBinaryData::JetBrainsMonoRegular_ttf, (size_t) QuirnBinaryData::JetBrainsMonoRegular_ttfSize } },
};

constexpr int highestIndex = signalFlowSelector;
} // namespace

int count() noexcept
{
    return highestIndex + 1;
}

Resource get (int index) noexcept
{
    for (const auto& entry : table)
        if (entry.index == index)
            return entry.resource;
    return {};
}

Resource find (const char* name) noexcept
{
    if (name != nullptr)
        for (const auto& entry : table)
            if (std::strcmp (entry.resource.name, name) == 0)
                return entry.resource;
    return {};
}
} // namespace morvel::resources
