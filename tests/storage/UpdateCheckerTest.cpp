/*
 * Checks the update check at two levels: rule functions fed with tables of inputs, and whole
 * checks run against small HTTP servers on the loopback interface. A global environment first
 * points the data folders and the update URL at harmless places, and tests that change the URL
 * variable put it back before they end. The fixture hands each of its tests a state file, and a
 * checker is then driven either on the calling thread or as a thread of its own. What a threaded
 * check leaves behind is read back from two lines: the version, then the time of the check in
 * seconds.
 */
#include "storage/UpdateChecker.h"
#include "tests/support/LoopbackHttpServer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

using morvel::test::LoopbackHttpServer;
namespace update = morvel::update;

namespace
{
// The process's user data folder lives in a folder of this test run, and no check of
// this binary can reach anything but the loopback servers.
class UpdateTestEnvironment : public testing::Environment
{
public:
    // Runs before the first test. The final 1 in each setenv call overwrites values inherited from
    // the shell, so the data folders don't depend on who starts the tests.
    void SetUp() override
    {
        // The process id keeps two runs at the same time out of each other's folder.
        root = juce::File::getSpecialLocation (juce::File::tempDirectory)
                   .getChildFile ("quirn-update-" + juce::String (::getpid()));
        // A run that was killed never reaches TearDown, and process ids come round again, so a
        // folder of this name may still hold old state files.
        root.deleteRecursively();
        root.createDirectory();
        ::setenv ("XDG_DATA_HOME", root.getChildFile ("xdg").getFullPathName().toRawUTF8(), 1);
        ::setenv ("HOME", root.getChildFile ("home").getFullPathName().toRawUTF8(), 1);
        ::setenv ("MORVEL_UPDATE_URL", "http://127.0.0.1:9/version.json", 1);
    }

    void TearDown() override { root.deleteRecursively(); }

    // Static because gtest holds the environment object and the tests reach the path through the
    // class name. It is empty until SetUp has run, so static initialisers must not use it.
    static inline juce::File root;
};

// The variable exists only so that the registration runs during static initialisation, ahead of
// RUN_ALL_TESTS. gtest takes ownership of the object and deletes it.
[[maybe_unused]] auto* const environment = testing::AddGlobalTestEnvironment (new UpdateTestEnvironment);

// Rounded down to whole seconds, the unit of the state file's second line, so times taken before
// and after a check bracket the stored one with >= and <=.
juce::int64 nowSeconds() { return juce::Time::currentTimeMillis() / 1000; }

// The version goes in without escaping: a quote or backslash in it would change the document's
// structure.
std::string versionDocument (const std::string& version) { return "{\"morvel\":\"" + version + "\"}"; }

// Runs one check against url to its end and returns what it stored in the given file.
struct CheckRun
{
    // A StringArray returns an empty string for an index past its end, so tests may read [0] and
    // [1] without asking for the size.
    juce::StringArray lines;
    // Covers thread start, request and destruction of the checker.
    int elapsedMs = 0;
};

// Timeouts and limits keep their defaults unless the test changes them on the returned copy.
update::Checker::Settings settingsFor (const std::string& url, const juce::File& state)
{
    update::Checker::Settings s;
    s.url = url;
    s.stateFile = state;
    return s;
}

class UpdateCheckerTest : public testing::Test
{
protected:
    void SetUp() override
    {
        stateFile = UpdateTestEnvironment::root.getChildFile ("state")
                        .getChildFile (testing::UnitTest::GetInstance()->current_test_info()->name())
                        .getChildFile ("update.txt");
        // Only deleted, not created again: a test that wants an earlier state must make the folder
        // itself, and the others show that a check copes without it.
        stateFile.getParentDirectory().deleteRecursively();
    }

    // Runs the request on the calling thread without starting the checker's own. An empty result
    // means that no usable version came back.
    juce::String fetch (const std::string& url)
    {
        update::Checker checker (settingsFor (url, stateFile));
        return checker.fetchLatestVersion();
    }

