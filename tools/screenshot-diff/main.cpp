#include <juce_events/juce_events.h>
#include <juce_graphics/juce_graphics.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>

// quirn_screenshot_diff <before folder> <after folder> [mean limit] [block limit]
//
// For every PNG in the first folder, the same name in the second: the mean absolute
// difference of each channel over the image, and the largest mean absolute difference of
// one channel over an 8 x 8 block, both in 1/255 steps. Prints one row per image, worst
// first, and fails when an image is missing, differs in size, or exceeds a limit
// (by default 1 for the mean and 8 for a block).
namespace
{
struct Difference
{
    juce::String name;
    double mean = 0.0;      // largest channel's mean over the image
    double worstBlock = 0.0; // largest channel's mean over one 8 x 8 block
    juce::Point<int> worstBlockAt;
    juce::String problem;
};

std::array<int, 4> channels (const juce::Image::BitmapData& d, int x, int y)
{
    // Compared as straight colour, so a change in alpha and in colour both show.
    const auto c = d.getPixelColour (x, y);
    return { c.getRed(), c.getGreen(), c.getBlue(), c.getAlpha() };
}

Difference compare (const juce::File& before, const juce::File& after)
{
    Difference result;
    result.name = before.getFileName();
    if (! after.existsAsFile())
    {
        result.problem = "missing after";
        return result;
    }
    const auto a = juce::ImageFileFormat::loadFrom (before).convertedToFormat (juce::Image::ARGB);
    const auto b = juce::ImageFileFormat::loadFrom (after).convertedToFormat (juce::Image::ARGB);
    if (! a.isValid() || ! b.isValid())
    {
        result.problem = "unreadable";
        return result;
    }
    if (a.getBounds() != b.getBounds())
    {
        result.problem = "size " + juce::String (a.getWidth()) + "x" + juce::String (a.getHeight()) + " became "
                         + juce::String (b.getWidth()) + "x" + juce::String (b.getHeight());
        return result;
    }

    const juce::Image::BitmapData da (a, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData db (b, juce::Image::BitmapData::readOnly);
    const int w = a.getWidth(), h = a.getHeight();
    std::array<double, 4> total {};
    for (int by = 0; by < h; by += 8)
    {
        for (int bx = 0; bx < w; bx += 8)
        {
            std::array<double, 4> block {};
            int count = 0;
            for (int y = by; y < std::min (by + 8, h); ++y)
            {
                for (int x = bx; x < std::min (bx + 8, w); ++x)
                {
                    const auto ca = channels (da, x, y);
                    const auto cb = channels (db, x, y);
                    for (size_t c = 0; c < 4; ++c)
                        block[c] += std::abs (ca[c] - cb[c]);
                    ++count;
                }
            }
            for (size_t c = 0; c < 4; ++c)
            {
                total[c] += block[c];
                const auto blockMean = block[c] / count;
                if (blockMean > result.worstBlock)
                {
                    result.worstBlock = blockMean;
                    result.worstBlockAt = { bx, by };
                }
            }
        }
    }
    for (auto t : total)
        result.mean = std::max (result.mean, t / ((double) w * h));
    return result;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc < 3 || argc > 5)
    {
        std::fprintf (stderr, "usage: quirn_screenshot_diff <before folder> <after folder> [mean limit] [block limit]\n");
        return 2;
    }
    const juce::ScopedJuceInitialiser_GUI juce;
    const auto cwd = juce::File::getCurrentWorkingDirectory();
    const auto beforeDir = cwd.getChildFile (argv[1]);
    const auto afterDir = cwd.getChildFile (argv[2]);
    const double meanLimit = argc > 3 ? std::atof (argv[3]) : 1.0;
    const double blockLimit = argc > 4 ? std::atof (argv[4]) : 8.0;

    auto files = beforeDir.findChildFiles (juce::File::findFiles, false, "*.png");
    if (files.isEmpty())
    {
        std::fprintf (stderr, "no PNG files in %s\n", beforeDir.getFullPathName().toRawUTF8());
        return 2;
    }
    std::vector<Difference> rows;
    for (const auto& f : files)
        rows.push_back (compare (f, afterDir.getChildFile (f.getFileName())));
    std::sort (rows.begin(), rows.end(), [] (const Difference& x, const Difference& y) {
        if (x.problem.isNotEmpty() != y.problem.isNotEmpty())
            return x.problem.isNotEmpty();
        if (x.worstBlock != y.worstBlock)
            return x.worstBlock > y.worstBlock;
        return x.name < y.name;
    });

    int failures = 0;
    double worstMean = 0.0, worstBlock = 0.0;
    std::printf ("%-48s %10s %10s  %s\n", "image", "mean/255", "block/255", "worst block at");
    for (const auto& r : rows)
    {
        const bool failed = r.problem.isNotEmpty() || r.mean > meanLimit || r.worstBlock > blockLimit;
        failures += failed ? 1 : 0;
        if (r.problem.isNotEmpty())
        {
            std::printf ("%-48s %s  FAIL\n", r.name.toRawUTF8(), r.problem.toRawUTF8());
            continue;
        }
        worstMean = std::max (worstMean, r.mean);
        worstBlock = std::max (worstBlock, r.worstBlock);
        std::printf ("%-48s %10.4f %10.3f  (%d, %d)%s\n", r.name.toRawUTF8(), r.mean, r.worstBlock,
                     r.worstBlockAt.x, r.worstBlockAt.y, failed ? "  FAIL" : "");
    }
    std::printf ("%d images; worst mean %.4f/255 (limit %.2f), worst 8x8 block %.3f/255 (limit %.2f); %d over\n",
                 (int) rows.size(), worstMean, meanLimit, worstBlock, blockLimit, failures);
    return failures == 0 ? 0 : 1;
}
