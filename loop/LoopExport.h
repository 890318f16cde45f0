#pragma once

#include <juce_core/juce_core.h>

// Where exported loops go and what they are called.
namespace morvel
{
// The user's music folder / "Wexmoor" / "QUIRN Exports"; empty when the system reports no
// music folder.
juce::File defaultExportFolder();

// The folder exports are written to: MORVEL_EXPORT_DIR when set to an absolute path, else
// defaultExportFolder.
juce::File exportFolder();

// "QUIRN Loop <local time %Y-%m-%d %H-%M-%S>.wav", with " 2", " 3" ... before ".wav" when
// taken, created empty (and exclusively, so two exports never share a name) in the export
// folder, or in the temporary folder when the export folder cannot be created or written.
// An invalid File when neither works.
juce::File makeExportFile();
} // namespace morvel
