/*
 * Creates a real editor for a range of stored UI scales and checks that its opening size is 1000
 * by 614 times the clamped scale.
 */
#include "editor/MorvelAudioProcessorEditor.h"
#include "processor/MorvelAudioProcessor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace
{
TEST (Editor, OpensAtTheDesignAspectAndTheStoredScaleWithinItsLimits)
{
    // The stored scale is clamped to 0.75 .. 1.5.
    struct Case { float stored; float used; };
    for (const Case c : { Case { 1.0f, 1.0f }, { 1.25f, 1.25f }, { 1.5f, 1.5f }, { 0.75f, 0.75f },
                          { 2.0f, 1.5f }, { 0.5f, 0.75f }, { -1.0f, 0.75f } })
    {
        SCOPED_TRACE (c.stored);
        MorvelAudioProcessor processor;
        processor.uiScale.store (c.stored);
        std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
        ASSERT_NE (editor, nullptr);
        EXPECT_NEAR (editor->getWidth(), 1000.0f * c.used, 0.5f);
        // The scales 0.75 and 1.25 give 460.5 and 767.5 here, so the half-pixel tolerance accepts
        // rounding either way.
        EXPECT_NEAR (editor->getHeight(), 614.0f * c.used, 0.5f);
    }
}
} // namespace
