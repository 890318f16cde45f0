/*
 * Tests the text forms of a stereo history: FLAC or raw float samples, wrapped in JUCE's own
 * Base64 form of a byte count, a dot and the payload. Loud blocks are divided by historyPeakGain
 * before FLAC encoding, and applyGainProperty multiplies the gain back in after decoding, so the
 * two must be used as a pair. The remaining tests feed damaged text and altered stream headers to
 * the decoders, which must refuse them and keep their output within bounds.
 */
#include "storage/HistoryEncoding.h"
#include "tests/storage/HistoryTestSignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace morvel;
using morvel::test::makeHistory;
using morvel::test::sampleAt;

TEST (HistoryEncoding, NoFramesGiveUnityGainAndNoText)
{
    const auto block = makeHistory (100, 0.5f);
    EXPECT_EQ (historyPeakGain (block, 0), 1.0f);
    // The block holds 100 frames, so a claim of 101 would read past its end; it is treated like
    // having no frames.
    EXPECT_EQ (historyPeakGain (block, 101), 1.0f) << "a block shorter than the frames it claims";
    EXPECT_TRUE (encodeHistoryFlac (block, 0, 48000.0, 1.0f).isEmpty());
    EXPECT_TRUE (encodeHistoryFlac (block, 101, 48000.0, 1.0f).isEmpty());

    juce::MemoryBlock out;
    // Arbitrary starting values show that a failed decode leaves the caller's frame count and rate
    // alone.
    int frames = 7;
    double rate = 3.0;
    EXPECT_FALSE (decodeHistoryFlac ({}, out, frames, rate));
    EXPECT_EQ (frames, 7);
    EXPECT_EQ (rate, 3.0);
}

TEST (HistoryEncoding, LoudHistoryIsScaledAndRestoredWithin24Bits)
{
    auto block = makeHistory (4000, 2.5f);
    auto* samples = static_cast<float*> (block.getData());
    // The block is planar, so index 17 lies in the first channel and 4000 + 33 is frame 33 of the
    // second. Neither value may count towards the peak, or the gain would not come out as 2.5.
    samples[17] = std::numeric_limits<float>::quiet_NaN();
    samples[4000 + 33] = std::numeric_limits<float>::infinity();

    const float gain = historyPeakGain (block, 4000);
    EXPECT_FLOAT_EQ (gain, 2.5f);

    const auto text = encodeHistoryFlac (block, 4000, 48000.0, gain);
    ASSERT_TRUE (text.isNotEmpty());

    juce::MemoryBlock decoded;
    int frames = 0;
    double rate = 0.0;
    ASSERT_TRUE (decodeHistoryFlac (text, decoded, frames, rate));
    ASSERT_EQ (frames, 4000);

    // The gain travels beside the text as a tree property, since the FLAC stream holds the scaled
    // samples alone.
    juce::ValueTree tree ("FREEZE_BUFFER");
    tree.setProperty ("dryGain", (double) gain, nullptr);
    applyGainProperty (tree, "dryGain", decoded);

    const auto* back = static_cast<const float*> (decoded.getData());
    // One step of a 24-bit sample is 2^-23, and restoring the gain stretches the rounding error
    // with the signal: 2.5 * 2^-23 is about 3e-7.
    const float tolerance = std::ldexp (1.0f, -23) * gain;
    for (int i = 0; i < 8000; ++i)
    {
        const float expected = std::isfinite (samples[i]) ? samples[i] : 0.0f;
        ASSERT_NEAR (back[i], expected, tolerance) << "sample " << i;
    }
}

