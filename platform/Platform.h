#pragma once

#include <juce_core/juce_core.h>

// The operating-system services the product needs, one function per need.
// Linux implementation: XDG base directories, the freedesktop trash, xdg-open.
namespace morvel::platform
{
// Per-user application data (the roaming folder): $XDG_DATA_HOME when it is an
// absolute path, else ~/.local/share. The folder may not exist yet.
juce::File userApplicationDataFolder();

// Shared application data: the first existing folder along $XDG_DATA_DIRS
// (default /usr/local/share:/usr/share); empty File when none exists.
juce::File commonApplicationDataFolder();

// Every existing folder along $XDG_DATA_DIRS, in order (same default).
juce::Array<juce::File> commonApplicationDataFolders();

// The user's music folder (XDG user dirs), and the temporary folder.
juce::File userMusicFolder();
juce::File temporaryFolder();

// The value of an environment variable; empty when unset.
juce::String getEnvironmentVariable (const char* name);

// Opens an existing folder, or an https URL, in the desktop's handler.
// Anything else is refused. Returns true when the handler was started.
bool openInDesktop (const juce::String& folderOrUrl);

// Moves a file or folder to the user's freedesktop trash
// ($XDG_DATA_HOME/Trash/files and Trash/info/*.trashinfo). Returns false and
// leaves the file where it was on failure.
bool moveToTrash (const juce::File& file);

// The trash folder moveToTrash uses.
juce::File trashFolder();
} // namespace morvel::platform
