#pragma once

#include <juce_core/juce_core.h>

#include <functional>

// File-system primitives of the storage code: atomic replacement through a temporary
// file, exclusive creation, bounded reads, CR LF text, link-safe folder copies.
namespace morvel
{
// Writes the bytes to a hidden temporary file beside target, then renames it over
// target, so readers see the old or the new content, never a mix. False on any failure
// (target unchanged, temporary file removed). Durable writes are flushed to disk first.
bool replaceFileContents (const juce::File& target, const void* data, size_t numBytes, bool durable = true);

// The same, except that once the new bytes are safely on disk the file at target (when there
// is one) is handed to retire, which moves it away (to the trash, say) before the new file
// takes its name. False, with target untouched, when the write or retire fails.
bool replaceFileRetiringOld (const juce::File& target, const void* data, size_t numBytes,
                             const std::function<bool (const juce::File&)>& retire);

// UTF-8 text without byte-order mark, every line feed written as CR LF; written as above.
bool replaceWithCrLfText (const juce::File& target, const juce::String& text);

enum class ExclusiveCreate { created, alreadyExists, failed };

// Creates an empty file only if nothing exists at that path (O_EXCL), so two processes
// can never claim the same name.
ExclusiveCreate createFileExclusively (const juce::File& file);

// Reads a regular file of at most maxBytes. A device, a FIFO, a folder, a larger file or,
// unless followLinks, a symbolic link gives false; nothing beyond maxBytes + 1 is read.
bool readBoundedFile (const juce::File& file, size_t maxBytes, juce::MemoryBlock& contents,
                      bool followLinks = false);

// The file's text (UTF-8, BOM skipped) as above; false also for invalid UTF-8.
bool readBoundedText (const juce::File& file, size_t maxBytes, juce::String& text, bool followLinks = false);

// CR LF and lone CR become LF.
juce::String normaliseLineEnds (const juce::String& text);

// Splits at line feeds and removes trailing carriage returns from every line.
juce::StringArray splitLinesKeepingEmpty (const juce::String& text);

// A random 64-bit number as lower-case hexadecimal without leading zeros.
juce::String randomHexSuffix();

// True when the path is a symbolic link (not followed).
bool isSymbolicLinkPath (const juce::File& file);

// Copies one file's bytes (a link is followed) to target through a temporary file, checking
// every read and write; false leaves no partial target behind.
bool copyFileSafely (const juce::File& source, const juce::File& target, bool durable = false);

// True when anything (a dangling link included) exists at the path.
bool pathExists (const juce::File& file);

// Copies a folder tree; symbolic links are recreated as links, never followed, so a link
// loop cannot recurse without end. False on the first failure.
bool copyFolderTree (const juce::File& source, const juce::File& target);

// Deletes the folders directly inside parent whose names start with prefix and that were
// last modified more than maxAgeMs ago (or whose time cannot be read). Links are not followed.
void removeStaleFolders (const juce::File& parent, const juce::String& prefix, juce::int64 maxAgeMs);
} // namespace morvel
