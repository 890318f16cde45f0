/*
 * Writes a pair of PNG files for five editor pages, one at scale 1 and one at 1.5, and loads them
 * back to check name, pixel size and opacity.
 */
#include "tests/editor/support/EditorFixture.h"
#include "tests/editor/support/Screenshots.h"

namespace
{
using morvel::test::EditorFixture;

class EditorScreenshots : public EditorFixture
{
};

// Every page at scale 1 and 1.5, as a player sees it.
TEST_F (EditorScreenshots, EveryPageAtBothScales)
{
    auto& e = openEditor();
    struct Case { const char* name; std::function<void()> show; };
    // The deep-grain entry goes through the FX view's edit callback with engine 0 instead of
    // setPage, which takes no engine.
    const Case cases[] {
        { "main", [&] { e.setPage (EditorPage::Main); } },
        { "fx", [&] { e.setPage (EditorPage::Fx); } },
        { "deep-grain", [&] { e.fxView.onEditEngine (0); } },
        { "presets", [&] { e.setPage (EditorPage::Presets); } },
        { "lfo", [&] { e.setPage (EditorPage::Lfo); } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        c.show();
        const auto files = morvel::test::writeEditorScreenshots (e, c.name);
        ASSERT_EQ (files.size(), 2);
        EXPECT_EQ (files[0].getFileName(), juce::String (c.name) + "@1x.png");
        EXPECT_EQ (files[1].getFileName(), juce::String (c.name) + "@1.5x.png");

        const auto normal = juce::ImageFileFormat::loadFrom (files[0]);
        const auto large = juce::ImageFileFormat::loadFrom (files[1]);
        EXPECT_EQ (normal.getBounds(), juce::Rectangle<int> (0, 0, 1000, 614));
        EXPECT_EQ (large.getBounds(), juce::Rectangle<int> (0, 0, 1500, 921));
        // One editor serves all the cases, so a writer that left it at 1.5 would carry that scale
        // into the next page.
        EXPECT_EQ (e.getWidth(), 1000) << "the editor's own scale comes back";

        EXPECT_EQ (normal.getPixelAt (500, 307).getAlpha(), 255) << "opaque";
    }
}
} // namespace
