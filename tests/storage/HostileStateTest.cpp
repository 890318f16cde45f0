/*
 * Loads damaged or extreme saved states into a fresh processor and checks what survives. The
 * fixture captures a loop in one rig, keeps its saved state as a tree, and each test edits a copy
 * or builds its own text before loading it into the target under an address space limit. A history
 * that cannot be used leaves the loop out but still restores the parameters, odd attributes beside
 * a sound history are tolerated, and XML with extreme nesting or entity definitions must leave the
 * target unchanged.
 */
#include "tests/storage/HistoryTestSignals.h"
#include "tests/storage/StateTestRig.h"

#include <gtest/gtest.h>

#include <climits>
#include <fstream>
#include <string>
#include <sys/resource.h>

using namespace morvel::test;
namespace ids = morvel::ids;

#if defined(__SANITIZE_ADDRESS__)
// No single allocation of this binary may exceed 768 MB: one that tries aborts the test.
extern "C" const char* __asan_default_options() { return "max_allocation_size_mb=768:allocator_may_return_null=0"; }
#endif

namespace
{
// Limits the address space to what the process has now plus headroom while it lives, so
// an allocation without bound fails the test instead of succeeding (not under ASan, whose
// shadow memory needs the address space; there the allocation cap above holds).
class MemoryLimit
{
public:
    // The limit is set relative to current use because RLIMIT_AS counts everything already mapped:
    // a process at 200 MB gets 968 MB with the headroom used here.
    explicit MemoryLimit (size_t headroomBytes)
    {
#if ! defined(__SANITIZE_ADDRESS__)
        ::getrlimit (RLIMIT_AS, &saved);
        rlimit limited = saved;
        limited.rlim_cur = (rlim_t) (virtualSize() + headroomBytes);
        // A soft limit above the hard one would make setrlimit fail and leave no limit in place.
        if (saved.rlim_max != RLIM_INFINITY && limited.rlim_cur > saved.rlim_max)
            limited.rlim_cur = saved.rlim_max;
        // The destructor restores the saved limit only if this call succeeded.
        active = ::setrlimit (RLIMIT_AS, &limited) == 0;
#else
        juce::ignoreUnused (headroomBytes);
#endif
    }

    ~MemoryLimit()
    {
        if (active)
            ::setrlimit (RLIMIT_AS, &saved);
    }

private:
    // Reads the line "VmSize: <n> kB" from Linux's procfs. The 7 characters of the label are cut
    // off, and stoull skips the blanks and stops before the unit. Without such a line the result
    // is 0, and the limit becomes the headroom alone.
    static size_t virtualSize()
    {
        std::ifstream status ("/proc/self/status");
        std::string line;
        while (std::getline (status, line))
            if (line.rfind ("VmSize:", 0) == 0)
                return (size_t) std::stoull (line.substr (7)) * 1024;
        return 0;
    }

    rlimit saved {};
    bool active = false;
};

// Equal to the 768 MB allocation cap set for ASan above, so both builds stop at a similar size.
constexpr size_t headroom = 768u * 1024u * 1024u;

class HostileState : public testing::Test
{
protected:
    // The mix of 0.3 serves as a marker by which a test can tell that parameters were restored
    // along with, or without, the loop. A failed assertion here keeps the test body from running.
    void SetUp() override
    {
        source = std::make_unique<CoreRig>();
        source->set (ids::grainMix, 0.3f);
        captureLoop (*source);
        ASSERT_TRUE (source->p.loopEngine.frozen);
        good = blobTree (saveState (source->p));
        ASSERT_TRUE (good.getChildWithName ("FREEZE_BUFFER").isValid());
        target = std::make_unique<CoreRig>();
    }

    // The copy is deep, so good stays intact for the next case. A ValueTree is a handle to shared
    // data, so what edit does to fb shows in the returned tree.
    juce::ValueTree edited (const std::function<void (juce::ValueTree& fb)>& edit) const
    {
        auto tree = good.createCopy();
        auto fb = tree.getChildWithName ("FREEZE_BUFFER");
        edit (fb);
        return tree;
    }

    void load (const juce::MemoryBlock& blob)
    {
        // Covers the load alone; building the blob and running the rig afterwards are not limited.
        const MemoryLimit limit (headroom);
        loadState (target->p, blob);
    }

