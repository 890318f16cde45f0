#pragma once

#include "editor/pages/MorvelPresetView.h"
#include "editor/toolkit/ViewToolkit.h"
#include "tests/editor/support/EditorFixture.h"
#include "tests/editor/support/Screenshots.h"
#include "tests/support/JucePrinters.h"

#include <gtest/gtest.h>

#include <vector>

namespace morvel::test
{
// One preset file of a test library.
struct TestPreset
{
    const char* folder;  // "Factory", "User" or a path below the preset root
    const char* name;
    int cat1 = -1, cat2 = -1;
    int fxMask = 0;
    const char* author = "";
};

// Category and engine bits used by the test libraries.
namespace cat
{
constexpr int delay = 2, reverb = 3, ambience = 5, distortion = 8, vintage = 9, experimental = 10, lofi = 15,
              glitch = 16, shimmer = 18, warped = 19, dark = 22;
}
constexpr int grain = 1, echo = 2, space = 4, vinyl = 8, reverse = 16, drive = 32;

// Ten presets, two of them the user's; in name order: CLOCKWORK, DUB ROOM, LO-FI KEYS, MY DUB,
// NIGHT DRIVE, SLOW DUB, SNOW GLOBE, SUBDUB, TAPE HALL, VORTEX.
inline std::vector<TestPreset> smallLibrary()
{
    return {
        { "Factory", "DUB ROOM", cat::delay, cat::reverb, echo | space, "WEXMOOR" },
        { "Factory", "SLOW DUB", cat::delay, -1, echo | drive, "WEXMOOR" },
        { "Factory", "SUBDUB", cat::glitch, -1, grain, "WEXMOOR" },
        { "Factory", "LO-FI KEYS", cat::lofi, cat::vintage, vinyl, "WEXMOOR" },
        { "Factory", "SNOW GLOBE", cat::shimmer, cat::ambience, space | reverse, "WEXMOOR" },
        { "Factory", "CLOCKWORK", cat::glitch, -1, grain | echo, "WEXMOOR" },
        { "Factory", "TAPE HALL", cat::reverb, cat::vintage, vinyl | space, "WEXMOOR" },
        { "Factory", "VORTEX", cat::experimental, cat::warped, grain | reverse | drive, "WEXMOOR" },
        { "User", "MY DUB", cat::delay, -1, echo, "ANNA" },
        { "User", "NIGHT DRIVE", cat::distortion, cat::dark, drive, "" },
    };
}

// The small library with an expansion bank of two presets, "ALPHA BANK": ALPHA ONE and ALPHA TWO.
inline std::vector<TestPreset> libraryWithExpansion()
{
    auto library = smallLibrary();
    library.push_back ({ "Expansions/Alpha Bank", "ALPHA ONE", cat::delay, -1, echo, "" });
    library.push_back ({ "Expansions/Alpha Bank", "ALPHA TWO", cat::glitch, -1, grain, "" });
    return library;
}

// The editor fixture with a preset library of its own and the preset page open.
class PresetPageFixture : public EditorFixture
{
protected:
    // Each test has a trash of its own inside its temporary folder.
    void SetUp() override
    {
        EditorFixture::SetUp();
        trashHome = std::make_unique<ScopedEnv> ("XDG_DATA_HOME", root.getChildFile ("xdg").getFullPathName().toRawUTF8());
    }

    void TearDown() override
    {
        EditorFixture::TearDown();
        trashHome.reset();
    }

    // Writes the presets' files (the file name is the preset name) and rescans.
    void useLibrary (const std::vector<TestPreset>& presets)
    {
        for (const auto& p : presets)
            writePresetFile (p);
        processor->rescanPresetsIfChanged();
    }

    juce::File presetFile (const TestPreset& p) const
    {
        return presetRoot.getChildFile (p.folder).getChildFile (juce::String (juce::CharPointer_UTF8 (p.name)) + ".quirnpreset");
    }