    // Goes through the real thread, so the state file is written as in the program. The inner
    // block destroys the checker before the file is read, so the reader can't meet a write in
    // progress.
    CheckRun runCheck (const std::string& url)
    {
        const auto start = std::chrono::steady_clock::now();
        {
            update::Checker checker (settingsFor (url, stateFile));
            checker.startThread();
            // Longer than the 10 s default deadline, so a check that runs into its deadline still
            // ends within this wait.
            EXPECT_TRUE (checker.waitForThreadToExit (15000));
        }
        CheckRun run;
        run.elapsedMs = (int) std::chrono::duration_cast<std::chrono::milliseconds> (std::chrono::steady_clock::now() - start).count();
        run.lines = update::readStateLines (stateFile);
        return run;
    }

    juce::File stateFile;
};

// A port nothing listens on: bound once, then closed.
int closedPort()
{
    const int s = ::socket (AF_INET, SOCK_STREAM, 0);
    // Zeroed, so sin_port is 0, which asks bind for any free port; getsockname then fills in the
    // one chosen.
    sockaddr_in a {};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl (INADDR_LOOPBACK);
    ::bind (s, reinterpret_cast<sockaddr*> (&a), sizeof (a));
    // In and out: getsockname needs the buffer size here before the call.
    socklen_t n = sizeof (a);
    ::getsockname (s, reinterpret_cast<sockaddr*> (&a), &n);
    ::close (s);
    // The port is in network byte order and has to be turned round before it goes into a URL.
    return ntohs (a.sin_port);
}
} // namespace

TEST (UpdateRules, CheckIsDueOnceADay)
{
    // A fixed time keeps the cases independent of the clock. The limit is inclusive: an age of
    // 86399 s is not due, 86400 s (24 x 3600) is. A stored time in the future counts as due, or a
    // clock set back would silence checks until it caught up.
    const juce::int64 now = 1'700'000'000;
    struct Case { juce::int64 last; bool due; const char* what; };
    const Case cases[] = {
        { 0, true, "never checked" },
        { -5, true, "negative time" },
        { now - 86399, false, "one second short of a day" },
        { now - 86400, true, "a full day" },
        { now - 3600, false, "an hour ago" },
        { now + 10, true, "in the future: the clock went back" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        EXPECT_EQ (update::isCheckDue (c.last, now), c.due);
    }
}

TEST (UpdateRules, VersionsCompareNumerically)
{
    struct Case { const char* candidate; const char* current; bool newer; };
    const Case cases[] = {
        { "1.10.0", "1.2.0", true },  { "1.2", "1.2.0", false },  { "1.2.0.0", "1.2.0", false },
        { "01.3", "1.2.0", true },    { "1.2.1", "1.2.0", true }, { "1.1.9", "1.2.0", false },
        { "2", "1.2.0", true },       { "", "1.2.0", false },     { "1.2.0", "1.2.0", false },
        { " 1.3 ", "1.2.0", true },   { "1.2.0.1", "1.2.0", true }, { "0.9.99", "1.2.0", false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.candidate) + " vs " + c.current);
        EXPECT_EQ (update::isNewerVersion (c.candidate, c.current), c.newer);
    }
    // The server tests rely on this value: 1.3.0 must be offered and 1.1.0 must not. When it
    // changes, their versions need to be looked at too.
    EXPECT_STREQ (update::currentVersion(), "1.2.0");
}

