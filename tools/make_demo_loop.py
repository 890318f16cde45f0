#!/usr/bin/env python3
"""Writes resources/demo-loop.flac, the loop the guided tour plays: eight bars at 120 BPM of
bass, a plucked arpeggio, a soft pad and soft drums, a chord change every bar.

Mono, 24 kHz, 16 bit, exactly 384,000 samples. Every note is rendered circularly (what rings
past the end of bar 8 is folded onto the start), so the loop wraps without a seam; sample 0
is the first downbeat. The mix is band-limited below 11 kHz and peaks at -3 dBFS.

Python standard library only, seeded: the same samples on every run. Needs the `flac`
program (tools/install-deps.sh) to encode.

    tools/make_demo_loop.py [output.flac]
"""

import math
import os
import random
import subprocess
import sys
import tempfile
import wave

RATE = 24000
BPM = 120
BEAT = RATE * 60 // BPM          # 12,000 samples
BAR = 4 * BEAT
BARS = 8
LENGTH = BARS * BAR              # 384,000 samples
PEAK_DBFS = -3.0
CUTOFF_HZ = 9000.0               # eighth-order low-pass: nothing left above 11 kHz

rng = random.Random(31)
mix = [0.0] * LENGTH

# One chord per bar (A minor, ending on E to lead back round): (root, chord tones as MIDI notes).
CHORDS = [
    (45, [57, 60, 64]),   # Am
    (41, [57, 60, 65]),   # F
    (48, [55, 60, 64]),   # C
    (43, [55, 59, 62]),   # G
    (38, [57, 62, 65]),   # Dm
    (46, [58, 62, 65]),   # Bb
    (41, [57, 60, 65]),   # F
    (40, [56, 59, 64]),   # E
]


def hz(note):
    return 440.0 * 2.0 ** ((note - 69) / 12.0)


def add(start, samples, gain=1.0):
    """Adds samples from start on, wrapping round the end of the loop."""
    for i, value in enumerate(samples):
        mix[(start + i) % LENGTH] += value * gain


def onset(i, ramp=48):
    """A 2 ms raised-cosine onset, so no note starts with a step."""
    return 0.5 - 0.5 * math.cos(math.pi * i / ramp) if i < ramp else 1.0


def pluck(freq, seconds, brightness, decay_seconds):
    """A plucked string (Karplus-Strong with an all-pass for the fractional length)."""
    period = RATE / freq
    length = max(2, int(period - 0.5))
    frac = period - 0.5 - length
    coef = (1.0 - frac) / (1.0 + frac)
    smooth = 0.0
    line = []
    for _ in range(length):
        smooth += (rng.uniform(-1.0, 1.0) - smooth) * brightness
        line.append(smooth)
    mean = sum(line) / length
    line = [v - mean for v in line]
    loss = 10.0 ** (-3.0 / (decay_seconds * freq))
    out = []
    ap_in = ap_out = 0.0
    pos = 0
    total = int(seconds * RATE)
    fade = int(0.03 * RATE)
    for i in range(total):
        current = line[pos]
        averaged = loss * 0.5 * (current + line[(pos + 1) % length])
        ap_out = coef * (averaged - ap_out) + ap_in
        ap_in = averaged
        line[pos] = ap_out
        pos = (pos + 1) % length
        tail = 1.0 if i < total - fade else (total - i) / fade
        out.append(current * onset(i) * tail)
    return out


def bass(bar, root):
    """Root notes with a push into the next bar; two different figures alternate."""
    figures = [
        [(0.0, 0, 1.5), (1.5, 0, 0.5), (2.0, 12, 1.0), (3.0, 7, 0.75), (3.75, 0, 0.25)],
        [(0.0, 0, 1.0), (1.0, 0, 0.5), (2.0, 7, 1.0), (2.5, 12, 0.5), (3.5, 10, 0.5)],
    ]
    for beat, offset, beats in figures[bar % 2]:
        note = pluck(hz(root + offset), beats * 60 / BPM + 0.08, 0.35, 1.2)
        add(bar * BAR + int(beat * BEAT), note, 0.55)


