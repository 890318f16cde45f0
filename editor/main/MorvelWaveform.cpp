#include "editor/main/MorvelWaveform.h"

#include "processor/MorvelAudioProcessor.h"

#include <cmath>

const std::array<std::array<juce::Point<float>, 4>, 8> MorvelWaveform::shapes { {
    { { { 0.02f, 0.15f }, { 0.12f, 0.35f }, { 0.70f, 0.40f }, { 0.92f, 0.60f } } },
    { { { 0.01f, 0.39f }, { 0.27f, 0.73f }, { 0.90f, 0.39f }, { 0.98f, 0.47f } } },
    { { { 0.03f, 0.92f }, { 0.50f, 0.78f }, { 0.87f, 0.42f }, { 0.99f, 0.62f } } },
    { { { 0.02f, 0.40f }, { 0.32f, 0.56f }, { 0.63f, 0.78f }, { 0.99f, 0.85f } } },
    { { { 0.02f, 0.62f }, { 0.24f, 0.78f }, { 0.50f, 0.42f }, { 0.99f, 0.85f } } },
    { { { 0.02f, 0.40f }, { 0.50f, 0.40f }, { 0.85f, 0.66f }, { 0.99f, 0.55f } } },
    { { { 0.05f, 0.15f }, { 0.16f, 0.50f }, { 0.60f, 0.46f }, { 0.97f, 0.58f } } },
    { { { 0.02f, 0.18f }, { 0.30f, 0.18f }, { 0.68f, 0.18f }, { 0.98f, 0.18f } } },
} };

MorvelWaveform::MorvelWaveform()
{
    setName ("MorvelWaveform");
    setMouseCursor (juce::MouseCursor::NormalCursor);
    startTimer (16);
}

MorvelWaveform::~MorvelWaveform() = default;

void MorvelWaveform::paint (juce::Graphics&) {}

void MorvelWaveform::timerCallback()
{
    if (! isShowing() && ! drivenExternally)
        return;

    clockSeconds += 1.0f / 60.0f;
    if (processor != nullptr)
    {
        if (dragPoint < 0 && morphStart < 0.0)
            pullShapeFromProcessor();
        setLoopAvailable (processor->loopEngine.frozen);
    }
    if (morphStart >= 0.0)
        stepMorph();
}

void MorvelWaveform::pullShapeFromProcessor()
{
    if (processor == nullptr)
        return;
    for (size_t i = 0; i < points.size(); ++i)
        points[i] = { processor->envelopePoints[i].x.load (std::memory_order_relaxed),
                      processor->envelopePoints[i].y.load (std::memory_order_relaxed) };
}

void MorvelWaveform::pushShapeToProcessor()
{
    if (processor == nullptr)
        return;
    for (size_t i = 0; i < points.size(); ++i)
    {
        processor->envelopePoints[i].x.store (points[i].x, std::memory_order_relaxed);
        processor->envelopePoints[i].y.store (points[i].y, std::memory_order_relaxed);
    }
}

void MorvelWaveform::stepShape (int direction)
{
    int shape = processor != nullptr ? juce::jlimit (0, 7, processor->loopShape.load (std::memory_order_relaxed)) : 0;
    shape = juce::jlimit (0, 7, ((shape + direction) % 8 + 8) % 8);
    if (processor != nullptr)
        processor->loopShape.store (shape, std::memory_order_relaxed);

    for (size_t i = 0; i < morphFrom.size(); ++i)
        morphFrom[i] = points[i + 1];
    morphTo = shapes[(size_t) shape];
    morphStart = clockSeconds;

    if (processor != nullptr)
        processor->notifyHostAllChanged();
}

void MorvelWaveform::stepMorph()
{
    const double t = juce::jlimit (0.0, 1.0, ((double) clockSeconds - morphStart) / 0.26);
    const float k = (float) (1.0 - std::pow (1.0 - t, 3.0));
    for (size_t i = 0; i < morphFrom.size(); ++i)
        points[i + 1] = morphFrom[i] + (morphTo[i] - morphFrom[i]) * k;
    pushShapeToProcessor();
    if (t >= 1.0)
        morphStart = -1.0;
}

void MorvelWaveform::setLoopAvailable (bool available)
{
    if (available == loopAvailable)
        return;
    loopAvailable = available;
    if (! available)
    {
        hoverPoint = dragPoint = -1;
        regionHover = regionDragging = false;
    }
    setMouseCursor (available ? juce::MouseCursor::CrosshairCursor : juce::MouseCursor::NormalCursor);
    repaint();
}
