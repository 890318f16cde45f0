#pragma once

#include <cstddef>

// The embedded resources (images, typefaces, frame archives, audio clips), reached by index
// or by name through one table.
namespace morvel::resources
{
struct Resource
{
    const char* name = nullptr; // file name as embedded, e.g. "dust.wav"
    const void* data = nullptr;
    size_t size = 0;

    bool isEmpty() const noexcept { return data == nullptr || size == 0; }
};

// Indices into the table.
enum Index : int
{
    dustSample = 0, // the vinyl engine's crackle loop
};

int count() noexcept;
// The resource at index, or an empty one when out of range.
Resource get (int index) noexcept;
// The resource with this file name, or an empty one.
Resource find (const char* name) noexcept;
} // namespace morvel::resources
