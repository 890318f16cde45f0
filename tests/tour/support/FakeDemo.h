#pragma once

#include "tour/TourDemo.h"

#include <map>
#include <string>
#include <vector>

namespace morvel::test
{
// A demo that records what the tour asks of it: the mouse calls with their points, typing,
// page changes and the time it was advanced by. Spots, presets and state are set by the test.
class FakeDemo : public morvel::tour::Demo
{
public:
    struct Call
    {
        std::string what; // "move", "exit", "down", "drag", "up", "type", "page", "flag"
        juce::Point<float> at;
        juce::String text;
        int value = 0;
    };

    juce::Component* editor() override { return editorComponent; }
    bool isRealtime() override { return false; }
    void advance (double seconds) override { advanced += seconds; }

    juce::Point<float> targetPoint (int id) override
    {
        const auto found = points.find (id);
        return found != points.end() ? found->second : juce::Point<float> (-1.0f, -1.0f);
    }
    juce::Rectangle<float> targetBounds (int id) override
    {
        const auto found = bounds.find (id);
        return found != bounds.end() ? found->second : juce::Rectangle<float>();
    }

    void mouseMove (juce::Point<float> p) override { record ("move", p); }
    void mouseExit() override { record ("exit"); }
    void mouseDown (juce::Point<float> p) override { record ("down", p); }
    void mouseDrag (juce::Point<float> p) override { record ("drag", p); }
    void mouseUp (juce::Point<float> p) override { record ("up", p); }
    void typeSearchText (const juce::String& text) override { record ("type", {}, text); }

    juce::String showcasePresetName() override { return showcase; }
    juce::String alternativePresetName() override { return alternative; }

    void showPage (int p) override
    {
        page = p;
        record ("page", {}, {}, p);
    }
    int currentPage() override { return page; }
    bool hasLoop() override { return loop; }
    double barPhase() override { return phase; }
    int focusEngine() override { return engine; }
    void setWaveformFlag (bool on) override { record ("flag", {}, {}, on ? 1 : 0); }

    // The calls of one kind, in order.
    std::vector<Call> callsOf (const std::string& what) const
    {
        std::vector<Call> out;
        for (const auto& c : calls)
            if (c.what == what)
                out.push_back (c);
        return out;
    }
    // The kinds of all calls but moves, in order ("down up page").
    std::string sequence() const
    {
        std::string out;
        for (const auto& c : calls)
            if (c.what != "move")
                out += (out.empty() ? "" : " ") + c.what;
        return out;
    }

    void record (const std::string& what, juce::Point<float> at = {}, const juce::String& text = {}, int value = 0)
    {
        calls.push_back (Call { what, at, text, value });
    }

    std::vector<Call> calls;
    std::map<int, juce::Point<float>> points;
    std::map<int, juce::Rectangle<float>> bounds;
    juce::String showcase { "TOXIC" }, alternative { "SNOW GLOBE" };
    juce::Component* editorComponent = nullptr;
    bool loop = false;
    double phase = 0.0;
    int engine = 1;
    int page = 0;
    double advanced = 0.0;
};
} // namespace morvel::test
