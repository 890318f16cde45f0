#pragma once

#include <juce_core/juce_core.h>

#include <memory>
#include <vector>

namespace morvel::test
{
// Starts several copies of the storage helper program on one operation and releases them
// at the same moment; returns their exit codes (-1 for one that did not finish in time).
inline std::vector<int> runTogether (int count, const juce::String& command, const juce::File& a, const juce::File& b,
                                     const juce::File& scratch)
{
    const auto go = scratch.getNonexistentChildFile ("go", "", false);
    std::vector<std::unique_ptr<juce::ChildProcess>> children;
    for (int i = 0; i < count; ++i)
    {
        auto child = std::make_unique<juce::ChildProcess>();
        const juce::StringArray args { QUIRN_STORAGE_CHILD, command, go.getFullPathName(),
                                       a.getFullPathName(), b.getFullPathName() };
        if (child->start (args, juce::ChildProcess::wantStdOut))
            children.push_back (std::move (child));
    }
    juce::Thread::sleep (50);
    go.create();

    std::vector<int> codes;
    for (auto& child : children)
        codes.push_back (child->waitForProcessToFinish (60000) ? (int) child->getExitCode() : -1);
    return codes;
}
} // namespace morvel::test
