#pragma once

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_core/juce_core.h>

#include <memory>
#include <vector>

// Shared by the factory bank's render test and its contact sheet: where the bank and the
// renders are, and how long a render lasts.
namespace morvel::test
{
inline constexpr double renderRate = 48000.0;
inline constexpr double inputSeconds = 20.0;
inline constexpr double tailSeconds = 30.0;

inline juce::File factoryBankFolder()
{
    return juce::File (QUIRN_SOURCE_DIR).getChildFile ("resources/factory-presets");
}

inline juce::File factoryRenderFolder()
{
    return juce::File (QUIRN_BINARY_DIR).getChildFile ("factory-renders");
}

// The keys of the bank (file names without extension), in file-name order.
inline std::vector<juce::String> factoryPresetKeys()
{
    juce::StringArray keys;
    for (const auto& file : factoryBankFolder().findChildFiles (juce::File::findFiles, false, "*.quirnpreset"))
        keys.add (file.getFileNameWithoutExtension());
    keys.sort (false);
    return { keys.begin(), keys.end() };
}

// A key as a file name and test name: letters and digits, everything else "_".
inline juce::String renderName (const juce::String& key)
{
    juce::String name;
    for (const auto c : key)
        name += juce::CharacterFunctions::isLetterOrDigit (c) ? juce::String::charToString (c) : juce::String ("_");
    return name;
}

inline juce::File factoryRenderFile (const juce::String& key)
{
    return factoryRenderFolder().getChildFile (renderName (key) + ".flac");
}

// Writes stereo audio at renderRate as 16-bit FLAC, replacing the file.
inline bool writeRenderFlac (const juce::AudioBuffer<float>& audio, const juce::File& file)
{
    file.getParentDirectory().createDirectory();
    file.deleteFile();
    auto stream = file.createOutputStream();
    if (stream == nullptr)
        return false;
    juce::FlacAudioFormat flac;
    std::unique_ptr<juce::AudioFormatWriter> writer (flac.createWriterFor (stream.get(), renderRate, 2, 16, {}, 0));
    if (writer == nullptr)
        return false;
    stream.release(); // the writer owns it now
    return writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
}
} // namespace morvel::test
