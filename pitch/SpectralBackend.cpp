#include "pitch/SpectralBackend.h"

#include <algorithm>
#include <atomic>
#include <cmath>

namespace morvel::pitch
{
namespace
{
using Complex = std::complex<float>;

constexpr float twoPi = 6.28318530717958647692f;
constexpr float pi = 3.14159265358979323846f;

// A peak whose power rose by more than this since the last frame is placed by its
// group delay rather than continued from its former phase.
constexpr float onsetRise = 4.0f;
// Peaks more than this far below the loudest are left out.
constexpr float peakFloor = 1.0e-12f;

// 1 / prod (node_m - node_l) over l != m for the interpolation nodes -tapCount/2+1 .. tapCount/2.
struct LagrangeScale
{
    float value[SpectralBackend::tapCount];
    constexpr LagrangeScale() : value {}
    {
        for (int m = 0; m < SpectralBackend::tapCount; ++m)
        {
            double d = 1.0;
            for (int l = 0; l < SpectralBackend::tapCount; ++l)
                if (l != m)
                    d *= (double) (m - l);
            value[m] = (float) (1.0 / d);
        }
    }
    constexpr float operator[] (int m) const { return value[m]; }
};
constexpr LagrangeScale lagrangeScale;

float wrapPhase (float phase) noexcept { return phase - twoPi * std::nearbyint (phase / twoPi); }

// atan2 to within about 1e-5 rad, a small fraction of what the frequency estimates need.
float phaseOf (float y, float x) noexcept
{
    const float ax = std::abs (x), ay = std::abs (y);
    const float big = std::max (ax, ay);
    if (big <= 0.0f)
        return 0.0f;
    const float a = std::min (ax, ay) / big;
    const float a2 = a * a;
    float r = a * (0.99997726f + a2 * (-0.33262347f + a2 * (0.19354346f + a2 * (-0.11643287f + a2 * (0.05265332f + a2 * -0.01172120f)))));
    if (ay > ax)
        r = 0.5f * pi - r;
    if (x < 0.0f)
        r = pi - r;
    return y < 0.0f ? -r : r;
}

// Phase of a times the conjugate of b.
float phaseBetween (Complex a, Complex b) noexcept
{
    return phaseOf (a.imag() * b.real() - a.real() * b.imag(), a.real() * b.real() + a.imag() * b.imag());
}

float norm (Complex z) noexcept { return z.real() * z.real() + z.imag() * z.imag(); }

// Share of a Hann window's spectrum that leaks to `distance` bins from its peak (the
// envelope of its sidelobes), as an amplitude.
float sidelobeEnvelope (float distance) noexcept
{
    const float d = std::max (distance, 1.5f);
    return 1.0f / (pi * d * std::abs (d * d - 1.0f));
}

int nextPowerOfTwo (int x) noexcept
{
    int p = 1;
    while (p < x)
        p <<= 1;
    return p;
}

struct Range
{
    float lowest, highest;
};

Range rangeFor (Profile profile) noexcept
{
    switch (profile)
    {
        case Profile::split: return { -12.0f, 24.0f };
        case Profile::lowLatency: return { -30.0f, 30.0f };
        case Profile::standard: break;
    }
    return { -12.0f, 12.0f };
}
} // namespace

std::unique_ptr<Backend> makeSpectralBackend() { return std::make_unique<SpectralBackend>(); }

namespace
{
std::atomic<Engine> defaultEngine { Engine::spectral };
}

void setDefaultEngine (Engine engine) noexcept { defaultEngine.store (engine); }

std::unique_ptr<Backend> makeDefaultBackend()
{
    return defaultEngine.load() == Engine::rubberBand ? makeRubberBandBackend() : makeSpectralBackend();
}

SpectralBackend::SpectralBackend() = default;
SpectralBackend::~SpectralBackend() = default;

void SpectralBackend::configure (Profile profile, double sampleRate, int)
{
    const auto range = rangeFor (profile);
    lowest = range.lowest;
    highest = range.highest;

    const double rate = sampleRate > 0.0 && std::isfinite (sampleRate) ? sampleRate : 44100.0;
    frame = std::clamp (nextPowerOfTwo ((int) std::ceil (std::min (rate, 384000.0) * 0.075)), 1024, 16384);
    hop = frame / 4;
    bins = frame / 2 + 1;
    latencySamples = frame + hop;
    // Instances of one processor run their frames a quarter of a stage apart, so that their
    // heavier stages seldom fall into the same short block.
    static std::atomic<int> instances { 0 };
    grid = (instances.fetch_add (1) % 4) * (hop / stageCount) / 4;
    const int ringSize = 2 * frame;
    ringMask = ringSize - 1;

    fft = std::make_unique<RealFft> (frame);
    window = makeFloats ((size_t) frame);
    for (int i = 0; i < frame; ++i)
        window[(size_t) i] = 0.5f - 0.5f * std::cos (twoPi * (float) i / (float) frame);
    time = makeFloats ((size_t) frame);
    for (int ch = 0; ch < 2; ++ch)
    {
        spectrum[ch] = makeBins ((size_t) bins);
        previous[ch] = makeBins ((size_t) bins);
        shifted[ch] = makeBins ((size_t) bins);
        frameOut[ch] = makeFloats ((size_t) frame);
        inputRing[ch].assign ((size_t) ringSize, 0.0f);
        outputRing[ch].assign ((size_t) ringSize, 0.0f);
    }
    power.assign ((size_t) bins, 0.0f);
    previousPower.assign ((size_t) bins, 0.0f);
    for (auto* v : { &outputShift, &outputTurn, &previousShift, &previousTurn })
        v->assign ((size_t) bins, 0.0f);
    peaks.assign ((size_t) bins / 2 + 1, Peak {});
    for (int d = 0; d <= sidelobeReach; ++d)
    {
        // Power within 6 dB of the sidelobes half a bin nearer than the peaks are apart.
        const float leak = sidelobeEnvelope ((float) d - 0.5f);
        sidelobeMask[(size_t) d] = 4.0f * leak * leak;
    }
    reset();
}

void SpectralBackend::reset() noexcept
{
    for (int ch = 0; ch < 2; ++ch)
    {
        std::fill (inputRing[ch].begin(), inputRing[ch].end(), 0.0f);
        std::fill (outputRing[ch].begin(), outputRing[ch].end(), 0.0f);
        if (spectrum[ch] != nullptr)
        {
            std::fill (spectrum[ch].get(), spectrum[ch].get() + bins, Complex {});
            std::fill (previous[ch].get(), previous[ch].get() + bins, Complex {});
        }
    }
    std::fill (power.begin(), power.end(), 0.0f);
    std::fill (previousPower.begin(), previousPower.end(), 0.0f);
    for (auto* v : { &outputShift, &outputTurn, &previousShift, &previousTurn })
        std::fill (v->begin(), v->end(), 0.0f);
    peakCount = 0;
    now = 0;
    frameEnd = -1;
    nextStage = stageCount;
}

void SpectralBackend::setTransposeSemitones (float semitones) noexcept
{
    ratio = std::exp2 (std::clamp (semitones, lowest, highest) / 12.0f);
}

void SpectralBackend::startFrame (int64_t end) noexcept
{
    frameEnd = end;
    nextStage = 0;
}

// The frame's work in pieces of similar cost: each FFT, the peak search, the peaks' turns
// in slices of peaks and the synthesis in quarters of the output bins.
void SpectralBackend::runStage (int stage) noexcept
{
    const auto slice = [this] (int part, int parts) { return peakCount * part / parts; };
    switch (stage)
    {
        case 0: transformFrame (0); break;
        case 1: transformFrame (1); break;
        case 2: findPeaks(); break;
        case 3: placePeaks(); break;
        case 4:
        case 5:
        case 6:
        case 7: turnPeaks (slice (stage - 4, 4), slice (stage - 3, 4)); break;
        case 8:
        case 9:
        case 10:
        case 11: synthesise (quarters[(size_t) stage - 8], quarters[(size_t) stage - 7]); break;
        case 12: inverseFrame (0); break;
        default: inverseFrame (1); break;
    }
}

void SpectralBackend::transformFrame (int channel) noexcept
{
    // Centred on the frame's middle, so a steady peak's phase is flat across its bins.
    const int half = frame / 2;
    std::swap (spectrum[channel], previous[channel]);
    const float* ring = inputRing[channel].data();
    const int64_t first = frameEnd - frame;
    float* t = time.get();
    for (int i = 0; i < frame; ++i)
        t[(i + half) & (frame - 1)] = ring[(first + i) & ringMask] * window[(size_t) i];
    fft->transform (t, spectrum[channel].get());
}

void SpectralBackend::findPeaks() noexcept
{
    std::swap (power, previousPower);
    std::swap (outputShift, previousShift);
    std::swap (outputTurn, previousTurn);
    const Complex* left = spectrum[0].get();
    const Complex* right = spectrum[1].get();
    const int top = bins - 1;

    float loudest = 0.0f;
    for (int k = 0; k < bins; ++k)
    {
        power[(size_t) k] = norm (left[k]) + norm (right[k]);
        loudest = std::max (loudest, power[(size_t) k]);
    }
    const float floorPower = std::max (loudest * peakFloor, 1.0e-30f);

    peakCount = 0;
    const float* p = power.data();
    for (int k = 1; k < top; ++k)
        if (p[k] > floorPower && p[k] > p[k - 1] && p[k] >= p[k + 1] && (k < 2 || p[k] > p[k - 2])
            && (k + 2 > top || p[k] >= p[k + 2]))
            peaks[(size_t) peakCount++].bin = k;

    // A peak no louder than a stronger neighbour's sidelobes is part of that neighbour: it
    // moves with it, so the neighbour's window shape survives the shift.
    int kept = 0;
    for (int i = 0; i < peakCount; ++i)
    {
        const int k = peaks[(size_t) i].bin;
        bool sidelobe = false;
        for (int dir : { -1, 1 })
            for (int j = i + dir; ! sidelobe && j >= 0 && j < peakCount; j += dir)
            {
                const int other = peaks[(size_t) j].bin;
                const int distance = std::abs (other - k);
                if (distance > sidelobeReach)
                    break;
                sidelobe = p[other] > p[k] && p[k] < sidelobeMask[(size_t) distance] * p[other];
            }
        if (! sidelobe)
            peaks[(size_t) kept++].bin = k;
    }
    peakCount = kept;
}

void SpectralBackend::placePeaks() noexcept
{
    const Complex* left = spectrum[0].get();
    const Complex* right = spectrum[1].get();
    const int top = bins - 1;
    const float* p = power.data();

    // One ratio for the whole frame, whenever the pitch changes meanwhile.
    frameRatio = ratio;

    // Each peak takes the bins down to the quietest one between it and its neighbours.
    for (int i = 0; i < peakCount; ++i)
    {
        auto& peak = peaks[(size_t) i];
        peak.low = i == 0 ? 0 : peaks[(size_t) i - 1].high + 1;
        if (i + 1 == peakCount)
            peak.high = top;
        else
        {
            int quietest = peak.bin;
            for (int k = peak.bin + 1; k < peaks[(size_t) i + 1].bin; ++k)
                if (p[k] < p[quietest])
                    quietest = k;
            peak.high = quietest;
        }
    }

    const float advancePerBin = twoPi * (float) hop / (float) frame;
    const auto louder = [left, right] (int k) noexcept { return norm (left[k]) >= norm (right[k]) ? 0 : 1; };

    // True frequency in bins from the phase advance since the last frame; a peak that was
    // not there then has no advance to go by and is taken at its bin.
    for (int i = 0; i < peakCount; ++i)
    {
        auto& peak = peaks[(size_t) i];
        const int k = peak.bin;
        const float rose = std::max ({ previousPower[(size_t) k - 1], previousPower[(size_t) k], previousPower[(size_t) k + 1] });
        peak.onset = p[k] > onsetRise * rose;
        const int ch = louder (k);
        const float advance = phaseBetween (spectrum[ch][k], previous[ch][k]);
        peak.frequency = (float) k + (peak.onset ? 0.0f : wrapPhase (advance - advancePerBin * (float) k) / advancePerBin);
        peak.shift = (frameRatio - 1.0f) * peak.frequency;
    }

    // Moved apart, neighbouring pieces meet halfway across the gap or overlap between them.
    // A tonal piece leaves its part of a gap empty; a flat one (noise, a click) fills it
    // from its own surroundings, so its spectrum has no holes.
    constexpr float tonalProminence = 10.0f;
    for (int i = 0; i < peakCount; ++i)
    {
        auto& peak = peaks[(size_t) i];
        const float below = i == 0 ? (float) peak.low - 0.5f + peak.shift
                                   : (float) peak.low - 0.5f + 0.5f * (peak.shift + peaks[(size_t) i - 1].shift);
        const float above = i + 1 == peakCount ? (float) peak.high + 0.5f + peak.shift
                                               : (float) peak.high + 0.5f + 0.5f * (peak.shift + peaks[(size_t) i + 1].shift);
        peak.first = (int) std::ceil (below);
        peak.last = (int) std::ceil (above) - 1;
        const bool tonal = p[peak.bin] > tonalProminence * std::max (p[peak.low], p[peak.high]);
        if (tonal)
        {
            peak.first = std::max (peak.first, (int) std::ceil ((float) peak.low - 0.5f + peak.shift));
            peak.last = std::min (peak.last, (int) std::ceil ((float) peak.high + 0.5f + peak.shift) - 1);
        }
    }

    // The synthesis runs in four parts of about as many output bins each.
    quarters = { 0, peakCount, peakCount, peakCount, peakCount };
    for (int i = peakCount - 1; i >= 0; --i)
        for (int q = 1; q < 4; ++q)
            if (peaks[(size_t) i].first >= q * bins / 4)
                quarters[(size_t) q] = i;
    for (int q = 1; q < 4; ++q)
        quarters[(size_t) q] = std::max (quarters[(size_t) q], quarters[(size_t) q - 1]);
    filled = 0;
}

void SpectralBackend::turnPeaks (int from, int to) noexcept
{
    const Complex* left = spectrum[0].get();
    const Complex* right = spectrum[1].get();
    const int top = bins - 1;
    const float advancePerBin = twoPi * (float) hop / (float) frame;
    const auto slopeAt = [] (const Complex* x, int k) noexcept {
        return 0.5f * (phaseBetween (x[k + 1], x[k]) + phaseBetween (x[k], x[k - 1]));
    };
    const auto louder = [left, right] (int k) noexcept { return norm (left[k]) >= norm (right[k]) ? 0 : 1; };

    for (int i = from; i < to; ++i)
    {
        auto& peak = peaks[(size_t) i];
        const int k = peak.bin;
        const int ch = louder (k);
        const Complex* x = spectrum[ch].get();
        const Complex* before = previous[ch].get();

        // Phase slope across the peak in radians per bin: minus its group delay.
        const float slope = slopeAt (x, k);

        // The output went on at the peak's new place with the shift and turn of the piece that
        // was there last frame; the turn that continues it also makes up for the difference in
        // shift across the source's phase slope (nothing for a steady tone, all for a click).
        const auto there = (size_t) std::clamp ((int) std::lround ((float) k + peak.shift), 0, top);
        const float shiftChange = peak.shift - previousShift[there];
        const bool onset = peak.onset || std::abs (shiftChange) > 2.0f;
        const float phaseTurn = wrapPhase (onset ? peak.shift * slope
                                                 : previousTurn[there] + slopeAt (before, k) * shiftChange
                                                       + (frameRatio - 1.0f) * advancePerBin * peak.frequency);

        // Output bins this piece reaches remember its shift and turn for the next frame.
        const int until = i + 1 == peakCount ? top : std::clamp (peaks[(size_t) i + 1].first - 1, filled - 1, top);
        for (; filled <= until; ++filled)
        {
            outputShift[(size_t) filled] = peak.shift;
            outputTurn[(size_t) filled] = phaseTurn;
        }

        // Lagrange weights at the source position j - shift, its phase slope taken out
        // before interpolating and put back after, then the turn.
        const float whole = std::floor (peak.shift);
        const float t = 1.0f - (peak.shift - whole);
        Complex turnAt = std::polar (1.0f, phaseTurn - slope * ((float) (1 - tapCount / 2) - t));
        const Complex step = std::polar (1.0f, -slope);
        float distances[tapCount];
        float all = 1.0f;
        for (int m = 0; m < tapCount; ++m)
        {
            distances[m] = t - (float) (m - tapCount / 2 + 1);
            all *= distances[m];
        }
        for (int m = 0; m < tapCount; ++m)
        {
            // At a node the weights are exact ones and zeros.
            const float weight = std::abs (distances[m]) < 1.0e-6f ? 1.0f
                                 : all == 0.0f                      ? 0.0f
                                                                     : all / distances[m] * lagrangeScale[m];
            peak.taps[m] = weight * turnAt;
            turnAt *= step;
        }
    }
    if (to == peakCount)
        for (; filled <= top; ++filled)
        {
            outputShift[(size_t) filled] = 0.0f;
            outputTurn[(size_t) filled] = 0.0f;
        }
}

void SpectralBackend::synthesise (int from, int to) noexcept
{
    const int top = bins - 1;
    if (from == 0)
        for (auto& out : shifted)
            std::fill (out.get(), out.get() + bins, Complex {});

    // Bins past either end mirror back as conjugates, as a real signal's spectrum does.
    const auto read = [top] (const Complex* x, int k) noexcept -> Complex {
        if (k >= 0 && k <= top)
            return x[k];
        if (k < 0 && -k <= top)
            return std::conj (x[-k]);
        if (k > top && 2 * top - k >= 0)
            return std::conj (x[2 * top - k]);
        return {};
    };

    for (int i = from; i < to; ++i)
    {
        const auto& peak = peaks[(size_t) i];
        const int whole = (int) std::floor (peak.shift);
        if (peak.first > top + 3 || peak.last < -3)
            continue;
        const Complex* w = peak.taps;
        for (int j = std::max (peak.first, -3); j <= std::min (peak.last, top + 3); ++j)
        {
            const int first = j - whole - tapCount / 2;
            const bool inside = first >= 0 && first + tapCount - 1 <= top;
            for (int ch = 0; ch < 2; ++ch)
            {
                const Complex* x = spectrum[ch].get();
                float re = 0.0f, im = 0.0f;
                for (int m = 0; m < tapCount; ++m)
                {
                    const Complex a = w[m], b = inside ? x[first + m] : read (x, first + m);
                    re += a.real() * b.real() - a.imag() * b.imag();
                    im += a.real() * b.imag() + a.imag() * b.real();
                }
                Complex* out = shifted[ch].get();
                if (j >= 0 && j <= top)
                    out[j] += Complex { re, im };
                else if (j < 0)
                    out[-j] += Complex { re, -im };
                else
                    out[2 * top - j] += Complex { re, -im };
            }
        }
    }
}

void SpectralBackend::inverseFrame (int channel) noexcept
{
    // Hann analysis and synthesis windows overlap-add to 1.5 at a quarter-frame hop.
    const float scale = 1.0f / (1.5f * (float) frame);
    const int half = frame / 2;
    fft->inverse (shifted[channel].get(), time.get());
    const float* t = time.get();
    float* out = frameOut[channel].get();
    for (int i = 0; i < frame; ++i)
        out[i] = t[(i + half) & (frame - 1)] * window[(size_t) i] * scale;
}

void SpectralBackend::addFrame() noexcept
{
    const int64_t first = frameEnd - frame;
    for (int ch = 0; ch < 2; ++ch)
    {
        float* ring = outputRing[ch].data();
        const float* f = frameOut[ch].get();
        for (int i = 0; i < frame; ++i)
            ring[(first + i) & ringMask] += f[i];
    }
}

void SpectralBackend::runWholeFrame (int64_t end) noexcept
{
    startFrame (end);
    for (int s = 0; s < stageCount; ++s)
        runStage (s);
    addFrame();
    nextStage = stageCount;
}

void SpectralBackend::process (const float* const* input, float* const* output, int numSamples) noexcept
{
    if (fft == nullptr)
    {
        for (int ch = 0; ch < 2; ++ch)
            std::fill (output[ch], output[ch] + numSamples, 0.0f);
        return;
    }

    // A frame ending at a hop boundary is worked on in stages over the following hop and
    // added at its end, just before its first sample is due.
    const auto stageTime = [this] (int stage) { return frameEnd + (int64_t) (stage * hop / stageCount); };
    int done = 0;
    while (done < numSamples)
    {
        if (nextStage < stageCount && now >= stageTime (nextStage))
        {
            runStage (nextStage++);
            continue;
        }
        if ((now - grid) % hop == 0 && frameEnd != now)
        {
            if (frameEnd >= 0)
            {
                while (nextStage < stageCount)
                    runStage (nextStage++);
                addFrame();
            }
            startFrame (now);
            continue;
        }

        const int64_t sinceGrid = now - grid;
        int64_t next = grid + (sinceGrid >= 0 ? sinceGrid / hop + 1 : 0) * hop;
        if (nextStage < stageCount)
            next = std::min (next, stageTime (nextStage));
        const int count = (int) std::min<int64_t> (numSamples - done, next - now);
        const int64_t readFrom = now - latencySamples;
        for (int ch = 0; ch < 2; ++ch)
        {
            float* in = inputRing[ch].data();
            float* out = outputRing[ch].data();
            const float* src = input[ch] + done;
            float* dest = output[ch] + done;
            for (int j = 0; j < count; ++j)
            {
                in[(now + j) & ringMask] = src[j];
                const auto r = (size_t) ((readFrom + j) & ringMask);
                dest[j] = out[r];
                out[r] = 0.0f;
            }
        }
        now += count;
        done += count;
    }
}

void SpectralBackend::prime (const float* const* preRoll, int numSamples) noexcept
{
    reset();
    if (fft == nullptr)
        return;
    // The pre-roll ends on a frame boundary.
    now = grid;
    const int count = std::clamp (numSamples, 0, latencySamples);
    const int skip = numSamples - count;
    for (int ch = 0; ch < 2; ++ch)
        for (int k = 0; k < count; ++k)
            inputRing[ch][(size_t) ((now - count + k) & ringMask)] = preRoll[ch][skip + k];

    // Frames that hold pre-roll and whose output is due from the next sample on. What they
    // put before the first sample due is never read, so it is cleared.
    const int64_t earliest = now - ((int64_t) (count - 1) / hop) * hop;
    for (int64_t end = earliest; end <= now - hop; end += hop)
        runWholeFrame (end);
    frameEnd = now - hop;
    for (int ch = 0; ch < 2; ++ch)
        for (int64_t c = earliest - frame; c < now - latencySamples; ++c)
            outputRing[ch][(size_t) (c & ringMask)] = 0.0f;
}
} // namespace morvel::pitch
