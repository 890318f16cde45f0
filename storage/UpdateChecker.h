#pragma once

#include <juce_core/juce_core.h>
#include <juce_graphics/juce_graphics.h>

#include <atomic>
#include <memory>

// The once-a-day check for a newer release: a background thread fetches a small JSON
// version document, remembers the answer in "update.txt" in the user data folder and
// publishes it for the footers' update badge.
namespace morvel::update
{
// The version of this build, "1.2.0".
const char* currentVersion() noexcept;

// The process-wide latest known version; loaded from update.txt by its first reader.
struct UpdateResult
{
    juce::CriticalSection lock;
    juce::String latestVersion;
    bool loaded = false;
};

UpdateResult& sharedUpdateResult();

// The version document's location: MORVEL_UPDATE_URL when set and not empty, else ours.
juce::String versionDocumentUrl();

// The product's download page.
juce::String downloadPageUrl();

// "update.txt" in the user data folder.
juce::File updateStateFile();

// True when a request may go to this address: https, or plain http to a loopback host
// (127.0.0.0/8, localhost, ::1). Other schemes, user names in the address and
// whitespace are refused.
bool isAllowedUrl (const juce::String& url);

// The target of a redirect's Location value seen from base (absolute, scheme-relative,
// host-relative or path-relative); empty when it cannot be resolved.
juce::String resolveRedirect (const juce::String& base, const juce::String& location);

// True when a check is due: no valid last time, the clock went back, or a day has passed.
bool isCheckDue (juce::int64 lastCheckSeconds, juce::int64 nowSeconds) noexcept;

// The validated version from a version document, or empty: the "morvel" property (string
// or number) trimmed, at most 16 characters of digits and dots.
juce::String parseVersionReply (const juce::String& text);

// Numeric comparison token by token at the dots; missing or non-numeric tokens count as 0.
bool isNewerVersion (const juce::String& candidate, const juce::String& current);

// The known version stored in line 1 of update.txt, validated as a version document.
juce::String versionFromStateLine (const juce::String& line);

// Lines 1 and 2 of update.txt; a missing file or line reads as empty.
juce::StringArray readStateLines (const juce::File& file);

// The latest known version when newer than this build, else empty. Message thread.
juce::String availableUpdate();

// Where a footer draws the update badge, in the pages' artwork coordinates: size scales
// the badge, anchorX is where it is placed leftwards from, centreY its vertical centre,
// minLeft the right end of the text before it (0: none). Empty when there is no room.
juce::Rectangle<float> updateBadgeBounds (float size, float anchorX, float centreY, float minLeft);

// Opens the download page in the desktop's web browser.
void openDownloadPage();

// The thread that runs one check. Its destructor cancels an open request and waits up to
// 4 s for the thread. Requests are bounded: https only (plain http only to loopback),
// at most 3 redirects that keep the scheme, a total deadline, a connect time-out shorter
// than the shutdown wait and at most readLimit bytes read. The reply is only parsed.
class Checker : public juce::Thread
{
public:
    struct Settings
    {
        juce::String url;       // the version document
        juce::File stateFile;   // update.txt
        int connectTimeoutMs = 3000;
        int totalDeadlineMs = 10000;
        int maxRedirects = 3;
        int readLimit = 4097;   // bytes read at most; the text kept is cut to 4096 characters
    };

    Checker();                  // the version document URL and update.txt of this user
    explicit Checker (Settings settings);
    ~Checker() override;

    // The validated latest version from the version document, or empty.
    juce::String fetchLatestVersion();

    // The body of a 200 response to a GET of url, or empty.
    juce::String httpGet (const juce::URL& url);

    void run() override;

    static constexpr int shutdownWaitMs = 4000;

private:
    bool requestStopped() const;
    void cancelStream();

    Settings settings;
    juce::CriticalSection streamLock;
    std::unique_ptr<juce::WebInputStream> stream;
    std::atomic<bool> deadlinePassed { false };

    JUCE_DECLARE_NON_COPYABLE (Checker)
};

// Starts a check when one is due (see isCheckDue) and returns its running thread; none
// otherwise. Message thread, once per editor.
std::unique_ptr<Checker> startUpdateCheckIfDue();
} // namespace morvel::update
