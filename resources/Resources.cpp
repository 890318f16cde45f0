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
