#!/usr/bin/env python3
"""Writes the first audio packet of a 16 kHz wideband Speex stream made by speexenc from a tone."""
import math
import os
import struct
import subprocess
import sys
import tempfile


def wav(rate, seconds):
    samples = b"".join(struct.pack("<h", int(8000 * math.sin(2 * math.pi * 440 * i / rate)))
                       for i in range(rate * seconds))
    return (b"RIFF" + struct.pack("<I", 36 + len(samples)) + b"WAVEfmt " +
            struct.pack("<IHHIIHH", 16, 1, 1, rate, rate * 2, 2, 16) + b"data" +
            struct.pack("<I", len(samples)) + samples)


def ogg_packets(data):
    packets, current, at = [], b"", 0
    while at + 27 <= len(data) and data[at:at + 4] == b"OggS":
        count = data[at + 26]
        table = data[at + 27:at + 27 + count]
        at += 27 + count
        for size in table:
            current += data[at:at + size]
            at += size
            if size < 255:
                packets.append(current)
                current = b""
    return packets


def main():
    with tempfile.TemporaryDirectory() as work:
        source, stream = os.path.join(work, "tone.wav"), os.path.join(work, "tone.spx")
        with open(source, "wb") as out:
            out.write(wav(16000, 1))
        subprocess.run(["speexenc", "-w", source, stream], check=True, stderr=subprocess.DEVNULL)
        with open(stream, "rb") as spx:
            packets = ogg_packets(spx.read())
    # Header, comment, then audio.
    with open(sys.argv[1], "wb") as out:
        out.write(packets[2])


if __name__ == "__main__":
    main()