TEST (UpdateRules, VersionDocumentIsValidated)
{
    // An empty expectation means refused. Spaces around the version are trimmed and a bare JSON
    // number is taken as its text, but a letter or hyphen rejects the whole version instead of
    // cutting it short.
    struct Case { const char* text; const char* expected; };
    const Case cases[] = {
        { R"({"morvel":"1.3.0"})", "1.3.0" },
        { R"({"other":1,"morvel":" 1.4.2 "})", "1.4.2" },
        { R"({"morvel":1.5})", "1.5" },
        { R"({"morvel":"1.2-beta"})", "" },
        { R"({"morvel":"1.3.0a"})", "" },
        { R"({"morvel":"1.2.3.4.5.6.7.8.9"})", "" },    // 17 characters
        { R"({"morvel":"1.2.3.4.5.6.7.8.90"})", "" },   // 18 characters
        { R"({"morvel":"1.2.3.4.5.6.7.89"})", "1.2.3.4.5.6.7.89" }, // 16 characters
        { R"({"morvel":""})", "" },
        { R"({"version":"1.3.0"})", "" },
        { R"(["morvel","1.3.0"])", "" },
        { R"({"morvel":"1.3.0")", "" },
        { "not json", "" },
        { "", "" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        EXPECT_EQ (update::parseVersionReply (c.text), juce::String (c.expected));
    }
}

TEST (UpdateRules, StoredVersionLineIsValidatedLikeADocument)
{
    // A line from disk passes the same rules as a download, since the file can be edited or
    // damaged.
    EXPECT_EQ (update::versionFromStateLine ("1.3.0"), "1.3.0");
    EXPECT_EQ (update::versionFromStateLine (" 1.3.0 "), "1.3.0");
    EXPECT_EQ (update::versionFromStateLine ("1.3\"0"), "");
    // Pasted between the quotes of a version document, this line would close the string and add a
    // second "morvel" member with the value 9.
    EXPECT_EQ (update::versionFromStateLine ("1.3\",\"morvel\":\"9"), "");
    // The text holds a literal backslash escape, which a JSON parser would turn into "1.30"; it
    // must be refused, not decoded.
    EXPECT_EQ (update::versionFromStateLine ("1.3\\u0030"), "");
    EXPECT_EQ (update::versionFromStateLine (""), "");
}

TEST (UpdateRules, StateFileLinesTolerateEveryLineEnd)
{
    const auto file = UpdateTestEnvironment::root.getChildFile ("lines.txt");
    struct Case { const char* text; const char* first; const char* second; };
    // A CR LF pair must count as one break, or the time would slip to the third line. An empty
    // first line must stay, because it means a time without a known version.
    const Case cases[] = {
        { "1.3.0\r\n1700000000\r\n", "1.3.0", "1700000000" },
        { "1.3.0\n1700000000\n", "1.3.0", "1700000000" },
        { "1.3.0\r1700000000", "1.3.0", "1700000000" },
        { "\r\n1700000000\r\n", "", "1700000000" },
        { "1.3.0", "1.3.0", "" },
        { "", "", "" },
    };
    for (const auto& c : cases)
    {
        // Spells out the line ends, which would otherwise break up the failure message.
        SCOPED_TRACE (juce::String (c.text).replace ("\r", "\\r").replace ("\n", "\\n"));
        // The null line feed stops JUCE from converting line ends; its default would turn them
        // into CR LF and make the cases alike.
        ASSERT_TRUE (file.replaceWithText (c.text, false, false, nullptr));
        const auto lines = update::readStateLines (file);
        EXPECT_EQ (lines[0], juce::String (c.first));
        EXPECT_EQ (lines[1], juce::String (c.second));
    }
    // A missing file reads like an empty one, so callers need no check for existence.
    EXPECT_EQ (update::readStateLines (file.getSiblingFile ("missing.txt"))[1], "");
}

TEST (UpdateRules, OnlyHttpsOrLoopbackHttpIsRequested)
{
    // The host has to be parsed, not matched by its start: a public name may begin with the
    // loopback digits. User information is refused even with https, and the scheme is compared
    // without regard to case.
    struct Case { const char* url; bool allowed; };
    const Case cases[] = {
        { "https://updates.wexmoor.com/quirn/version.json", true },
        { "HTTPS://updates.wexmoor.com/v.json", true },
        { "http://127.0.0.1:8080/v.json", true },
        { "http://127.1.2.3/v.json", true },
        { "http://localhost:99/v.json", true },
        { "http://[::1]:99/v.json", true },
        { "http://updates.wexmoor.com/v.json", false },
        { "http://127.0.0.1.example.com/v.json", false },
        { "http://128.0.0.1/v.json", false },
        { "http://user@127.0.0.1/v.json", false },
        { "https://user:pw@updates.wexmoor.com/v.json", false },
        { "file:///etc/passwd", false },
        { "ftp://127.0.0.1/v.json", false },
        { "https:///v.json", false },
        { "https://a b/v.json", false },
        { "updates.wexmoor.com/v.json", false },
        { "", false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.url);
        EXPECT_EQ (update::isAllowedUrl (c.url), c.allowed);
    }
}

TEST (UpdateRules, RedirectTargetsResolveAgainstTheRequest)
{
    // Port, folder and query are all present so that each form shows what it keeps: "//" only the
    // scheme, "/" scheme, host and port, and a bare name also the folder. The old query is dropped
    // each time.
    const juce::String base = "http://127.0.0.1:5000/dir/doc.json?x=1";
    EXPECT_EQ (update::resolveRedirect (base, "https://other.example/v.json"), "https://other.example/v.json");
    EXPECT_EQ (update::resolveRedirect (base, "//host2/v.json"), "http://host2/v.json");
    EXPECT_EQ (update::resolveRedirect (base, "/top.json"), "http://127.0.0.1:5000/top.json");
    EXPECT_EQ (update::resolveRedirect (base, "next.json"), "http://127.0.0.1:5000/dir/next.json");
    // A base without a path still needs a slash between port and name.
    EXPECT_EQ (update::resolveRedirect ("http://127.0.0.1:5000", "a.json"), "http://127.0.0.1:5000/a.json");
    EXPECT_EQ (update::resolveRedirect (base, "  "), "");
}

TEST (UpdateRules, DefaultsKeepTheRequestInsideTheShutdownWait)
{
    const update::Checker::Settings defaults;
    // A connection attempt must give up before the shutdown wait does, so that closing during a
    // connect stays within that wait.
    EXPECT_LT (defaults.connectTimeoutMs, update::Checker::shutdownWaitMs);
    EXPECT_EQ (defaults.maxRedirects, 3);
    // One more than the 4096 characters the body tests get back; change them together.
    EXPECT_EQ (defaults.readLimit, 4097);
    // The 15 s wait in runCheck has to stay above this.
    EXPECT_EQ (defaults.totalDeadlineMs, 10000);
}

TEST (UpdateRules, UrlComesFromTheEnvironmentElseOurHttpsService)
{
    EXPECT_EQ (update::versionDocumentUrl(), "http://127.0.0.1:9/version.json");
    // Copied at once, since setenv may invalidate the pointer from getenv.
    const juce::String saved = std::getenv ("MORVEL_UPDATE_URL");
    ::setenv ("MORVEL_UPDATE_URL", "", 1);
    // A variable that is set but empty counts as not set. Only the text of the built-in address is
    // looked at; nothing is requested.
    EXPECT_TRUE (update::versionDocumentUrl().startsWith ("https://"));
    EXPECT_TRUE (update::versionDocumentUrl().endsWith ("/version.json"));
    ::setenv ("MORVEL_UPDATE_URL", saved.toRawUTF8(), 1);
    EXPECT_TRUE (update::downloadPageUrl().startsWith ("https://"));
}

TEST (UpdateRules, BadgeSitsOnTheFooterGrid)
{
    for (float size : { 100.0f, 250.0f, 333.3f })
        for (float anchor : { 1400.0f, 1800.0f, 2712.5f })
        {
            SCOPED_TRACE (juce::String (size) + " at " + juce::String (anchor));
            // For size 100 and anchor 1400 the width is 65.4 and the unsnapped left edge 1400 - 33
            // - 65.4 = 1301.6. The mark then lies at about 1333.98, or k = -2.84; snapping to k =
            // -3 moves the badge left by about 7.6.
            const auto r = update::updateBadgeBounds (size, anchor, 50.0f, 0.0f);
            ASSERT_FALSE (r.isEmpty());
            EXPECT_NEAR (r.getWidth(), size * 0.654f, 1e-3f);
            EXPECT_NEAR (r.getHeight(), size * 0.654f * 0.14001928f, 1e-3f);
            EXPECT_NEAR (r.getCentreY(), 50.0f, 1e-3f);

            // The point 0.49508196 of the width in lies on 1473.495 + k x 49.05, within half
            // a grid step of the unsnapped place.
            const float mark = r.getX() + r.getWidth() * 0.49508196f;
            const float k = (mark - 1473.495f) / 49.05f;
            EXPECT_NEAR (k, std::round (k), 1e-3f);
            const float unsnapped = anchor - size * 0.33f - size * 0.654f;
            EXPECT_LE (std::abs (r.getX() - unsnapped), 24.525f + 1e-3f);

            // The last argument is a left limit. A gap of 41 keeps the badge and 39 gives an empty
            // rectangle; the exact edge is left out because float rounding would decide it.
            EXPECT_TRUE (update::updateBadgeBounds (size, anchor, 50.0f, r.getX() - 41.0f).getWidth() > 0.0f);
            EXPECT_TRUE (update::updateBadgeBounds (size, anchor, 50.0f, r.getX() - 39.0f).isEmpty());
        }
}

TEST_F (UpdateCheckerTest, NewerVersionIsStoredAndPublished)
{
    LoopbackHttpServer server ([] (auto&, int s, const std::string& path)
    {
        // Other paths get a 404, so the test passes only if the path is requested as given.
        LoopbackHttpServer::respond (s, path == "/version.json" ? 200 : 404, versionDocument ("1.3.0"));
    });

    const auto before = nowSeconds();
    const auto run = runCheck (server.url ("/version.json"));
    EXPECT_EQ (run.lines[0], "1.3.0");
    EXPECT_GE (run.lines[1].getLargeIntValue(), before);
    EXPECT_LE (run.lines[1].getLargeIntValue(), nowSeconds());
    // Pins the exact file format, including CR LF after both lines.
    EXPECT_EQ (stateFile.loadFileAsString(), "1.3.0\r\n" + run.lines[1] + "\r\n");
    EXPECT_EQ (update::availableUpdate(), "1.3.0");
}

TEST_F (UpdateCheckerTest, OlderVersionIsKnownButOffersNoUpdate)
{
    LoopbackHttpServer server ([] (auto&, int s, const std::string&) { LoopbackHttpServer::respond (s, 200, versionDocument ("1.1.0")); });
    EXPECT_EQ (runCheck (server.url ("/v.json")).lines[0], "1.1.0");
    // When a test that found a newer version ran earlier in this process, this also demands that
    // its offer is gone.
    EXPECT_EQ (update::availableUpdate(), "");
}

TEST_F (UpdateCheckerTest, FailedCheckKeepsTheVersionAndCountsAsACheck)
{
    struct Case { const char* what; int status; std::string body; };
    // The 404 and 500 replies carry a valid, much newer version, so only the status can be the
    // reason to ignore it.
    const Case cases[] = {
        { "404", 404, versionDocument ("9.9.9") },
        { "500", 500, versionDocument ("9.9.9") },
        { "bad JSON", 200, "{\"morvel\": 1.3.0" },
        { "pre-release", 200, versionDocument ("1.2-beta") },
        { "17 characters", 200, versionDocument ("1.2.3.4.5.6.7.8.9") },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        stateFile.getParentDirectory().createDirectory();
        // Starts from a known version and a very old time, so that keeping the one and renewing
        // the other can be told apart.
        ASSERT_TRUE (stateFile.replaceWithText ("1.2.5\r\n1000\r\n"));
        LoopbackHttpServer server ([&c] (auto&, int s, const std::string&) { LoopbackHttpServer::respond (s, c.status, c.body); });
        const auto before = nowSeconds();
        const auto run = runCheck (server.url ("/v.json"));
        // A failed request is not repeated within the same check.
        EXPECT_EQ (server.requests(), 1);
        EXPECT_EQ (run.lines[0], "1.2.5");
        // The time moves on even after a failure, so a broken server is not asked again at every
        // start.
        EXPECT_GE (run.lines[1].getLargeIntValue(), before);
    }
}

TEST_F (UpdateCheckerTest, UpToThreeRedirectsAreFollowed)
{
    // /r<n> redirects to /r<n-1>; /r0 is the document. Relative and absolute targets mix.
    LoopbackHttpServer server ([] (LoopbackHttpServer& self, int s, const std::string& path)
    {
        // Skips "/r" and reads the number; a path too short to have one gives -1 and a 404.
        const int n = path.size() > 2 ? std::atoi (path.c_str() + 2) : -1;
        if (n == 0)
            LoopbackHttpServer::respond (s, 200, versionDocument ("1.4.0"));
        else if (n > 0)
        {
            // From /r3 the chain is relative to /r2, absolute to /r1, then relative to /r0.
            const auto target = n % 2 == 0 ? self.url ("/r" + std::to_string (n - 1)) : "/r" + std::to_string (n - 1);
            LoopbackHttpServer::respond (s, n == 2 ? 307 : 302, "", "Location: " + target + "\r\n");
        }
        else
            LoopbackHttpServer::respond (s, 404, "");
    });

    EXPECT_EQ (fetch (server.url ("/r3")), "1.4.0");
    // Three redirects and the document make four requests. The counter runs on over both fetches,
    // hence the sum below.
    EXPECT_EQ (server.requests(), 4);
    EXPECT_EQ (fetch (server.url ("/r4")), "");
    EXPECT_EQ (server.requests(), 4 + 4); // the fifth request is never made
}

TEST_F (UpdateCheckerTest, RedirectThatChangesTheSchemeIsNotFollowed)
{
    // Even a move from http to https is refused.
    for (const char* scheme : { "https", "ftp", "file" })
    {
        SCOPED_TRACE (scheme);
        // A new server for each scheme starts its request counter at zero.
        LoopbackHttpServer server ([scheme] (LoopbackHttpServer& self, int s, const std::string& path)
        {
            if (path == "/start")
                LoopbackHttpServer::respond (s, 302, "", std::string ("Location: ") + scheme + "://127.0.0.1:"
                                                           + std::to_string (self.port()) + "/doc\r\n");
            else
                LoopbackHttpServer::respond (s, 200, versionDocument ("1.4.0"));
        });
        EXPECT_EQ (fetch (server.url ("/start")), "");
        EXPECT_EQ (server.requests(), 1);
    }
}

TEST_F (UpdateCheckerTest, HugeBodyIsCutAndTheConnectionDropped)
{
    LoopbackHttpServer server ([] (auto&, int s, const std::string&)
    {
        const std::string block (64 * 1024, 'x');
        // 320 blocks of 64 KiB. The send loop ends early once the client drops the connection and
        // sendAll fails.
        const int blocks = 20 * 16; // 20 MB
        bool ok = LoopbackHttpServer::sendAll (s, "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string (blocks * block.size()) + "\r\n\r\n");
        for (int i = 0; ok && i < blocks; ++i)
            ok = LoopbackHttpServer::sendAll (s, block);
    });

    const auto start = std::chrono::steady_clock::now();
    update::Checker checker (settingsFor (server.url ("/big"), stateFile));
    // Called directly because fetchLatestVersion would show only an empty result, not where the
    // body was cut.
    const auto body = checker.httpGet (juce::URL (server.url ("/big")));
    EXPECT_EQ (body.length(), 4096);
    EXPECT_TRUE (body.containsOnly ("x"));
    // Reading stops at the limit; the rest of the body is not drained first.
    EXPECT_LT (std::chrono::steady_clock::now() - start, std::chrono::seconds (3));
    EXPECT_EQ (checker.fetchLatestVersion(), "");
}

TEST_F (UpdateCheckerTest, BodyIsReadUpToItsLimitOnly)
{
    // A valid document padded to exactly 4096 characters parses; one character more is cut.
    const std::string document = versionDocument ("1.5.0");
    // The handler uses document by reference, so document must be declared first and thus outlive
    // the server.
    LoopbackHttpServer server ([&] (auto&, int s, const std::string& path)
    {
        // The 18 characters of the document plus 4078 spaces fill the limit exactly; 5000 goes
        // past it.
        const size_t size = path == "/fits" ? 4096 : 5000;
        LoopbackHttpServer::respond (s, 200, document + std::string (size - document.size(), ' '));
    });
    update::Checker checker (settingsFor ({}, stateFile));
    EXPECT_EQ (checker.httpGet (juce::URL (server.url ("/fits"))).length(), 4096);
    EXPECT_EQ (checker.httpGet (juce::URL (server.url ("/long"))).length(), 4096);
}

TEST_F (UpdateCheckerTest, TrickleIsStoppedAtTheDeadline)
{
    // 200 bytes per second keeps the transfer above curl's low-speed floor, so only the
    // deadline ends it.
    LoopbackHttpServer server ([] (LoopbackHttpServer& self, int s, const std::string&)
    {
        // The closing brace is left out, so the part received by the deadline is not valid JSON
        // and can't yield 1.3.0.
        bool ok = LoopbackHttpServer::sendAll (s, "HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n{\"morvel\":\"1.3.0\"");
        // 600 rounds of 20 bytes make 12000, far below the announced 100000, so the body never
        // completes. isStopping lets the server shut down without playing out the whole minute.
        for (int i = 0; ok && i < 600 && ! self.isStopping(); ++i)
        {
            ok = LoopbackHttpServer::sendAll (s, std::string (20, ' '));
            std::this_thread::sleep_for (std::chrono::milliseconds (100));
        }
    });
    auto settings = settingsFor (server.url ("/slow"), stateFile);
    settings.totalDeadlineMs = 1500;
    update::Checker checker (settings);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ (checker.fetchLatestVersion(), "");
    const auto elapsed = std::chrono::steady_clock::now() - start;
    // The lower bound shows that nothing but the deadline ended the transfer; the upper one leaves
    // 2 s for slow machines.
    EXPECT_GE (elapsed, std::chrono::milliseconds (1400));
    EXPECT_LT (elapsed, std::chrono::milliseconds (3500));
}

TEST_F (UpdateCheckerTest, ServerThatNeverAnswersDoesNotHoldTheEditor)
{
    LoopbackHttpServer server ([] (LoopbackHttpServer& self, int, const std::string&) { self.holdSilently(); });
    std::chrono::steady_clock::duration closing {};
    {
        // Held by pointer so that its destruction can be timed on its own.
        auto checker = std::make_unique<update::Checker> (settingsFor (server.url ("/v.json"), stateFile));
        checker->startThread();
        // Waits up to 2 s for the request to arrive; closing earlier would test a check that had
        // not reached the server.
        for (int i = 0; i < 200 && server.requests() == 0; ++i)
            std::this_thread::sleep_for (std::chrono::milliseconds (10));
        ASSERT_EQ (server.requests(), 1);
        // Gives the thread time to settle into waiting for the answer, the state in which closing
        // is hardest.
        std::this_thread::sleep_for (std::chrono::milliseconds (300));
        EXPECT_TRUE (checker->isThreadRunning());

        const auto start = std::chrono::steady_clock::now();
        // The destructor has to stop a thread that is still waiting on the network.
        checker.reset();
        closing = std::chrono::steady_clock::now() - start;
    }
    // Staying below the limit shows that the thread left by itself before the wait ran out.
    EXPECT_LT (closing, std::chrono::milliseconds (update::Checker::shutdownWaitMs));
    EXPECT_FALSE (stateFile.exists()) << "a cancelled check writes nothing";
}

TEST_F (UpdateCheckerTest, RefusedConnectionFailsQuickly)
{
    const auto run = runCheck ("http://127.0.0.1:" + std::to_string (closedPort()) + "/v.json");
    // SetUp removed any earlier state, so there is no version to keep, yet the time is still
    // written.
    EXPECT_EQ (run.lines[0], "");
    EXPECT_GT (run.lines[1].getLargeIntValue(), 0);
    // Well under the 10 s deadline: a refusal ends the check at once.
    EXPECT_LT (run.elapsedMs, 3000);
}

TEST_F (UpdateCheckerTest, DisallowedAddressIsNeverRequested)
{
    // The server would give a valid answer, so an empty result can come only from the address
    // rules.
    LoopbackHttpServer server ([] (auto&, int s, const std::string&) { LoopbackHttpServer::respond (s, 200, versionDocument ("1.4.0")); });
    EXPECT_EQ (fetch ("ftp://127.0.0.1:" + std::to_string (server.port()) + "/v.json"), "");
    EXPECT_EQ (fetch ("http://user@127.0.0.1:" + std::to_string (server.port()) + "/v.json"), "");
    // The address is judged before any connection is made.
    EXPECT_EQ (server.requests(), 0);
}

TEST (UpdateStart, CheckStartsOnlyWhenDue)
{
    const auto file = update::updateStateFile();
    EXPECT_TRUE (file.isAChildOf (UpdateTestEnvironment::root));
    EXPECT_EQ (file.getFileName(), "update.txt");
    EXPECT_EQ (file.getParentDirectory().getFileName(), "QUIRN");
    EXPECT_EQ (file.getParentDirectory().getParentDirectory().getFileName(), "Wexmoor");
    ASSERT_TRUE (file.getParentDirectory().createDirectory());

    LoopbackHttpServer server ([] (auto&, int s, const std::string&) { LoopbackHttpServer::respond (s, 200, versionDocument ("1.2.0")); });
    const juce::String saved = std::getenv ("MORVEL_UPDATE_URL");
    ::setenv ("MORVEL_UPDATE_URL", server.url ("/version.json").c_str(), 1);

    // A check one minute ago is not due, so no checker is created.
    ASSERT_TRUE (file.replaceWithText ("1.2.0\r\n" + juce::String (nowSeconds() - 60) + "\r\n"));
    EXPECT_EQ (update::startUpdateCheckIfDue(), nullptr);

    // Exactly one day old at the time of writing; any delay before the call only makes it older,
    // so the case can't flip.
    ASSERT_TRUE (file.replaceWithText ("1.2.0\r\n" + juce::String (nowSeconds() - 86400) + "\r\n"));
    // The checker comes back with its thread already started and belongs to the caller. It is
    // declared after the server and so is destroyed before it.
    auto checker = update::startUpdateCheckIfDue();
    ASSERT_NE (checker, nullptr);
    EXPECT_EQ (checker->getThreadName(), "QUIRN update check");
    EXPECT_TRUE (checker->waitForThreadToExit (10000));
    // Counts both calls, so it also proves that the first one sent nothing.
    EXPECT_EQ (server.requests(), 1);
    // The finished check has renewed the time, so another start on the same day would not ask
    // again.
    EXPECT_FALSE (update::isCheckDue (update::readStateLines (file)[1].getLargeIntValue(), nowSeconds()));

    ::setenv ("MORVEL_UPDATE_URL", saved.toRawUTF8(), 1);
}
