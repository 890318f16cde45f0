// The saved state's loop texts: written as JUCE writes them.
#include "storage/PluginState.h"
#include "tests/storage/HistoryTestSignals.h"
#include "tests/storage/StateTestRig.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <thread>
#include <vector>

using namespace morvel::test;
namespace ids = morvel::ids;

namespace
{
// A text of JUCE's base64 characters, long enough to be copied in whole.
juce::String base64Text (int bytes, juce::int64 seed)
{
    juce::MemoryBlock block ((size_t) bytes);
    juce::Random (seed).fillBitsRandomly (block.getData(), block.getSize());
    return block.toBase64Encoding();
}

juce::MemoryBlock juceBlob (const juce::XmlElement& xml)
{
    juce::MemoryBlock blob;
    juce::AudioProcessor::copyXmlToBinary (xml, blob);
    return blob;
}

struct BlobCase
{
    const char* name;
    std::function<std::unique_ptr<juce::XmlElement>()> make;
};

std::unique_ptr<juce::XmlElement> stateLike (const std::function<void (juce::XmlElement&)>& lastChild)
{
    auto root = std::make_unique<juce::XmlElement> ("PARAMETERS");
    root->setAttribute ("loopShape", 3);
    root->setAttribute ("presetSelKey", "EXP/Bank <1> & \"two\"");
    for (int i = 0; i < 3; ++i)
    {
        auto* param = root->createNewChildElement ("PARAM");
        param->setAttribute ("id", "p" + juce::String (i));
        param->setAttribute ("value", 0.25 * i);
    }
    lastChild (*root->createNewChildElement ("FREEZE_BUFFER"));
    return root;
}
} // namespace

TEST (StateBlobWriter, WritesTheBytesJuceWrites)
{
    const auto dry = base64Text (40000, 1), wet = base64Text (30001, 2);
    const BlobCase cases[] = {
        { "no long text", [] { return stateLike ([] (juce::XmlElement& fb) { fb.setAttribute ("frozen", 1); }); } },
        { "the loop's two texts between other attributes",
          [&] {
              return stateLike ([&] (juce::XmlElement& fb) {
                  fb.setAttribute ("frozen", 1);
                  fb.setAttribute ("format", "flac24");
                  fb.setAttribute ("histDryB64", dry);
                  fb.setAttribute ("histWetB64", wet);
                  fb.setAttribute ("contentLen", 384960);
              });
          } },
        { "a long text that needs escaping stays with JUCE",
          [&] {
              return stateLike ([&] (juce::XmlElement& fb) {
                  fb.setAttribute ("histDryB64", dry + "<&>\"\n" + juce::String::fromUTF8 ("\xc3\xa9"));
                  fb.setAttribute ("histWetB64", wet);
              });
          } },
        { "every character copied whole",
          [&] {
              return stateLike ([&] (juce::XmlElement& fb) {
                  fb.setAttribute ("dryB64", juce::String::repeatedString ("azAZ09*+,-./", 500));
              });
          } },
        { "the last child holds children with the same attribute names",
          [&] {
              return stateLike ([&] (juce::XmlElement& fb) {
                  fb.setAttribute ("histDryB64", dry);
                  fb.createNewChildElement ("X")->setAttribute ("histDryB64", "");
                  fb.createNewChildElement ("Y")->setAttribute ("histDryB64", wet);
              });
          } },
        { "long texts in an earlier child",
          [&] {
              auto root = stateLike ([&] (juce::XmlElement& fb) { fb.setAttribute ("histWetB64", wet); });
              root->getChildElement (0)->setAttribute ("value", dry);
              return root;
          } },
        { "the loop is the root's only child",
          [&] {
              auto root = std::make_unique<juce::XmlElement> ("PARAMETERS");
              root->setAttribute ("stateVersion", 5);
              root->createNewChildElement ("FREEZE_BUFFER")->setAttribute ("histDryB64", dry);
              return root;
          } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        juce::MemoryBlock blob;
        morvel::state::writeBlob (c.make(), blob);
        EXPECT_EQ (blob, juceBlob (*c.make()));
    }
}