TEST (HistoryEncoding, QuietHistoryIsNotScaled)
{
    const auto block = makeHistory (2000, 0.7f);
    // The peak of 0.7 already fits in the range of FLAC samples, so the gain stays at 1 and does
    // not boost quiet material.
    EXPECT_EQ (historyPeakGain (block, 2000), 1.0f);

    juce::MemoryBlock decoded;
    int frames = 0;
    double rate = 0.0;
    ASSERT_TRUE (decodeHistoryFlac (encodeHistoryFlac (block, 2000, 44100.0, 1.0f), decoded, frames, rate));
    const auto* in = static_cast<const float*> (block.getData());
    const auto* out = static_cast<const float*> (decoded.getData());
    float worst = 0.0f;
    for (int i = 0; i < 4000; ++i)
        worst = std::max (worst, std::abs (in[i] - out[i]));
    EXPECT_LE (worst, std::ldexp (1.0f, -23));
    // Frame 10 is 0.7 * sin (0.51), about 0.34, so a silent block cannot pass.
    EXPECT_GT (sampleAt (decoded, 2000, 0, 10), 0.0f);
}

TEST (HistoryEncoding, DecodingReportsTheStreamsOwnRateAndLength)
{
    struct Case { int frames; double rate; };
    // The rates run from the lowest the decoder takes, 8000 Hz, to 655350 Hz; the tests below
    // refuse 7999 Hz when decoding and 705600 Hz when encoding.
    for (const auto c : { Case { 1, 8000.0 }, Case { 999, 44100.0 }, Case { 12345, 96000.0 }, Case { 5000, 655350.0 } })
    {
        SCOPED_TRACE (juce::String (c.frames) + " frames at " + juce::String (c.rate));
        const auto text = encodeHistoryFlac (makeHistory (c.frames, 0.5f), c.frames, c.rate, 1.0f);
        ASSERT_TRUE (text.isNotEmpty());
        juce::MemoryBlock decoded;
        int frames = 0;
        double rate = 0.0;
        ASSERT_TRUE (decodeHistoryFlac (text, decoded, frames, rate));
        EXPECT_EQ (frames, c.frames);
        EXPECT_EQ (rate, c.rate);
        // Two channels of 4-byte floats make 8 bytes a frame, so 999 frames decode to 7992 bytes.
        EXPECT_EQ (decoded.getSize(), (size_t) c.frames * 8);
    }
}

TEST (HistoryEncoding, NoFlacAboveItsHighestRate)
{
    const auto block = makeHistory (1000, 0.5f);
    EXPECT_TRUE (encodeHistoryFlac (block, 1000, 705600.0, 1.0f).isEmpty());
    EXPECT_TRUE (encodeHistoryFlac (block, 1000, 0.0, 1.0f).isEmpty());
    EXPECT_TRUE (encodeHistoryFlac (block, 1000, std::numeric_limits<double>::quiet_NaN(), 1.0f).isEmpty());
}

TEST (HistoryEncoding, FloatFormIsExactAndCleansNonFiniteSamples)
{
    auto block = makeHistory (300, 3.0f);
    // The peak of 3.0 needs no gain in this form, because floats are stored as they are; just the
    // infinity is replaced, by zero.
    static_cast<float*> (block.getData())[5] = -std::numeric_limits<float>::infinity();
    const auto text = encodeHistoryFloat (block, 300);
    juce::MemoryBlock decoded;
    ASSERT_TRUE (decodeBase64Block (text, decoded));
    ASSERT_EQ (decoded.getSize(), (size_t) 300 * 8);
    const auto* in = static_cast<const float*> (block.getData());
    const auto* out = static_cast<const float*> (decoded.getData());
    EXPECT_EQ (out[5], 0.0f);
    // Starts after the replaced sample and runs through both channels, 300 * 2 values.
    for (int i = 6; i < 600; ++i)
        ASSERT_EQ (out[i], in[i]);
    EXPECT_TRUE (encodeHistoryFloat (block, 301).isEmpty());
}

