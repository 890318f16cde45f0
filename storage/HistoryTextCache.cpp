/*
 * Encodes the dry and wet histories of one key as text, shares that work between threads, and
 * holds the latest finished pair. A HistoryEncoding tracks each of its two parts from free through
 * taken to made or failed; finish claims free parts, waits for those taken elsewhere and returns
 * both texts. HistoryTextCache hands out the encoding under way, so that callers with the same key
 * join it, and store replaces it with the result.
 */
#include "storage/HistoryTextCache.h"

#include "storage/HistoryEncoding.h"

#include <algorithm>

namespace morvel
{
HistoryEncoding::HistoryEncoding (const HistoryKey& k, juce::MemoryBlock dry, juce::MemoryBlock wet)
    : key (k), histories { std::move (dry), std::move (wet) }
{
}

// Encodes without the lock, so two threads can work on the two parts at once. The same part may be
// encoded twice; the first result recorded wins.
void HistoryEncoding::make (int part)
{
    const auto& history = histories[(size_t) part];
    const float gain = historyPeakGain (history, key.contentLength);
    const auto text = encodeHistoryFlac (history, key.contentLength, key.sampleRate, gain);

    const std::lock_guard<std::mutex> guard (lock);
    auto& state = parts[(size_t) part];
    if (state >= Part::made)
        return; // another thread was quicker
    texts[(size_t) part] = text;
    gains[(size_t) part] = gain;
    state = text.isEmpty() ? Part::failed : Part::made;
    partMade.notify_all();
}

std::shared_ptr<const HistoryTexts> HistoryEncoding::finish (std::chrono::milliseconds patience,
                                                             const std::function<bool()>& shouldStop)
{
    const auto start = std::chrono::steady_clock::now();
    for (int part = 0; part < 2; ++part)
    {
        // Asked before a part is claimed, so a thread that stops here leaves no part taken and
        // unfinished.
        if (shouldStop != nullptr && shouldStop())
            return {};
        bool mine = false;
        {
            const std::lock_guard<std::mutex> guard (lock);
            if (parts[(size_t) part] == Part::free)
            {
                parts[(size_t) part] = Part::taken;
                mine = true;
            }
        }
        if (mine)
            make (part);
    }

    // A text taken by another thread before this one took its own is due about when this
    // one's is done; waiting as long again as those took covers a slower thread.
    const auto now = std::chrono::steady_clock::now();
    // With a patience of 200 ms and 900 ms spent on its own parts, a thread waits up to 900 ms
    // more; with nothing of its own to do, about 200 ms.
    const auto deadline = now + std::max<std::chrono::steady_clock::duration> (patience, now - start);
    std::unique_lock<std::mutex> guard (lock);
    if (! partMade.wait_until (guard, deadline, [this] { return settled(); }))
    {
        // The states are copied because make takes the same mutex, which must be released first or
        // this thread would block itself.
        const auto late = parts;
        guard.unlock();
        for (int part = 0; part < 2; ++part)
            if (late[(size_t) part] < Part::made)
                make (part);
        guard.lock();
    }
    if (parts[0] != Part::made || parts[1] != Part::made)
        return {};
    // Built once; later calls get the same object.
    if (result == nullptr)
    {
        auto entry = std::make_shared<HistoryTexts>();
        entry->key = key;
        entry->dryText = texts[0];
        entry->wetText = texts[1];
        entry->dryGain = gains[0];
        entry->wetGain = gains[1];
        result = std::move (entry);
    }
    return result;
}

std::shared_ptr<const HistoryTexts> HistoryTextCache::find (const HistoryKey& key) const
{
    const std::lock_guard<std::mutex> guard (lock);
    if (held != nullptr && held->key == key)
        return held;
    return {};
}

std::shared_ptr<HistoryEncoding> HistoryTextCache::encodingFor (const HistoryKey& key) const
{
    const std::lock_guard<std::mutex> guard (lock);
    if (underWay != nullptr && underWay->key == key)
        return underWay;
    return {};
}

// Callers must go on with the returned encoding, not the one they passed: when the key is already
// under way, theirs is dropped.
std::shared_ptr<HistoryEncoding> HistoryTextCache::beginEncoding (std::shared_ptr<HistoryEncoding> encoding)
{
    const std::lock_guard<std::mutex> guard (lock);
    if (underWay != nullptr && underWay->key == encoding->key)
        return underWay;
    ++begun;
    std::swap (underWay, encoding);
    return underWay; // the one replaced is released outside the lock
}

bool HistoryTextCache::store (std::shared_ptr<const HistoryTexts> texts, int currentGeneration)
{
    if (texts == nullptr)
        return false;
    // Declared before the guard and so destroyed after it, which frees the large histories outside
    // the lock.
    std::shared_ptr<HistoryEncoding> ended;
    const std::lock_guard<std::mutex> guard (lock);
    if (underWay != nullptr && underWay->key == texts->key)
        std::swap (underWay, ended);
    // The encoding has ended either way, but texts of another generation are not held: generation
    // 4 is refused when the current one is 5.
    if (texts->key.generation != currentGeneration || (held != nullptr && held->key == texts->key))
        return false;
    std::swap (held, texts);
    return true;
}

void HistoryTextCache::clear()
{
    // Both locals outlive the guard, so the old objects are released after the mutex is free.
    std::shared_ptr<const HistoryTexts> texts;
    std::shared_ptr<HistoryEncoding> encoding;
    const std::lock_guard<std::mutex> guard (lock);
    std::swap (held, texts);
    std::swap (underWay, encoding);
}
} // namespace morvel
