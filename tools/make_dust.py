#!/usr/bin/env python3
"""Writes resources/dust.wav, the crackle loop of the vinyl engine's DUST mode.

16-bit stereo PCM at 44.1 kHz, 225,792 frames (5.12 s): sparse clicks of 0.1-2 ms (mostly
small, some large, partly different between the channels), a few pops with a low thump,
faint hiss near -50 dBFS, no DC, the largest click at -1 dBFS, and an end that crossfades
into the start so the loop wraps without a seam. Seeded: every run writes the same bytes.

Usage: tools/make_dust.py [output path]
"""

import math
import random
import struct
import sys
import wave
from pathlib import Path

RATE = 44100
FRAMES = 225_792
CROSSFADE = 2205            # 50 ms of the end fade into the start
SEED = 0x5EED_D057
PEAK_DBFS = -1.0
HISS_DBFS = -50.0


def db_to_gain(db):
    return 10.0 ** (db / 20.0)


def hiss(rng, length):
    """Slightly darkened white noise with unit RMS."""
    out = [0.0] * length
    low = 0.0
    for i in range(length):
        white = rng.gauss(0.0, 1.0)
        low += (white - low) * 0.35
        out[i] = 0.6 * white + 0.4 * low
    rms = math.sqrt(sum(v * v for v in out) / length)
    return [v / rms for v in out]


def click_shape(rng, duration):
    """A short transient: decaying noise with a fast attack, zero at both ends."""
    shape = []
    for j in range(duration):
        t = j / duration
        envelope = math.sin(math.pi * min(1.0, t * 6.0) * 0.5) * math.exp(-5.0 * t) * (1.0 - t)
        shape.append(envelope * rng.uniform(-1.0, 1.0))
    peak = max(abs(v) for v in shape) or 1.0
    return [v / peak for v in shape]


def add_event(channel, start, samples, gain):
    n = len(channel)
    for j, v in enumerate(samples):
        channel[(start + j) % n] += v * gain


def main():
    out_path = Path(sys.argv[1]) if len(sys.argv) > 1 else Path(__file__).resolve().parent.parent / "resources" / "dust.wav"
    rng = random.Random(SEED)
    length = FRAMES + CROSSFADE
    clicks = [[0.0] * length, [0.0] * length]

    # Clicks: about 9 per second, amplitudes spread over a log scale, one in ten large.
    for _ in range(int(9 * length / RATE)):
        start = rng.randrange(length)
        duration = max(4, int(RATE * rng.uniform(0.0001, 0.002)))
        large = rng.random() < 0.1
        amplitude = db_to_gain(rng.uniform(-12.0, -1.0) if large else rng.uniform(-42.0, -20.0))
        shape = click_shape(rng, duration)
        which = rng.random()
        if which < 0.45:        # in both channels, a little apart in level and time
            add_event(clicks[0], start, shape, amplitude)
            add_event(clicks[1], start + rng.randrange(3), shape, amplitude * rng.uniform(0.6, 1.0))
        elif which < 0.75:      # left only
            add_event(clicks[0], start, shape, amplitude)
        else:                   # right only
            add_event(clicks[1], start, shape, amplitude)

    # Pops: a sharp edge followed by a decaying low thump (45-80 Hz).
    for _ in range(6):
        start = rng.randrange(length)
        amplitude = db_to_gain(rng.uniform(-16.0, -8.0))
        frequency = rng.uniform(45.0, 80.0)
        decay = rng.uniform(0.02, 0.05)
        span = int(RATE * decay * 5)
        thump = [math.sin(2 * math.pi * frequency * j / RATE) * math.exp(-j / (RATE * decay)) for j in range(span)]
        edge = click_shape(rng, int(RATE * 0.0008))
        for k, ch in enumerate(clicks):
            side = 1.0 if k == 0 else rng.uniform(0.7, 1.0)
            add_event(ch, start, edge, amplitude * 1.5 * side)
            add_event(ch, start, thump, amplitude * side)

    # The largest transient sits at the target peak; the hiss is set independently.
    peak = max(max(abs(v) for v in ch) for ch in clicks)
    click_gain = db_to_gain(PEAK_DBFS) / peak * 0.97   # leave room for the hiss on top
    hiss_gain = db_to_gain(HISS_DBFS)
    mixed = []
    for ch in clicks:
        noise = hiss(rng, length)
        mixed.append([c * click_gain + h * hiss_gain for c, h in zip(ch, noise)])

    # Seamless wrap: the material past the end fades out while the start fades in over it,
    # with equal-power gains since the two overlapping noises are unrelated.
    loop = []
    for ch in mixed:
        body = ch[CROSSFADE:FRAMES]
        tail = []
        for j in range(CROSSFADE):
            w = (j + 0.5) / CROSSFADE
            tail.append(ch[FRAMES + j] * math.cos(w * math.pi / 2) + ch[j] * math.sin(w * math.pi / 2))
        samples = body + tail
        mean = sum(samples) / len(samples)
        loop.append([v - mean for v in samples])

    final_peak = max(max(abs(v) for v in ch) for ch in loop)
    scale = db_to_gain(PEAK_DBFS) / final_peak
    frames = bytearray()
    for left, right in zip(*loop):
        frames += struct.pack("<hh", *(max(-32768, min(32767, round(v * scale * 32767))) for v in (left, right)))

    out_path.parent.mkdir(parents=True, exist_ok=True)
    with wave.open(str(out_path), "wb") as w:
        w.setnchannels(2)
        w.setsampwidth(2)
        w.setframerate(RATE)
        w.writeframes(bytes(frames))


if __name__ == "__main__":
    main()
