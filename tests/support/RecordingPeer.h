/*
 * Lets a JUCE component be laid out and repainted without a native window behind it. The bounds
 * passed to setBounds are the only window state kept, and the coordinate conversions and the hit
 * test read them back. Repaint requests go straight to the callback given at construction, while
 * the remaining window operations do nothing or return a neutral answer.
 */
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace morvel::test
{
// A peer that puts a component "on screen" without a window: it draws nothing and hands
// every area asked to be repainted to onRepaint. Shared by the editor tests and the drawing
// benchmark.
class RecordingPeer : public juce::ComponentPeer
{
public:
    RecordingPeer (juce::Component& c, int flags, std::function<void (juce::Rectangle<int>)> repainted)
        : juce::ComponentPeer (c, flags), onRepaint (std::move (repainted))
    {
    }

    void* getNativeHandle() const override { return nullptr; }
    void setVisible (bool) override {}
    void setTitle (const juce::String&) override {}
    void setBounds (const juce::Rectangle<int>& b, bool) override { bounds = b; }
    juce::Rectangle<int> getBounds() const override { return bounds; }
    // With bounds at (10, 20), local (3, 4) becomes global (13, 24). globalToLocal has to stay the
    // exact inverse of this.
    juce::Point<float> localToGlobal (juce::Point<float> p) override { return p + bounds.getPosition().toFloat(); }
    juce::Point<float> globalToLocal (juce::Point<float> p) override { return p - bounds.getPosition().toFloat(); }
    void setMinimised (bool) override {}
    bool isMinimised() const override { return false; }
    void setFullScreen (bool) override {}
    bool isFullScreen() const override { return false; }
    void setIcon (const juce::Image&) override {}
    // The point is relative to the peer, so the bounds are moved to the origin before the test.
    bool contains (juce::Point<int> p, bool) const override { return bounds.withZeroOrigin().contains (p); }
    OptionalBorderSize getFrameSizeIfPresent() const override { return {}; }
    juce::BorderSize<int> getFrameSize() const override { return {}; }
    bool setAlwaysOnTop (bool) override { return false; }
    void toFront (bool) override {}
    void toBehind (juce::ComponentPeer*) override {}
    bool isFocused() const override { return false; }
    void grabFocus() override {}
    void textInputRequired (juce::Point<int>, juce::TextInputTarget&) override {}
    void repaint (const juce::Rectangle<int>& area) override
    {
        // Calling an empty std::function throws, so a peer built without a callback drops the
        // area. The callback runs inside this call, which leaves performAnyPendingRepaintsNow
        // nothing to deliver.
        if (onRepaint)
            onRepaint (area);
    }
    void performAnyPendingRepaintsNow() override {}
    void setAlpha (float) override {}
    juce::StringArray getAvailableRenderingEngines() override { return {}; }

private:
    std::function<void (juce::Rectangle<int>)> onRepaint;
    juce::Rectangle<int> bounds;
};
} // namespace morvel::test
