#pragma once

#include "tests/support/FileSizeLimit.h"
#include "tests/support/JucePrinters.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <fstream>
#include <memory>

namespace morvel::test
{
// A fresh folder tree per test: the preset root, the shared factory folder, the XDG data
// home (where the trash lives) and HOME all point into it through the environment.
class StorageFixture : public testing::Test
{
protected:
    void SetUp() override
    {
        root = uniqueTempFolder ("quirn-storage-");
        ASSERT_TRUE (root.createDirectory());
        presetRoot = root.getChildFile ("presets");
        sharedFolder = root.getChildFile ("shared");
        dataHome = root.getChildFile ("xdg");
        env.push_back (std::make_unique<ScopedEnv> ("MORVEL_PRESET_DIR", presetRoot.getFullPathName().toRawUTF8()));
        env.push_back (std::make_unique<ScopedEnv> ("MORVEL_FACTORY_SHARED_DIR", sharedFolder.getFullPathName().toRawUTF8()));
        env.push_back (std::make_unique<ScopedEnv> ("XDG_DATA_HOME", dataHome.getFullPathName().toRawUTF8()));
        env.push_back (std::make_unique<ScopedEnv> ("HOME", root.getChildFile ("home").getFullPathName().toRawUTF8()));
    }

    void TearDown() override
    {
        env.clear();
        root.deleteRecursively (false);
    }

    static void writeBytes (const juce::File& file, const std::string& bytes)
    {
        ASSERT_TRUE (file.getParentDirectory().createDirectory());
        std::ofstream out (file.getFullPathName().toStdString(), std::ios::binary | std::ios::trunc);
        out.write (bytes.data(), (std::streamsize) bytes.size());
        ASSERT_TRUE (out.good());
    }

    // UTF-8 text as given (no line-end conversion).
    static void writeText (const juce::File& file, const juce::String& text)
    {
        writeBytes (file, text.toStdString());
    }

    // A preset document with the given root attributes and PARAMS attributes (XML text).
    static juce::String presetXml (const juce::String& rootAttributes, const juce::String& paramsAttributes = "mix=\"0.5\"")
    {
        return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<MORVEL_PRESET " + rootAttributes + ">\n  <PARAMS "
               + paramsAttributes + "/>\n</MORVEL_PRESET>\n";
    }

    static void writePreset (const juce::File& file, const juce::String& name,
                             const juce::String& extraAttributes = "boostV=\"1\" mixV=\"1\" echoV=\"1\"")
    {
        writeText (file, presetXml ("name=\"" + name + "\" " + extraAttributes));
    }

    juce::File root, presetRoot, sharedFolder, dataHome;
    std::vector<std::unique_ptr<ScopedEnv>> env;
};

// Every file below folder (links not followed) as "relative path: content", long contents
// shortened to their start and length.
inline juce::StringArray describeTree (const juce::File& folder)
{
    juce::StringArray lines;
    for (const auto& file : folder.findChildFiles (juce::File::findFiles, true, "*", juce::File::FollowSymlinks::no))
    {
        auto content = file.loadFileAsString();
        if (content.length() > 60)
            content = content.substring (0, 20) + "... (" + juce::String (content.length()) + ")";
        lines.add (file.getRelativePathFrom (folder) + ": " + content);
    }
    lines.sort (false);
    return lines;
}
} // namespace morvel::test
