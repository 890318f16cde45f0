/*
 * Learns of newer releases on a background thread and keeps the answer for the footers' badge.
 * startUpdateCheckIfDue reads the time in the state file and starts a Checker when that is old
 * enough; its run fetches the version document through httpGet, validates it with
 * parseVersionReply, rewrites the state file and publishes the version. availableUpdate compares
 * the published version, or the stored one when nothing has been published yet, with this build.
 * The lock in UpdateResult guards the published version, and streamLock guards the open request,
 * which another thread may cancel.
 */
#include "storage/UpdateChecker.h"

#include "platform/Platform.h"
#include "storage/DataFolder.h"
#include "storage/SafeFiles.h"

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace morvel::update
{
namespace
{
constexpr const char* versionServiceBase = "https://updates.wexmoor.com/quirn";
constexpr const char* downloadPage = "https://wexmoor.com/quirn/download";
constexpr int maxVersionLength = 16;
constexpr int keptBodyCharacters = 4096;
constexpr int maxStateFileBytes = 4096;

juce::int64 nowSeconds()
{
    return juce::Time::currentTimeMillis() / 1000;
}

bool writeStateFile (const juce::File& file, const juce::String& version, juce::int64 seconds)
{
    if (! file.getParentDirectory().createDirectory())
        return false;
    return replaceWithCrLfText (file, version + "\n" + juce::String (seconds) + "\n");
}

// The host part of an absolute URL (without user info or port; IPv6 without brackets),
// and whether user info was present.
juce::String hostOf (const juce::String& url, bool& hasUserInfo)
{
    // Cutting at the slash and then at ? and # finds the authority even when the URL has no path:
    // after the scheme, a:8443?x=1 becomes a:8443, and the port goes last.
    auto authority = url.fromFirstOccurrenceOf ("://", false, false).upToFirstOccurrenceOf ("/", false, false);
    authority = authority.upToFirstOccurrenceOf ("?", false, false).upToFirstOccurrenceOf ("#", false, false);
    hasUserInfo = authority.containsChar ('@');

    // An IPv6 host has colons of its own, so its brackets must delimit it before the port is cut:
    // [::1]:8080 gives ::1.
    if (authority.startsWithChar ('['))
        return authority.fromFirstOccurrenceOf ("[", false, false).upToFirstOccurrenceOf ("]", false, false);
    return authority.upToFirstOccurrenceOf (":", false, false);
}

bool isLoopbackHost (const juce::String& host)
{
    if (host.equalsIgnoreCase ("localhost") || host == "::1")
        return true;

    const auto parts = juce::StringArray::fromTokens (host, ".", {});
    if (parts.size() != 4 || parts[0] != "127")
        return false;
    for (const auto& p : parts)
        if (p.isEmpty() || p.length() > 3 || ! p.containsOnly ("0123456789") || p.getIntValue() > 255)
            return false;
    return true;
}

juce::String schemeOf (const juce::String& url)
{
    return url.upToFirstOccurrenceOf ("://", false, false).toLowerCase();
}

// Other 3xx replies, such as 304, do not count as redirects; httpGet then stops with an empty
// body.
bool isRedirectStatus (int status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}
} // namespace

const char* currentVersion() noexcept
{
    return JucePlugin_VersionString;
}

UpdateResult& sharedUpdateResult()
{
    static UpdateResult result;
    return result;
}

juce::String versionDocumentUrl()
{
    const auto fromEnvironment = platform::getEnvironmentVariable ("MORVEL_UPDATE_URL");
    if (fromEnvironment.isNotEmpty())
        return fromEnvironment;
    return juce::String (versionServiceBase) + "/version.json";
}

juce::String downloadPageUrl()
{
    return downloadPage;
}

juce::File updateStateFile()
{
    return getDataRoot().getChildFile ("update.txt");
}

bool isAllowedUrl (const juce::String& url)
{
    // Some URL parsers read a backslash as a slash and would find another host than hostOf does,
    // so it is refused outright.
    if (url.containsAnyOf (" \t\r\n\\") || ! url.contains ("://"))
        return false;

    bool hasUserInfo = false;
    const auto host = hostOf (url, hasUserInfo);
    if (host.isEmpty() || hasUserInfo)
        return false;

    const auto scheme = schemeOf (url);
    return scheme == "https" || (scheme == "http" && isLoopbackHost (host));
}

juce::String resolveRedirect (const juce::String& base, const juce::String& location)
{
    const auto target = location.trim();
    if (target.isEmpty() || ! base.contains ("://"))
        return {};

    if (target.contains ("://") && target.indexOf ("://") < target.indexOfAnyOf ("/?#"))
        return target;

    const auto scheme = base.upToFirstOccurrenceOf ("://", false, false);
    if (target.startsWith ("//"))
        return scheme + ":" + target;

    const auto afterScheme = base.fromFirstOccurrenceOf ("://", false, false);
    const auto authorityEnd = afterScheme.indexOfAnyOf ("/?#");
    const auto origin = scheme + "://" + (authorityEnd < 0 ? afterScheme : afterScheme.substring (0, authorityEnd));
    if (target.startsWithChar ('/'))
        return origin + target;

    // For a base path /a/b?x=1, the target ?y gives /a/b?y, and the target c replaces the last
    // segment to give /a/c.
    auto path = authorityEnd < 0 ? juce::String ("/") : afterScheme.substring (authorityEnd);
    path = path.upToFirstOccurrenceOf ("?", false, false).upToFirstOccurrenceOf ("#", false, false);
    if (target.startsWithChar ('?'))
        return origin + path + target;
    return origin + path.upToLastOccurrenceOf ("/", true, false) + target;
}

bool isCheckDue (juce::int64 lastCheckSeconds, juce::int64 now) noexcept
{
    // A day means 86400 s or more: after a check at 1000, the next is due at 87400 but not at
    // 87399. A time in the future counts as due, or a clock set back could suppress checks for
    // long.
    return lastCheckSeconds <= 0 || now < lastCheckSeconds || now - lastCheckSeconds > 86399;
}

juce::String parseVersionReply (const juce::String& text)
{
    juce::var document;
    if (juce::JSON::parse (text, document).failed())
        return {};

    // An array or a plain value is valid JSON too but has no dynamic object, so it ends here as an
    // empty version.
    auto* object = document.getDynamicObject();
    if (object == nullptr || ! object->hasProperty ("morvel"))
        return {};

    const auto value = object->getProperty ("morvel").toString().trim();
    if (value.isEmpty() || value.length() > maxVersionLength || ! value.containsOnly ("0123456789."))
        return {};
    return value;
}

bool isNewerVersion (const juce::String& candidate, const juce::String& current)
{
    const auto a = juce::StringArray::fromTokens (candidate.trim(), ".", {});
    const auto b = juce::StringArray::fromTokens (current.trim(), ".", {});

    // A token's value: its digits as a number (0 when it has none). Tokens are at most
    // 16 characters, so a 64-bit value does not overflow.
    auto tokenValue = [] (const juce::String& token) -> juce::int64
    {
        return token.containsOnly ("0123456789") && token.isNotEmpty() ? token.getLargeIntValue() : 0;
    };

    // The first differing token decides, from the left: 1.10.0 is newer than 1.9.3 because 10 > 9.
    // Indexing past the end of a StringArray yields an empty string, so 1.2 and 1.2.0 compare as
    // equal.
    for (int i = 0; i < juce::jmax (a.size(), b.size()); ++i)
    {
        const auto x = tokenValue (a[i]);
        const auto y = tokenValue (b[i]);
        if (x != y)
            return x > y;
    }
    return false;
}

juce::String versionFromStateLine (const juce::String& line)
{
    // A quote or backslash could end the wrapped string early and inject another property.
    if (line.containsAnyOf ("\"\\"))
        return {};
    return parseVersionReply ("{\"morvel\":\"" + line.trim() + "\"}");
}

juce::StringArray readStateLines (const juce::File& file)
{
    juce::String text;
    readBoundedText (file, maxStateFileBytes, text);
    auto lines = splitLinesKeepingEmpty (normaliseLineEnds (text));
    while (lines.size() < 2)
        lines.add ({});
    return lines;
}

juce::String availableUpdate()
{
    auto& result = sharedUpdateResult();
    const juce::ScopedLock lock (result.lock);
    if (! result.loaded)
    {
        // Set before the read, so an absent or invalid file is not read again on each call. A
        // Checker that publishes first sets it too, and the stored version then cannot overwrite
        // the fresher one.
        result.loaded = true;
        result.latestVersion = versionFromStateLine (readStateLines (updateStateFile())[0]);
    }
    return isNewerVersion (result.latestVersion, currentVersion()) ? result.latestVersion : juce::String();
}

juce::Rectangle<float> updateBadgeBounds (float size, float anchorX, float centreY, float minLeft)
{
    const float width = size * 0.654f;
    const float height = width * 0.14001928f;
    float left = anchorX - size * 0.33f - width;

    // The badge's centre lands on the footer's grid, 1473.495 + k x 49.05.
    float r = std::fmod (left + width * 0.49508196f - 1473.495f, 49.05f);
    if (r < 0.0f)
        r += 49.05f;
    left += r > 24.525f ? 49.05f - r : -r;

    // Tested after the snap, which can move the badge left by up to 24.525. At least 40 units must
    // remain between the text and the badge.
    if (minLeft > 0.0f && minLeft + 40.0f > left)
        return {};
    return { left, centreY - height / 2.0f, width, height };
}

void openDownloadPage()
{
    platform::openInDesktop (downloadPageUrl());
}

Checker::Checker() : Checker (Settings { versionDocumentUrl(), updateStateFile() }) {}

Checker::Checker (Settings s) : juce::Thread ("QUIRN update check"), settings (std::move (s)) {}

Checker::~Checker()
{
    // The flag must be set before the cancel. httpGet tests it under streamLock before it opens a
    // stream, so it either sees the flag or has already stored a stream that cancelStream can
    // reach. The thread must end here, while the members it uses still exist.
    signalThreadShouldExit();
    cancelStream();
    stopThread (shutdownWaitMs);

    const juce::ScopedLock lock (streamLock);
    stream.reset();
}

bool Checker::requestStopped() const
{
    return threadShouldExit() || deadlinePassed.load();
}

void Checker::cancelStream()
{
    const juce::ScopedLock lock (streamLock);
    if (stream != nullptr)
        stream->cancel();
}

juce::String Checker::fetchLatestVersion()
{
    if (! isAllowedUrl (settings.url))
        return {};
    return parseVersionReply (httpGet (juce::URL (settings.url)));
}

// Follows redirects itself, one request per hop, while a guard thread watches the deadline. The
// guard refers to locals of this method, so every way out of the loop must reach the join at the
// end; use break there, not return.
juce::String Checker::httpGet (const juce::URL& url)
{
    // Cleared for each call, or one expired request would stop all later ones on the same object.
    deadlinePassed = false;

    // The whole request, redirects included, ends at the deadline: a guard cancels the
    // open stream then, so a slow server cannot hold the thread.
    std::mutex guardMutex;
    std::condition_variable guardWake;
    bool finished = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds (settings.totalDeadlineMs);
    std::thread guard ([&]
    {
        std::unique_lock<std::mutex> lock (guardMutex);
        // wait_until returns the predicate's value, so false means the deadline came before the
        // request finished. The flag goes up before the cancel for the same reason as in the
        // destructor. Locks are taken in the order guardMutex, streamLock; the loop below never
        // holds both.
        if (! guardWake.wait_until (lock, deadline, [&] { return finished; }))
        {
            deadlinePassed = true;
            cancelStream();
        }
    });

    juce::String body;
    auto address = url.toString (true);
    const auto scheme = schemeOf (address);

    // Three redirects allow four requests, as hop 0 is the original address.
    for (int hop = 0; hop <= settings.maxRedirects; ++hop)
    {
        // Each hop is checked anew, so a redirect can neither leave the allowed addresses nor
        // switch between http and https.
        if (! isAllowedUrl (address) || schemeOf (address) != scheme)
            break;

        juce::WebInputStream* request = nullptr;
        {
            const juce::ScopedLock lock (streamLock);
            if (requestStopped())
                break;
            stream = std::make_unique<juce::WebInputStream> (juce::URL (address), false);
            // Automatic redirects are off, so that each Location value comes back to the checks
            // above.
            stream->withConnectionTimeout (settings.connectTimeoutMs).withNumRedirectsToFollow (0);
            request = stream.get();
        }

        juce::String next;
        // Connecting and reading happen outside streamLock, since holding it would block
        // cancelStream until the server answered. The raw pointer stays valid because only this
        // thread resets the stream while the request runs.
        if (request->connect (nullptr) && ! requestStopped())
        {
            const int status = request->getStatusCode();
            if (status == 200)
            {
                juce::HeapBlock<char> bytes ((size_t) settings.readLimit);
                const int got = request->read (bytes.get(), settings.readLimit);
                if (got > 0 && ! requestStopped())
                    body = juce::String::fromUTF8 (bytes.get(), got).substring (0, keptBodyCharacters);
            }
            else if (isRedirectStatus (status))
            {
                next = resolveRedirect (address, request->getResponseHeaders()["Location"]);
            }
        }

        {
            const juce::ScopedLock lock (streamLock);
            stream.reset();
        }

        if (next.isEmpty())
            break;
        address = next;
    }

    {
        // Setting the flag under the mutex keeps the guard from missing the wake-up between its
        // test and its wait; otherwise the join could last until the deadline.
        const std::lock_guard<std::mutex> lock (guardMutex);
        finished = true;
    }
    guardWake.notify_all();
    guard.join();
    return body;
}

void Checker::run()
{
    const auto version = fetchLatestVersion();
    // A check cut short by shutdown leaves the file alone, so the next start finds it still due.
    if (threadShouldExit())
        return;

    // A failed check keeps the known version but still records the time, so it is not repeated
    // before a day has passed. The old line must be read before the file is replaced.
    const auto old = readStateLines (settings.stateFile)[0].trim();
    writeStateFile (settings.stateFile, version.isNotEmpty() ? version : old, nowSeconds());

    if (version.isNotEmpty())
    {
        auto& result = sharedUpdateResult();
        const juce::ScopedLock lock (result.lock);
        result.latestVersion = version;
        result.loaded = true;
    }
}

std::unique_ptr<Checker> startUpdateCheckIfDue()
{
    const auto last = readStateLines (updateStateFile())[1].trim();
    // Anything but plain digits, a minus sign included, becomes 0, which isCheckDue treats as
    // never checked.
    const juce::int64 lastSeconds = last.isNotEmpty() && last.containsOnly ("0123456789") ? last.getLargeIntValue() : 0;
    if (! isCheckDue (lastSeconds, nowSeconds()))
        return nullptr;

    // The caller owns the running thread; destroying the object early cancels the request and may
    // wait up to shutdownWaitMs.
    auto checker = std::make_unique<Checker>();
    checker->startThread (juce::Thread::Priority::low);
    return checker;
}
} // namespace morvel::update
