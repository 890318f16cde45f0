#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

namespace morvel
{
// What the history texts of a saved loop are made from: the snapshot's capture point and
// content length, the loop engine's historyGeneration and its sample rate. The texts are
// a function of these alone, so equal keys mean equal texts; a NaN rate matches nothing.
struct HistoryKey
{
    int freezeStart = 0;
    int contentLength = 0;
    int generation = 0;
    double sampleRate = 0.0;

    bool operator== (const HistoryKey& o) const noexcept
    {
        return freezeStart == o.freezeStart && contentLength == o.contentLength && generation == o.generation
               && sampleRate == o.sampleRate;
    }
};

// The loop's two history texts as the saved state carries them, with their gains.
struct HistoryTexts
{
    HistoryKey key;
    juce::String dryText, wetText;
    float dryGain = 1.0f, wetGain = 1.0f;
};

// One loop's history on its way to texts, shared by every thread that wants them (the
// render thread after a capture, a save that comes meanwhile): each text is made by the
// first thread to take it, and the others wait for it rather than make it again.
class HistoryEncoding
{
public:
    // The history as a state snapshot gives it: planar stereo blocks of key.contentLength frames.
    HistoryEncoding (const HistoryKey& key, juce::MemoryBlock dry, juce::MemoryBlock wet);

    // Makes each text that nobody has taken, then waits for those others make: for patience,
    // or as long as this call's own texts took when that is longer. Past it, it makes them
    // too, so that a thread that took a text and was then held up delays no one for long.
    // shouldStop, asked before each text is taken, leaves the rest to others and gives null.
    // Null too when a text cannot be made.
    std::shared_ptr<const HistoryTexts> finish (std::chrono::milliseconds patience,
                                                const std::function<bool()>& shouldStop = {});

    const HistoryKey key;

private:
    enum class Part
    {
        free,
        taken,
        made,
        failed
    };
    void make (int part);
    bool settled() const noexcept { return parts[0] >= Part::made && parts[1] >= Part::made; }

    const std::array<juce::MemoryBlock, 2> histories; // dry, wet
    std::mutex lock;
    std::condition_variable partMade;
    std::array<Part, 2> parts { Part::free, Part::free };
    std::array<juce::String, 2> texts;
    std::array<float, 2> gains { 1.0f, 1.0f };
    std::shared_ptr<const HistoryTexts> result;
};

// The last encoding of the loop history and the one under way, shared by the state saves
// (any thread) and the loop engine's render thread, which encodes after every change of
// the loop. Entries never change once stored, so a save goes on using the one it found
// while another replaces it. The lock is held only to hand entries over; the audio thread
// never comes here.
class HistoryTextCache
{
public:
    // The texts made for key, or null.
    std::shared_ptr<const HistoryTexts> find (const HistoryKey& key) const;
    // The encoding under way for key, or null.
    std::shared_ptr<HistoryEncoding> encodingFor (const HistoryKey& key) const;
    // Makes encoding the one under way, unless one for the same key already is: that one is
    // returned then, else encoding.
    std::shared_ptr<HistoryEncoding> beginEncoding (std::shared_ptr<HistoryEncoding> encoding);
    // Keeps texts in place of those held (ending the encoding under way for their key),
    // unless they were made for another generation than currentGeneration (the loop has
    // changed since) or those held have the same key; true when kept.
    bool store (std::shared_ptr<const HistoryTexts> texts, int currentGeneration);
    void clear();
    // Encodings begun so far: each loop's history is encoded once, however many want it.
    int encodings() const noexcept { return begun.load(); }

private:
    mutable std::mutex lock;
    std::shared_ptr<const HistoryTexts> held;
    std::shared_ptr<HistoryEncoding> underWay;
    std::atomic<int> begun { 0 };
};
} // namespace morvel
