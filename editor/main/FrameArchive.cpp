/*
 * Serves images by index: a hit comes from the cache, a miss is decoded from the zip and stored.
 * Until open has been given data, lookups give null images. The placement table is separate and
 * only scales stored rows into rectangles.
 */
#include "editor/main/FrameArchive.h"

FrameArchive::~FrameArchive()
{
    cache.clear();
    // The zip reads through the stream without owning it, so it has to go first.
    zip.reset();
    stream.reset();
}

void FrameArchive::open (const void* data, size_t size)
{
    cache.clear();
    order.clear();
    zip.reset();
    stream.reset();
    capacity = 8;

    if (data == nullptr || size == 0)
        return;

    stream = std::make_unique<juce::MemoryInputStream> (data, size, false);
    zip = std::make_unique<juce::ZipFile> (stream.get(), false);
}

juce::Image FrameArchive::decode (int index) const
{
    if (zip == nullptr || index < 0)
        return {};

    // Index 7 looks up "007.png".
    const auto name = juce::String (index).paddedLeft ('0', 3) + ".png";
    const int entry = zip->getIndexOfFileName (name);
    if (entry < 0)
        return {};

    std::unique_ptr<juce::InputStream> in (zip->createStreamForEntry (entry));
    if (in == nullptr)
        return {};

    juce::PNGImageFormat png;
    return png.decodeImage (*in);
}

juce::Image FrameArchive::getFrame (int index)
{
    if (const auto hit = cache.find (index); hit != cache.end())
        return hit->second;

    auto image = decode (index);
    cache[index] = image;
    order.push_back (index);
    // Eviction follows insertion, since a hit does not move its index: with capacity 8, the ninth
    // distinct index drops the first one decoded.
    while ((int) cache.size() > capacity && ! order.empty())
    {
        cache.erase (order.front());
        order.pop_front();
    }
    return image;
}

juce::Rectangle<float> FramePlacementTable::operator[] (int index) const noexcept
{
    if (rows == nullptr || index < 0 || index >= count)
        return {};
    const auto& r = rows[index];
    return { 0.5f * (float) r[0], 0.5f * (float) r[1], 0.5f * (float) r[2], 0.5f * (float) r[3] };
}

juce::Rectangle<float> FramePlacementTable::unionOfAll() const noexcept
{
    juce::Rectangle<float> all;
    for (int i = 0; i < count; ++i)
        all = i == 0 ? (*this)[i] : all.getUnion ((*this)[i]);
    return all;
}
