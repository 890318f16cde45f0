#pragma once

#include <functional>
#include <memory>

// The pitch engine behind PitchShifter (our spectral backend, or Rubber Band as the
// reference) and the loop's offline pitch renders, reached through a small interface
// so the shifter's own rules can be tested on a backend with a known delay.
namespace morvel::pitch
{
// How an instance is used; each fixes the pitch range the instance serves (semitones
// outside it are clamped). The Rubber Band backend also picks its window by profile and
// serves the first two in whole steps; the spectral one follows any value in every profile.
enum class Profile
{
    standard,   // global pitch stage: -12..+12
    split,      // echo pitch stage: the echo's intervals, -12..+24
    lowLatency  // loop's live pitch: -30..+30
};

// Maps the shifter's prepare flags to a profile.
Profile profileFor (bool lowLatency, bool splitComputation) noexcept;

// A real-time two-channel pitch shifter with a constant delay: every call takes
// n samples and gives n samples, the output lagging the input by latency() samples
// at every pitch of the profile's range.
class Backend
{
public:
    virtual ~Backend() = default;

    // Allocates and warms everything for this profile; not real-time safe.
    // maxBlock is the largest numSamples process() will see (larger calls are split).
    virtual void configure (Profile profile, double sampleRate, int maxBlock) = 0;

    // Clears all audio state: the next output is silence until new input has passed through.
    virtual void reset() noexcept = 0;

    // Pitch of what is processed next, in semitones.
    virtual void setTransposeSemitones (float semitones) noexcept = 0;

    // Two input and two output channels of numSamples each; input and output may not alias.
    virtual void process (const float* const* input, float* const* output, int numSamples) noexcept = 0;

    // Resets and takes the numSamples frames of preRoll as the input just before the next
    // process() call, so the next output continues the pre-roll as though it had been
    // processed. numSamples is at most latency(); earlier history is silence.
    virtual void prime (const float* const* preRoll, int numSamples) noexcept = 0;

    // Input-to-output delay in samples, fixed by configure().
    virtual int latency() const noexcept = 0;
};

// The Rubber Band backend (R3 engine, real-time mode, channels together, formants
// shifted with the pitch).
std::unique_ptr<Backend> makeRubberBandBackend();

// Our own phase-vocoder backend: one fixed delay for every pitch, continuous retuning.
std::unique_ptr<Backend> makeSpectralBackend();

// Which backend a PitchShifter built without one gets: the spectral one, unless a
// comparison asks for Rubber Band as the reference. Set before building processors.
enum class Engine
{
    spectral,
    rubberBand
};
void setDefaultEngine (Engine engine) noexcept;
std::unique_ptr<Backend> makeDefaultBackend();

// Pitch-shifts a whole buffer offline: numChannels (1 or 2) channels of numSamples
// in, the same out, time-aligned with the input (no latency to discount).
// shouldAbort, when given, is asked between chunks; returns false when it answered
// true (output is then incomplete). Allocates: never call it on the audio thread
// of a real-time render.
bool renderOffline (const float* const* input, float* const* output, int numChannels, int numSamples,
                    float semitones, double sampleRate, const std::function<bool()>& shouldAbort = {});
} // namespace morvel::pitch
