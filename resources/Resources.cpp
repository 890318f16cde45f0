#include "resources/Resources.h"

#include "QuirnBinaryData.h"

#include <cstring>
#include <iterator>

namespace morvel::resources
{
namespace
{
// In the order of Index.
const Resource table[] = {
    { "dust.wav", QuirnBinaryData::dust_wav, (size_t) QuirnBinaryData::dust_wavSize },
};
} // namespace

int count() noexcept
{
    return (int) std::size (table);
}

Resource get (int index) noexcept
{
    if (index < 0 || index >= count())
        return {};
    return table[index];
}

Resource find (const char* name) noexcept
{
    if (name != nullptr)
        for (const auto& entry : table)
            if (std::strcmp (entry.name, name) == 0)
                return entry;
    return {};
}
} // namespace morvel::resources