TEST (HistoryEncoding, GainPropertyAppliesOnlyInItsRange)
{
    struct Case { juce::var value; float factor; };
    // A factor of 1 means the property must be ignored. 1000 is still applied and 1000000 is not;
    // values below 1, non-finite values and text that is no usable number leave the samples
    // unchanged.
    const Case cases[] = {
        { 1.0, 1.0f }, { 0.5, 1.0f }, { 1000000.0, 1.0f }, { "inf", 1.0f },
        { std::numeric_limits<double>::quiet_NaN(), 1.0f }, { 1000.0, 1000.0f }, { 2.5, 2.5f }, { {}, 1.0f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.value.toString());
        auto block = makeHistory (10, 0.5f);
        const auto original = block;
        juce::ValueTree tree ("FREEZE_BUFFER");
        // A void value stands for a tree that lacks the property.
        if (! c.value.isVoid())
            tree.setProperty ("wetGain", c.value, nullptr);
        applyGainProperty (tree, "wetGain", block);
        for (int i = 0; i < 20; ++i)
            ASSERT_FLOAT_EQ (static_cast<const float*> (block.getData())[i],
                             static_cast<const float*> (original.getData())[i] * c.factor);
    }
}

TEST (HistoryEncoding, Base64TextIsCheckedBeforeDecoding)
{
    juce::MemoryBlock small;
    // Five bytes are 40 bits, and at 6 bits a character they need 7 characters. The payload cases
    // below, with 6 and 8 characters, miss that length by one on either side.
    small.setSize (5, true);
    const auto good = small.toBase64Encoding(); // "5." and 7 characters
    ASSERT_EQ (good, "5........"); // "." is the zero digit of the alphabet

    struct Case { const char* text; const char* what; };
    // The count must be plain decimal digits, within the cap of 67108864 bytes and matched by the
    // payload length. Checking this before allocating keeps a short text from asking for
    // gigabytes.
    const Case cases[] = {
        { "-5.A", "negative count" },
        { "-5.AAAAAAA", "negative count with payload" },
        { "2000000000.", "huge count, no payload" },
        { "2000000000.AAAA", "huge count, short payload" },
        { "67108865.AAAA", "one byte over the cap" },
        { "99999999999.AAAA", "count past 32 bits" },
        { "0.", "empty" },
        { "5.AAAAAA", "payload one character short" },
        { "5.AAAAAAAA", "payload one character long" },
        { "5.AAA=AAA", "a character outside the alphabet" },
        { "5.AAA AAA", "whitespace" },
        { "+5.AAAAAAA", "signed count" },
        { "5e0.AAAAAAA", "not a decimal count" },
        { ".AAAAAAA", "no count" },
        { "AAAAAAA", "no dot" },
        { "SGVsbG8gd29ybGQ=", "RFC 4648 text" },
        { "", "empty text" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        juce::MemoryBlock out;
        out.setSize (3);
        EXPECT_FALSE (decodeBase64Block (c.text, out));
        EXPECT_EQ (out.getSize(), 3u) << "the output is left as it was";

        int frames = 1;
        double rate = 1.0;
        EXPECT_FALSE (decodeHistoryFlac (c.text, out, frames, rate));
    }

    juce::MemoryBlock out;
    EXPECT_TRUE (decodeBase64Block (good, out));
    EXPECT_EQ (out, small);
}

TEST (HistoryEncoding, HostileFlacStreamsAreRefused)
{
    const auto valid = morvel::test::flacBytes (makeHistory (1000, 0.5f), 1000, 48000.0);
    // The stream marker, the block header and STREAMINFO take 4 + 4 + 34 = 42 bytes, so a longer
    // stream has room for the fields patched below.
    ASSERT_GT (valid.getSize(), 42u);

    struct Case { const char* what; juce::uint64 totalSamples; juce::uint32 rate; bool accepted; };
    // At 48000 Hz the limit of 24 s is 1152000 frames: that claim is accepted and 1152001 is
    // refused. The audio data stays the same, so the header alone decides each case.
    const Case cases[] = {
        { "as written", 1000, 48000, true },
        { "claims 2^31 frames", 1ull << 31, 48000, false },
        { "claims 2^36 - 1 frames", (1ull << 36) - 1, 48000, false },
        { "claims just over 24 s", 24 * 48000 + 1, 48000, false },
        { "claims 24 s: zeros after the real samples", 24 * 48000, 48000, true },
        { "rate 0", 1000, 0, false },
        { "rate 7999 Hz", 1000, 7999, false },
        { "rate 1 MHz", 1000, 1000000, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto bytes = valid;
        morvel::test::patchStreamInfo (bytes, c.totalSamples, c.rate);
        juce::MemoryBlock out;
        int frames = 0;
        double rate = 0.0;
        const bool ok = decodeHistoryFlac (bytes.toBase64Encoding(), out, frames, rate);
        EXPECT_EQ (ok, c.accepted);
        if (ok)
        {
            EXPECT_EQ ((juce::uint64) frames, c.totalSamples);
            // The second channel starts after the claimed frames, not after the 1000 real ones, so
            // the two lookups need different frame counts.
            EXPECT_NEAR (sampleAt (out, frames, 1, 500), sampleAt (makeHistory (1000, 0.5f), 1000, 1, 500), 1e-6f);
        }
    }

    // Sixty bytes keep the whole STREAMINFO block but cut off most of what follows it.
    juce::MemoryBlock junk (valid.getData(), 60);
    juce::MemoryBlock out;
    int frames = 0;
    double rate = 0.0;
    EXPECT_FALSE (decodeHistoryFlac (juce::MemoryBlock ("not a flac stream", 17).toBase64Encoding(), out, frames, rate));
    decodeHistoryFlac (junk.toBase64Encoding(), out, frames, rate); // a cut stream: any result, bounded
    EXPECT_LE (out.getSize(), (size_t) 24 * 48000 * 8);
}

TEST (HistoryEncoding, Base64TextsAreJucesCharacterForCharacter)
{
    juce::Random random (7);
    // Sizes 1 to 7 cover each remainder of a division by 3, since 3 bytes fill 4 characters
    // exactly. 48 bytes fill 64 characters, while 47 and 49 end in a partial group.
    for (const size_t size : { (size_t) 1, (size_t) 2, (size_t) 3, (size_t) 4, (size_t) 5, (size_t) 6, (size_t) 7,
                               (size_t) 47, (size_t) 48, (size_t) 49, (size_t) 100003 })
    {
        SCOPED_TRACE (size);
        juce::MemoryBlock block (size);
        random.fillBitsRandomly (block.getData(), size);
        const auto text = toJuceBase64 (block);
        EXPECT_EQ (text, block.toBase64Encoding());

        juce::MemoryBlock decoded;
        ASSERT_TRUE (decodeBase64Block (text, decoded));
        EXPECT_EQ (decoded, block);

        // A character outside the alphabet anywhere, the last group included, is refused.
        const int length = text.length();
        for (const int at : { text.indexOfChar ('.') + 1, length / 2, length - 2, length - 1 })
        {
            // A position at or before the dot would damage the count rather than the payload.
            if (at <= text.indexOfChar ('.'))
                continue;
            SCOPED_TRACE (at);
            const auto broken = text.substring (0, at) + "=" + text.substring (at + 1);
            juce::MemoryBlock out;
            EXPECT_FALSE (decodeBase64Block (broken, out));
        }
    }
}

TEST (HistoryEncoding, TextIsTheFlacStreamJuceWritesInOneCall)
{
    // Samples that 24 bits hold exactly, over several pieces of the encoder's input: the
    // stream cannot depend on how the frames were handed to the writer.
    const int frames = 50000;
    juce::MemoryBlock block ((size_t) frames * 2 * sizeof (float));
    auto* s = static_cast<float*> (block.getData());
    juce::Random random (3);
    // Gives whole multiples of 2^-23 from -0.25 up to just under 0.25, so converting to 24 bits
    // rounds nothing.
    for (int i = 0; i < 2 * frames; ++i)
        s[i] = (float) (random.nextInt (1 << 22) - (1 << 21)) / 8388608.0f;
    EXPECT_EQ (encodeHistoryFlac (block, frames, 48000.0, 1.0f),
               morvel::test::flacBytes (block, frames, 48000.0).toBase64Encoding());
}
