#!/usr/bin/env python3
"""Reads what the stage's instruments logged and recorded inside Rack, and judges it.

Each command prints one line saying what it found and exits 0 when that is right, 1 when not:
  measure.py knob-saved PROBE.log VALUE      the knob value Csound saw in its second period
  measure.py knob-dragged PROBE.log PATCH.vcv ID BEFORE
                                             the knob value Csound saw last is the one Rack saved
                                             for module ID, lower than BEFORE
  measure.py loop PROBE.log                  how late the Probe's own ramp came back to it
  measure.py rate RECORDER.log RATE          the rate Csound last started at
  measure.py pitch REC.wav CHANNEL RATE HZ   the frequency of one channel, taking the samples at
                                             RATE (Rack's rate, whatever Csound believed)
  measure.py silent REC.wav CHANNEL          every sample of one channel is 0
  measure.py level REC.wav CHANNEL BARE.wav FROM TO
                                             the RMS of one channel from FROM to TO seconds is 5 V
                                             x that of bare Csound's render, within 1 dB
  measure.py same A.raw B.raw                two files of raw 32-bit floats hold the same sound,
                                             at least 0.5 s of it
"""
import json
import math
import struct
import sys


def fail(message):
    print(message)
    sys.exit(1)


def probe_lines(path):
    """(cycle, ksmps, knob, first sample that came back) per control period."""
    try:
        with open(path, encoding="utf-8") as f:
            rows = [line.split() for line in f]
    except OSError as e:
        fail(f"{path}: {e.strerror}: Csound did not log")
    lines = [(int(r[0]), int(r[1]), float(r[2]), float(r[3])) for r in rows if len(r) == 4]
    if not lines:
        fail(f"{path}: nothing logged")
    return lines


def knob_saved(path, expected):
    lines = [line for line in probe_lines(path) if line[0] == 2]
    if not lines:
        fail(f"{path}: no second period logged")
    seen = lines[0][2]
    verdict = abs(seen - expected) < 0.002
    print(f"Csound saw the saved knob value {seen:.4f} (patch: {expected})")
    return verdict


def knob_dragged(path, patch_path, module_id, before):
    """Csound's last knob value is the one Rack saved when it quit, and the drag moved it."""
    try:
        with open(patch_path, encoding="utf-8") as f:
            modules = json.load(f)["modules"]
        saved = next(p["value"] for m in modules if m["id"] == module_id
                     for p in m.get("params", []) if p["id"] == 0)
    except (OSError, ValueError, KeyError, StopIteration):
        fail(f"{patch_path}: Rack saved no value for module {module_id}'s knob")
    seen = probe_lines(path)[-1][2]
    print(f"Csound saw {seen:.4f} after the drag; Rack saved {saved:.4f} (before: {before})")
    return abs(seen - saved) < 0.0005 and before - saved > 0.1


def loop(path):
    lines = probe_lines(path)
    ksmps = lines[0][1]
    # Sample n left as (n mod 1000) / 100 V; skip the periods before the loop was full.
    lags = set()
    for cycle, _, _, back in lines:
        first_sample = (cycle - 1) * ksmps
        if first_sample >= 2000:
            lags.add((first_sample - round(back * 100)) % 1000)
    if not lags:
        fail(f"{path}: too short a run to follow the loop")
    # Rack copies an output to the cable's input after every module's process: one sample more.
    expected = ksmps + 1
    print(f"the CV came back {sorted(lags)} samples late over {len(lines)} periods "
          f"(ksmps {ksmps} + 1 for Rack's cable)")
    return lags == {expected}


def rate(path, expected):
    try:
        with open(path, encoding="utf-8") as f:
            rates = [float(line.split()[1]) for line in f if line.startswith("sr ")]
    except OSError as e:
        fail(f"{path}: {e.strerror}: Csound did not log")
    if not rates:
        fail(f"{path}: no rate logged")
    print(f"Csound ran at sr = {rates[-1]:g} (Rack: {expected:g})")
    return rates[-1] == expected


def read_wav(path):
    """The 16-bit PCM (or 32-bit float) samples of a WAV file as (channels, frames). The data runs
    to the end of the file, so a file whose header Csound never finished still reads."""
    try:
        with open(path, "rb") as f:
            data = f.read()
    except OSError as e:
        fail(f"{path}: {e.strerror}: nothing was recorded")
    if data[:4] != b"RIFF" or data[8:12] != b"WAVE":
        fail(f"{path}: not a WAV file")
    position, channels, samples, floats = 12, 0, None, False
    while position + 8 <= len(data):
        name, size = data[position:position + 4], struct.unpack("<I", data[position + 4:position + 8])[0]
        body = position + 8
        if name == b"fmt ":
            encoding, channels = struct.unpack("<HH", data[body:body + 4])
            bits = struct.unpack("<H", data[body + 14:body + 16])[0]
            if encoding == 0xFFFE and size >= 26:
                encoding = struct.unpack("<H", data[body + 24:body + 26])[0]
            floats = (encoding, bits) == (3, 32)
            if (encoding, bits) not in ((1, 16), (3, 32)):
                fail(f"{path}: neither 16-bit PCM nor 32-bit float")
        elif name == b"data":
            if floats:
                count = min(size, len(data) - body) // 4
                samples = struct.unpack(f"<{count}f", data[body:body + 4 * count])
            else:
                count = (len(data) - body) // 2
                samples = [x / 32768.0 for x in struct.unpack(f"<{count}h", data[body:body + 2 * count])]
            break
        position = body + size + (size & 1)
    if samples is None or channels == 0:
        fail(f"{path}: no sound data")
    frames = len(samples) // channels
    return [[samples[i * channels + c] for i in range(frames)] for c in range(channels)]


