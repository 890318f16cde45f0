#pragma once

#include <complex>
#include <cstddef>
#include <memory>

namespace morvel::pitch
{
// Buffers aligned for the FFT library's vector code; every buffer handed to RealFft
// must come from here.
struct AlignedDeleter
{
    void operator() (void* p) const noexcept;
};

template <typename T>
using AlignedArray = std::unique_ptr<T[], AlignedDeleter>;

AlignedArray<float> makeFloats (size_t count);
AlignedArray<std::complex<float>> makeBins (size_t count);

// Forward and inverse real FFT of one power-of-two size, unnormalised (inverse of
// forward is size times the input). Plans are shared by every instance of a size and
// made on first use, under a lock: construct off the audio thread. transform() and
// inverse() are real-time safe and may run on several threads at once.
class RealFft
{
public:
    explicit RealFft (int size);

    int size() const noexcept { return n; }

    // size real samples in, size / 2 + 1 bins out.
    void transform (float* input, std::complex<float>* output) const noexcept;

    // size / 2 + 1 bins in (overwritten), size real samples out.
    void inverse (std::complex<float>* input, float* output) const noexcept;

private:
    int n = 0;
    void* forwardPlan = nullptr;
    void* inversePlan = nullptr;
};
} // namespace morvel::pitch
