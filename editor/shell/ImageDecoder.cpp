/*
 * Decodes embedded images one at a time on a worker thread and posts each result to the message
 * thread.
 */
#include "editor/shell/ImageDecoder.h"

#include "resources/Resources.h"

namespace morvel
{
namespace
{
// One background thread for decoding, released (after its jobs) when JUCE shuts down.
class DecoderPool : private juce::DeletedAtShutdown
{
public:
    ~DecoderPool() override
    {
        // Does not interrupt a running decode but waits up to ten seconds for it.
        pool.removeAllJobs (false, 10000);
        clearSingletonInstance();
    }

    juce::ThreadPool pool { 1 };

    JUCE_DECLARE_SINGLETON (DecoderPool, false)
};

JUCE_IMPLEMENT_SINGLETON (DecoderPool)
} // namespace

void decodeImageResourceAsync (int index, std::function<void (juce::Image)> onDecoded)
{
    const auto r = resources::get (index);
    if (r.isEmpty())
    {
        // Here the callback runs inside this call, before it returns, so the caller must be ready
        // for it.
        onDecoded ({});
        return;
    }
    // The lambda is mutable so that the callback can be moved on to the message-thread call.
    DecoderPool::getInstance()->pool.addJob ([r, onDecoded = std::move (onDecoded)]() mutable
    {
        auto image = juce::ImageCache::getFromMemory (r.data, (int) r.size);
        juce::MessageManager::callAsync ([image, onDecoded = std::move (onDecoded)] { onDecoded (image); });
    });
}
} // namespace morvel