def pitch(path, channel, rack_rate, expected):
    signal = read_wav(path)[channel][int(rack_rate * 0.5):]
    if len(signal) < rack_rate:
        fail(f"{path}: only {len(signal) / rack_rate:.2f} s recorded after the first 0.5 s")
    level = math.sqrt(sum(x * x for x in signal) / len(signal)) * 10
    mean = sum(signal) / len(signal)
    crossings = []
    for i in range(1, len(signal)):
        a, b = signal[i - 1] - mean, signal[i] - mean
        if a < 0 <= b:
            crossings.append(i - 1 + a / (a - b))
    if len(crossings) < 10:
        fail(f"no tone: {len(crossings)} rising zero crossings, RMS {level:.3f} V")
    frequency = (len(crossings) - 1) / (crossings[-1] - crossings[0]) * rack_rate
    print(f"{frequency:.2f} Hz at RMS {level:.2f} V over {len(signal) / rack_rate:.1f} s "
          f"(asked for {expected:.2f} Hz)")
    return level > 0.5 and abs(frequency / expected - 1) < 0.005


def silent(path, channel):
    signal = read_wav(path)[channel]
    loudest = max((abs(x) for x in signal), default=0.0) * 10
    print(f"{len(signal)} samples recorded, the largest {loudest:.4f} V")
    return len(signal) > 0 and loudest == 0.0


def level(path, channel, bare_path, start, end):
    """The recorder's samples are volts / 10; bare Csound's are fractions of full scale, which is
    5 V on the player's ports."""
    rate = 44100
    recorded = read_wav(path)[channel][int(start * rate):int(end * rate)]
    bare = read_wav(bare_path)[channel][int(start * rate):int(end * rate)]
    if len(recorded) < (end - start) * rate or len(bare) < (end - start) * rate:
        fail(f"only {len(recorded) / rate:.2f} s recorded and {len(bare) / rate:.2f} s rendered "
             f"from {start:g} s, of {end - start:g} s")
    played = math.sqrt(sum(x * x for x in recorded) / len(recorded)) * 10
    expected = math.sqrt(sum(x * x for x in bare) / len(bare)) * 5
    if played == 0 or expected == 0:
        fail(f"RMS {played:.4f} V recorded, 5 V x {expected / 5:.4f} expected")
    difference = 20 * math.log10(played / expected)
    print(f"channel {channel + 1}: RMS {played:.3f} V from {start:g} to {end:g} s, 5 V x bare "
          f"Csound's {expected / 5:.4f} = {expected:.3f} V ({difference:+.2f} dB)")
    return abs(difference) <= 1


def same(path_a, path_b):
    signals = []
    for path in (path_a, path_b):
        try:
            with open(path, "rb") as f:
                data = f.read()
        except OSError as e:
            fail(f"{path}: {e.strerror}: nothing was written")
        signals.append(struct.unpack(f"<{len(data) // 4}f", data[:len(data) // 4 * 4]))
    a, b = signals
    largest = max((abs(x - y) for x, y in zip(a, b)), default=math.inf)
    loudest = max((abs(x) for x in a), default=0.0)
    print(f"{len(a)} and {len(b)} samples, peak {loudest:.3f}, largest difference {largest:.3g}")
    return len(a) == len(b) and len(a) >= 22050 and loudest > 0.01 and largest <= 1e-6


def main(argv):
    commands = {
        "knob-saved": (knob_saved, [str, float]),
        "knob-dragged": (knob_dragged, [str, str, int, float]),
        "loop": (loop, [str]),
        "rate": (rate, [str, float]),
        "pitch": (pitch, [str, int, float, float]),
        "silent": (silent, [str, int]),
        "level": (level, [str, int, str, float, float]),
        "same": (same, [str, str]),
    }
    if len(argv) < 2 or argv[1] not in commands or len(argv) - 2 != len(commands[argv[1]][1]):
        print(__doc__, file=sys.stderr)
        return 2
    function, types = commands[argv[1]]
    return 0 if function(*(t(a) for t, a in zip(types, argv[2:]))) else 1


if __name__ == "__main__":
    sys.exit(main(sys.argv))
