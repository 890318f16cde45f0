#pragma once

#include "editor/MorvelAudioProcessorEditor.h"
#include "processor/MorvelAudioProcessor.h"
#include "tests/editor/support/HostSpy.h"
#include "tests/support/RecordingPeer.h"
#include "tests/support/ScopedEnv.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace morvel::test
{
// Runs the message loop for ms milliseconds (timers, async updates, window events).
void pumpMessages (int ms);
// Runs the message loop for n of the editor's 33 ms timer ticks.
inline void pumpTicks (int n)
{
    pumpMessages (33 * n);
}
// Runs the message loop until done returns true or timeoutMs passes; returns done().
bool pumpUntil (const std::function<bool()>& done, int timeoutMs = 15000);

// A mouse event on component c at pos (c's own coordinates), from the desktop's main mouse
// source, as JUCE delivers one to mouseDown, mouseDrag, mouseUp or mouseMove.
struct MouseOptions
{
    juce::ModifierKeys modifiers = juce::ModifierKeys::leftButtonModifier;
    int clicks = 1;
    std::optional<juce::Point<float>> downPosition; // where the press was; pos when unset
    bool dragged = false;
};
juce::MouseEvent makeMouseEvent (juce::Component& c, juce::Point<float> pos, const MouseOptions& options = {});

// Plays a press, drags and the release on one component's handlers, as JUCE delivers them:
// each drag and the release carry the press position, the release no button.
class MouseDriver
{
public:
    explicit MouseDriver (juce::Component& c) : component (c) {}

    void press (juce::Point<float> p, juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier);
    void drag (juce::Point<float> p);
    void release (juce::Point<float> p);
    void click (juce::Point<float> p);

private:
    juce::Component& component;
    juce::Point<float> downAt;
};

// Paints a component with its children into an image of its size (scale 2 gives twice the pixels).
juce::Image renderComponent (juce::Component& c, float scale = 1.0f);

// Puts a component "on screen" without a window: the host is a desktop component whose
// peer draws nothing and records every repaint request instead, so views can be tested for
// exactly what they ask to repaint, with no window manager, no exposure and no waiting.
// The content sits at the host's origin; areas are in the host's (= the content's
// unscaled) coordinates.
class OffscreenHost : public juce::Component
{
public:
    explicit OffscreenHost (juce::Component& content);
    ~OffscreenHost() override;

    // The areas asked for since the last clear, and their union (empty when none).
    juce::Array<juce::Rectangle<int>> repaints() const;
    juce::Rectangle<int> repaintedUnion() const;
    void clear();

    juce::ComponentPeer* createNewPeer (int styleFlags, void* nativeWindow) override;

private:
    juce::Component::SafePointer<juce::Component> content;
    juce::Array<juce::Rectangle<int>> areas;
};

// Paints a component as a window does: once whole, then at each frame only the areas asked
// for since the last frame, over what the frame before left (the areas cleared first). A view
// that changes without asking for its area, or draws from a stale cache, then differs from a
// fresh paint of the whole. The component sits in an OffscreenHost, at its own size.
class IncrementalRender
{
public:
    explicit IncrementalRender (juce::Component& content);

    // Paints the areas asked for since the last frame; returns how many there were.
    int frame();
    const juce::Image& current() const { return image; }
    // A new paint of the whole, as it looks now, every kept layer drawn again.
    juce::Image fresh();
    // The largest difference of one channel between current and fresh (0..255), and where.
    int differenceFromFresh (juce::Point<int>* where = nullptr);

private:
    OffscreenHost host;
    juce::Image image;
};

// The largest difference of one channel between two images of one size (0..255), and where;
// 256 when their sizes differ.
int largestChannelDifference (const juce::Image& a, const juce::Image& b, juce::Point<int>* where = nullptr);
// How many pixels of two images of one size differ by more than threshold in some channel;
// every pixel when their sizes differ.
int pixelsDifferingBy (const juce::Image& a, const juce::Image& b, int threshold);

// A real processor whose preset root, data root and export folder are temporary folders,
// watched by a host spy that every test checks at the end (no write outside a gesture,
// no gesture left open), and its editor, optionally shown in a window on the display.
class EditorFixture : public testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    // Creates the editor (closing one that is open).
    MorvelAudioProcessorEditor& openEditor();
    // Puts the editor in a window of its own at topLeft and waits until it shows.
    void showInWindow (juce::Point<int> topLeft = { 60, 40 });
    void closeEditor();

    // A parameter's plain and normalised value; setPlain writes a plain value as a test's
    // setup does, outside a gesture, under the host spy's allowance.
    float plain (const char* id) const;
    float normalised (const char* id) const;
    void setPlain (const char* id, float plainValue);

    juce::File root, presetRoot;
    std::unique_ptr<MorvelAudioProcessor> processor;
    std::unique_ptr<HostSpy> spy;
    std::unique_ptr<MorvelAudioProcessorEditor> editor;

private:
    std::vector<std::unique_ptr<ScopedEnv>> env;
};
} // namespace morvel::test