    std::unique_ptr<CoreRig> source, target;
    juce::ValueTree good;
};

// Holds the same bytes as the stored text, but in the standard alphabet and without the leading
// byte count, so a refusal is due to the text form and not the audio.
juce::String rfc4648 (const juce::String& juceText)
{
    juce::MemoryBlock bytes;
    bytes.fromBase64Encoding (juceText);
    return juce::Base64::toBase64 (bytes.getData(), bytes.getSize());
}

// The dry history's FLAC stream with its header claiming totalSamples frames.
juce::String claimingFrames (const juce::String& juceText, juce::uint64 totalSamples)
{
    juce::MemoryBlock bytes;
    bytes.fromBase64Encoding (juceText);
    // Keep the rate (bits 80..99 of STREAMINFO), rewrite the count.
    const auto* b = static_cast<const juce::uint8*> (bytes.getData()) + 8;
    // The rate's 20 bits are two full bytes and the upper half of a third. For 48000, or 0xBB80,
    // the bytes 0x0B and 0xB8 give 0xB000 | 0xB80, and the lower half of the third byte belongs to
    // other fields.
    const auto rate = (juce::uint32) ((b[10] << 12) | (b[11] << 4) | (b[12] >> 4));
    patchStreamInfo (bytes, totalSamples, rate);
    return bytes.toBase64Encoding();
}
} // namespace

