#include "editor/pages/MorvelDeepView.h"

#include "editor/shell/EditorContext.h"

MorvelDeepView::MorvelDeepView()
{
    setName ("MorvelDeepView");
}

MorvelDeepView::~MorvelDeepView() = default;

void MorvelDeepView::paint (juce::Graphics&) {}

void MorvelDeepView::timerCallback() {}

void MorvelDeepView::showEngine (int engine)
{
    if (engine < 0 || engine > 5)
        return;
    page = pageToEngine[(size_t) engine];
    if (context != nullptr)
    {
        const float on = context->engineEnabled[(size_t) engine] ? 1.0f : 0.0f;
        enabledBlend[(size_t) page] = on;
        enabledTarget[(size_t) page] = on;
    }
    repaint();
}