    void writePresetFile (const TestPreset& p) const
    {
        const bool user = juce::String (p.folder) == "User";
        juce::XmlElement root ("MORVEL_PRESET");
        root.setAttribute ("name", juce::String (juce::CharPointer_UTF8 (p.name)));
        if (juce::String (p.author).isNotEmpty())
            root.setAttribute ("author", p.author);
        root.setAttribute ("cat0", user ? 1 : -1);
        root.setAttribute ("cat1", p.cat1);
        root.setAttribute ("cat2", p.cat2);
        root.setAttribute ("fxMask", p.fxMask);
        root.setAttribute ("boostV", 1);
        root.setAttribute ("mixV", 1);
        root.setAttribute ("echoV", 1);
        root.createNewChildElement ("PARAMS")->setAttribute ("mix", 0.5);
        const auto file = presetFile (p);
        ASSERT_TRUE (file.getParentDirectory().createDirectory());
        ASSERT_TRUE (root.writeTo (file));
    }

    // Opens the editor on the preset page and paints it once, so its hit rectangles exist.
    MorvelPresetView& openPage()
    {
        openEditor();
        editor->setPage (EditorPage::Presets);
        paintPage();
        return page();
    }

    MorvelPresetView& page() { return editor->presetView; }

    juce::Image paintPage() { return renderComponent (page()); }

    int indexOf (const juce::String& name) const
    {
        for (int i = 0; i < (int) processor->presets.size(); ++i)
            if (processor->presets[(size_t) i].name == name)
                return i;
        return -1;
    }

    juce::StringArray visibleNames()
    {
        page().updateVisibleOrder();
        juce::StringArray names;
        for (const int p : page().visibleOrder)
            names.add (p >= 0 && p < (int) processor->presets.size() ? processor->presets[(size_t) p].name : "?");
        return names;
    }

    // Mouse input in the page's design units, as JUCE delivers it; each release repaints.
    static MouseOptions withMods (juce::ModifierKeys mods)
    {
        MouseOptions o;
        o.modifiers = mods;
        return o;
    }

    void move (juce::Point<float> p) { page().mouseMove (makeMouseEvent (page(), p, withMods ({}))); }
    void press (juce::Point<float> p, juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier)
    {
        page().mouseDown (makeMouseEvent (page(), p, withMods (mods)));
    }
    void drag (juce::Point<float> p, juce::Point<float> from)
    {
        auto o = withMods (juce::ModifierKeys::leftButtonModifier);
        o.downPosition = from;
        o.dragged = true;
        page().mouseDrag (makeMouseEvent (page(), p, o));
    }
    void release (juce::Point<float> p, juce::ModifierKeys mods = {})
    {
        page().mouseUp (makeMouseEvent (page(), p, withMods (mods)));
        paintPage();
    }
    void click (juce::Point<float> p)
    {
        move (p);
        press (p);
        release (p);
    }
    void click (juce::Rectangle<float> r) { click (r.getCentre()); }

    // Scrolls the chips panel with the wheel until the category's chip shows, then clicks it.
    void clickChip (int category)
    {
        paintPage();
        const float target = 163.0f; // the middle of the panel's clip, design units
        const float offset = page().chipRects[(size_t) category].getCentreY() - target;
        juce::MouseWheelDetails wheel {};
        wheel.deltaY = -(offset / morvel::kDesignScale) / 400.0f;
        page().mouseWheelMove (makeMouseEvent (page(), { 150.0f, 160.0f }), wheel);
        paintPage();
        click (page().chipRects[(size_t) category]);
    }

    bool key (const juce::KeyPress& k) { return page().keyPressed (k); }
    bool type (juce::juce_wchar c, juce::ModifierKeys mods = {}) { return key (juce::KeyPress (c, mods, c)); }
    void typeText (const juce::String& text)
    {
        for (auto c : text)
            type (c);
    }

    // Starts typing the way a user does: a click on the search title.
    void clickSearchTitle()
    {
        paintPage();
        click (page().searchBounds);
        ASSERT_TRUE (page().searchTyping);
    }

    int rowOf (const juce::String& name) { return page().rowOfPreset (indexOf (name)); }

    std::unique_ptr<ScopedEnv> trashHome;

    void ticks (int n)
    {
        for (int i = 0; i < n; ++i)
            page().timerCallback();
    }
};
} // namespace morvel::test