def arpeggio(bar, tones):
    """Sixteenths up and down the chord; every other bar climbs an octave at the end."""
    steps = tones + [t + 12 for t in tones] + [tones[1] + 12, tones[0] + 12]
    up_down = steps + steps[-2:0:-1]
    for sixteenth in range(16):
        if sixteenth in (6, 14) and bar % 3 == 1:
            continue  # a gap, so the bars differ
        note = up_down[(sixteenth + bar) % len(up_down)]
        if bar % 2 == 1 and sixteenth >= 12:
            note += 12
        velocity = 0.32 if sixteenth % 4 == 0 else 0.22
        samples = pluck(hz(note), 0.45, 0.55, 0.9)
        add(bar * BAR + sixteenth * BEAT // 4, samples, velocity)


def pad(bar, tones):
    """A soft sine pad under each bar: slow attack, release into the next bar."""
    length = BAR + BEAT
    attack, release = 0.25 * RATE, 0.5 * RATE
    for note in tones:
        for detune in (-0.06, 0.06):
            freq = hz(note) * 2.0 ** (detune / 12.0)
            step = 2.0 * math.pi * freq / RATE
            phase = rng.uniform(0.0, 2.0 * math.pi)
            samples = []
            for i in range(length):
                env = min(1.0, i / attack) * min(1.0, (length - i) / release)
                samples.append(math.sin(phase + step * i) * env * env)
            add(bar * BAR, samples, 0.045)


def kick(start, gain):
    total = int(0.35 * RATE)
    phase = 0.0
    samples = []
    for i in range(total):
        t = i / RATE
        phase += 2.0 * math.pi * (50.0 + 90.0 * math.exp(-t / 0.03)) / RATE
        samples.append(math.sin(phase) * math.exp(-t / 0.12) * onset(i, 24))
    add(start, samples, gain)


def noise_hit(start, gain, decay, low_hz, high_hz):
    """Band-limited noise: a soft snare or a hat."""
    total = int(decay * 6 * RATE)
    lp_coef = 1.0 - math.exp(-2.0 * math.pi * high_hz / RATE)
    hp_coef = 1.0 - math.exp(-2.0 * math.pi * low_hz / RATE)
    low = high_state = 0.0
    samples = []
    for i in range(total):
        x = rng.uniform(-1.0, 1.0)
        low += (x - low) * lp_coef
        high_state += (low - high_state) * hp_coef
        samples.append((low - high_state) * math.exp(-i / (decay * RATE)) * onset(i, 24))
    add(start, samples, gain)


def drums(bar):
    fill = bar in (3, 7)
    for eighth in range(8):
        at = bar * BAR + eighth * BEAT // 2
        if eighth in (0, 4) or (bar % 2 == 1 and eighth == 5):
            kick(at, 0.5)
        if eighth in (2, 6):
            noise_hit(at, 0.22, 0.06, 700.0, 6000.0)
            add(at, [math.sin(2 * math.pi * 190.0 * i / RATE) * math.exp(-i / (0.04 * RATE)) * onset(i, 24)
                     for i in range(int(0.2 * RATE))], 0.12)
        hat_gain = 0.05 if eighth % 2 == 0 else 0.035
        noise_hit(at, hat_gain, 0.025, 5000.0, 10000.0)
    if fill:
        for sixteenth in (13, 14, 15):
            noise_hit(bar * BAR + sixteenth * BEAT // 4, 0.12 + 0.03 * (sixteenth - 13), 0.05, 700.0, 6000.0)


def lowpass_circular(samples):
    """An eighth-order Butterworth low-pass (four biquads), run twice round the loop so its
    state at the start is the one the end leaves: the filtered loop still wraps seamlessly."""
    out = samples
    for k in range(4):
        q = 1.0 / (2.0 * math.sin(math.pi * (2 * k + 1) / 16.0))
        w = 2.0 * math.pi * CUTOFF_HZ / RATE
        alpha = math.sin(w) / (2.0 * q)
        cos_w = math.cos(w)
        a0 = 1.0 + alpha
        b0 = b2 = (1.0 - cos_w) / 2.0 / a0
        b1 = (1.0 - cos_w) / a0
        a1 = -2.0 * cos_w / a0
        a2 = (1.0 - alpha) / a0
        x1 = x2 = y1 = y2 = 0.0
        result = [0.0] * LENGTH
        for lap in range(2):
            for i, x in enumerate(out):
                y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2
                x2, x1, y2, y1 = x1, x, y1, y
                if lap == 1:
                    result[i] = y
        out = result
    return out


def main():
    target = sys.argv[1] if len(sys.argv) > 1 else os.path.join(
        os.path.dirname(os.path.abspath(__file__)), "..", "resources", "demo-loop.flac")

    for bar, (root, tones) in enumerate(CHORDS):
        bass(bar, root)
        arpeggio(bar, tones)
        pad(bar, tones)
        drums(bar)

    filtered = lowpass_circular(mix)
    mean = sum(filtered) / LENGTH
    filtered = [v - mean for v in filtered]
    gain = 10.0 ** (PEAK_DBFS / 20.0) / max(abs(v) for v in filtered)
    pcm = bytearray()
    for v in filtered:
        s = max(-32768, min(32767, int(round(v * gain * 32767.0))))
        pcm += s.to_bytes(2, "little", signed=True)

    with tempfile.TemporaryDirectory() as folder:
        wav = os.path.join(folder, "demo-loop.wav")
        with wave.open(wav, "wb") as out:
            out.setnchannels(1)
            out.setsampwidth(2)
            out.setframerate(RATE)
            out.writeframes(bytes(pcm))
        subprocess.run(["flac", "--silent", "--best", "--force", "--no-padding", "-o", target, wav], check=True)
    print("wrote", os.path.normpath(target))


if __name__ == "__main__":
    main()
