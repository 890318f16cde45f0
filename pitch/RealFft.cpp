/*
 * Runs single-precision real FFTs through FFTW, with one forward and inverse plan pair per size
 * kept in a process-wide map. Constructing a RealFft looks up or creates the pair and copies its
 * two handles, so instances own no plan and free none. Transforms then apply those handles to the
 * caller's arrays, which makeFloats and makeBins supply zero-filled.
 */
#include "pitch/RealFft.h"

#include <fftw3.h>

#include <map>
#include <mutex>
#include <utility>

namespace morvel::pitch
{
namespace
{
struct Plans
{
    fftwf_plan forward = nullptr, inverse = nullptr;
};

// The library's planner is not thread-safe; its execute functions are. Plans live until
// the program ends.
struct Registry
{
    std::mutex lock;
    std::map<int, Plans> plans;

    ~Registry()
    {
        for (auto& entry : plans)
        {
            fftwf_destroy_plan (entry.second.forward);
            fftwf_destroy_plan (entry.second.inverse);
        }
    }
};

Plans plansFor (int n)
{
    static Registry registry;
    const std::lock_guard<std::mutex> guard (registry.lock);
    // A size not seen before gets a pair of null handles here, which the next test takes as the
    // sign to plan.
    auto& p = registry.plans[n];
    if (p.forward == nullptr)
    {
        // These arrays only show the planner the layout and alignment, and are freed once planning
        // ends. Execution must pass separate input and output arrays, aligned alike. For n = 4096,
        // bins holds 2049 values.
        auto time = makeFloats ((size_t) n);
        auto bins = makeBins ((size_t) n / 2 + 1);
        auto* complexBins = reinterpret_cast<fftwf_complex*> (bins.get());
        p.forward = fftwf_plan_dft_r2c_1d (n, time.get(), complexBins, FFTW_ESTIMATE);
        p.inverse = fftwf_plan_dft_c2r_1d (n, complexBins, time.get(), FFTW_ESTIMATE);
    }
    return p;
}
} // namespace

void AlignedDeleter::operator() (void* p) const noexcept { fftwf_free (p); }

AlignedArray<float> makeFloats (size_t count)
{
    auto* p = static_cast<float*> (fftwf_malloc (sizeof (float) * count));
    std::fill (p, p + count, 0.0f);
    return AlignedArray<float> (p);
}

AlignedArray<std::complex<float>> makeBins (size_t count)
{
    auto* p = static_cast<std::complex<float>*> (fftwf_malloc (sizeof (std::complex<float>) * count));
    std::fill (p, p + count, std::complex<float> {});
    return AlignedArray<std::complex<float>> (p);
}

RealFft::RealFft (int size) : n (size)
{
    const auto p = plansFor (size);
    forwardPlan = p.forward;
    inversePlan = p.inverse;
}

void RealFft::transform (float* input, std::complex<float>* output) const noexcept
{
    fftwf_execute_dft_r2c (static_cast<fftwf_plan> (forwardPlan), input, reinterpret_cast<fftwf_complex*> (output));
}

void RealFft::inverse (std::complex<float>* input, float* output) const noexcept
{
    fftwf_execute_dft_c2r (static_cast<fftwf_plan> (inversePlan), reinterpret_cast<fftwf_complex*> (input), output);
}
} // namespace morvel::pitch