TEST_F (HostileState, BrokenHistoriesLeaveTheLoopOutAndRestoreTheRest)
{
    const auto dryText = good.getChildWithName ("FREEZE_BUFFER")["histDryB64"].toString();
    struct Case { const char* what; std::function<void (juce::ValueTree&)> edit; };
    const Case cases[] = {
        { "negative count", [] (auto& fb) { fb.setProperty ("histDryB64", "-5.A", nullptr); } },
        { "negative count, long payload", [] (auto& fb) { fb.setProperty ("histDryB64", "-5.AAAAAAAAAAAA", nullptr); } },
        { "2 GB count", [] (auto& fb) { fb.setProperty ("histWetB64", "2000000000.", nullptr); } },
        { "2 GB count with payload", [] (auto& fb) { fb.setProperty ("histWetB64", "2000000000.AAAA", nullptr); } },
        { "RFC 4648 text", [&] (auto& fb) { fb.setProperty ("histDryB64", rfc4648 (dryText), nullptr); } },
        { "a FLAC claiming 2^31 frames", [&] (auto& fb) { fb.setProperty ("histDryB64", claimingFrames (dryText, 1ull << 31), nullptr); } },
        { "a FLAC claiming 2^36 - 1 frames", [&] (auto& fb) { fb.setProperty ("histDryB64", claimingFrames (dryText, (1ull << 36) - 1), nullptr); } },
        { "raw floats with loop length INT_MAX", [] (auto& fb) { fb.setProperty ("format", "f32", nullptr); fb.setProperty ("loopLen", INT_MAX, nullptr); } },
        { "raw floats shorter than the loop", [] (auto& fb) { fb.setProperty ("format", "f32", nullptr); fb.setProperty ("histDryB64", "8.........+", nullptr); } },
        { "empty texts", [] (auto& fb) { fb.setProperty ("histDryB64", "", nullptr); fb.setProperty ("histWetB64", "", nullptr); } },
        { "no texts at all", [] (auto& fb) { fb.removeProperty ("histDryB64", nullptr); fb.removeProperty ("histWetB64", nullptr); } },
        { "not frozen", [] (auto& fb) { fb.setProperty ("frozen", 0, nullptr); } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // A new rig for each case keeps one load from affecting the next.
        target = std::make_unique<CoreRig>();
        // LOOP is off in the target here and in the stored state below, so a value of 1 after
        // loading would mean that the broken history had switched it on.
        setPlain (target->p, ids::freezeEnabled, 0.0f);
        auto tree = edited (c.edit);
        paramChild (tree, ids::freezeEnabled).setProperty ("value", 0.0, nullptr);
        load (frameTree (tree));
        EXPECT_FALSE (target->p.loopEngine.frozen);
        EXPECT_FALSE (target->p.loopEngine.restorePending);
        EXPECT_EQ (getPlain (target->p, ids::freezeEnabled), 0.0f) << "LOOP stays as stored";
        EXPECT_NEAR (getPlain (target->p, ids::grainMix), 0.3f, 1e-6f) << "the rest is restored";
        // Half a second at 48 kHz gives a restore that finishes during processing the chance to
        // show up.
        target->run (24000, silence());
        EXPECT_FALSE (target->p.loopEngine.frozen);
    }
}

TEST_F (HostileState, SoundHistoriesWithOddAttributesStillRestore)
{
    // The expected loop length when loopLen exceeds the history; the other cases keep the captured
    // 96000 samples.
    const int content = (int) good.getChildWithName ("FREEZE_BUFFER")["contentLen"];
    struct Case { const char* what; std::function<void (juce::ValueTree&)> edit; int loopLength; };
    const Case cases[] = {
        // The stream's own rate stands in for one that is not a number.
        { "rate nan", [] (auto& fb) { fb.setProperty ("sampleRate", "nan", nullptr); }, 96000 },
        { "rate -inf", [] (auto& fb) { fb.setProperty ("sampleRate", "-inf", nullptr); }, 96000 },
        // A loop longer than the history: the history is the loop.
        { "loop length INT_MAX", [] (auto& fb) { fb.setProperty ("loopLen", INT_MAX, nullptr); }, content },
        { "window far back", [] (auto& fb) { fb.setProperty ("windowBack", INT_MAX, nullptr); }, 96000 },
        { "negative ring positions", [] (auto& fb) { fb.setProperty ("freezeStart", INT_MIN, nullptr); fb.setProperty ("writePos", -7, nullptr); }, 96000 },
        { "loop beats nan", [] (auto& fb) { fb.setProperty ("loopBeats", "nan", nullptr); }, 96000 },
        { "a huge gain is not applied", [] (auto& fb) { fb.setProperty ("dryGain", 1e300, nullptr); }, 96000 },
        { "region out of range", [] (auto& fb) { fb.setProperty ("region", 1000, nullptr); fb.setProperty ("fineBeats", "inf", nullptr); }, 96000 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        target = std::make_unique<CoreRig>();
        load (frameTree (edited (c.edit)));
        ASSERT_TRUE (target->p.loopEngine.frozen);
        EXPECT_EQ (target->p.loopEngine.loopLength.load(), c.loopLength);
        EXPECT_EQ (getPlain (target->p, ids::freezeEnabled), 1.0f);
        // The stored region of 1000 must have been brought into range; the other cases pass this
        // check as well.
        EXPECT_LE (target->p.loopRegion.load(), 64);
        // With silence at the input the output comes from the restored loop, so a gain of 1e300,
        // had it been applied, would break the bound of 4 below.
        const auto out = target->run (48000, silence());
        EXPECT_LE (maxAbs (out, 0, out.getNumSamples()), 4.0f);
        EXPECT_TRUE (target->p.loopEngine.frozen);
    }
}

TEST_F (HostileState, DeeplyNestedXmlIsNotParsed)
{
    // The tags are balanced, so the text stays well-formed and depth is the one reason to refuse
    // it. A parser that recurses for each level could run out of stack here.
    juce::String deep;
    for (int i = 0; i < 100000; ++i)
        deep << "<a>";
    for (int i = 0; i < 100000; ++i)
        deep << "</a>";
    // Built from the frozen source, whose mix and loop differ from the target's, so accepting the
    // text would change the target's saved state.
    auto text = blobText (saveState (source->p));
    text = text.replace ("</PARAMETERS>", deep + "</PARAMETERS>");

    const auto before = saveState (target->p);
    load (frame (text));
    EXPECT_EQ (saveState (target->p), before);
    EXPECT_FALSE (target->p.loopEngine.frozen);
    EXPECT_EQ (lowestFadeGain (*target), 1.0f);
}

TEST_F (HostileState, EntityExpansionIsNotParsed)
{
    juce::String laughs = "<!DOCTYPE PARAMETERS [<!ENTITY a \"aaaaaaaaaa\">";
    // Defines b to j, each as ten references to the entity before it. As a is 10 characters, b
    // expands to 100 and j to 10^10, from a text of under a thousand characters.
    for (int i = 1; i < 10; ++i)
        laughs << "<!ENTITY " << juce::String::charToString ((juce::juce_wchar) ('a' + i)) << " \""
               << juce::String::repeatedString ("&" + juce::String::charToString ((juce::juce_wchar) ('a' + i - 1)) + ";", 10)
               << "\">";
    laughs << "]>";
    const auto text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>" + laughs
                      + "<PARAMETERS loopShape=\"&j;\" stateVersion=\"5\"></PARAMETERS>";
    // Comparing whole saved states catches a partial load too, such as one changed attribute.
    const auto before = saveState (target->p);
    load (frame (text));
    EXPECT_EQ (saveState (target->p), before);
}
