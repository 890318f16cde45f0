#pragma once

#include <atomic>

namespace morvel
{
// A value written by one thread and read by others without a lock, where a reader
// only needs some recent value (the editor's views, the state save). Every access is
// a relaxed atomic load or store, so it costs what a plain access costs on x86.
template <typename T>
class RelaxedAtomic
{
public:
    constexpr RelaxedAtomic (T initial = T()) noexcept : value (initial) {}

    RelaxedAtomic (const RelaxedAtomic&) = delete;

    RelaxedAtomic& operator= (T newValue) noexcept
    {
        value.store (newValue, std::memory_order_relaxed);
        return *this;
    }

    RelaxedAtomic& operator= (const RelaxedAtomic& other) noexcept { return *this = other.load(); }

    operator T() const noexcept { return load(); }
    T load() const noexcept { return value.load (std::memory_order_relaxed); }

private:
    std::atomic<T> value;
};

// Sample access to a buffer that another thread may read while this one writes it
// (history rings read by a background renderer). Relaxed atomic element accesses keep
// such overlaps defined; readers detect and discard torn content by other means.
inline float loadSharedSample (const float* p) noexcept
{
    float v;
    __atomic_load (p, &v, __ATOMIC_RELAXED);
    return v;
}

inline void storeSharedSample (float* p, float v) noexcept
{
    __atomic_store (p, &v, __ATOMIC_RELAXED);
}
} // namespace morvel
