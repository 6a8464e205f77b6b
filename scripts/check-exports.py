#!/usr/bin/env python3
"""Checks an installed tree's delivered libraries: each exports exactly its named interface, and the
two side libraries do not need libduvezed. Usage: check-exports.py <nm> <readelf> <library dir>"""
import fnmatch
import os
import subprocess
import sys

# Library: (allowed patterns, names that must be there).
EXPORTS = {
    "libduvezed.so": (["JNI_OnLoad", "Java_com_vedezadodu_conference_*", "Wq_CreateH264Encoder",
                       "Wq_DestroyH264Encoder", "Wq_CreateH264Decoder", "Wq_DestroyH264Decoder",
                       "yuv420_2_rgb8888", "h264_parse_sps"],
                      ["JNI_OnLoad", "Wq_CreateH264Encoder", "Wq_DestroyH264Encoder", "Wq_CreateH264Decoder",
                       "Wq_DestroyH264Decoder", "yuv420_2_rgb8888", "Java_com_vedezadodu_conference_*"]),
    "libQvSpeexDecoder.so": (["CreateSpeexDecoder", "DestroySpeexDecoder"],
                             ["CreateSpeexDecoder", "DestroySpeexDecoder"]),
    "libQvVoeJni.so": (["JNI_OnLoad", "g_jVM", "Java_com_example_voetest_QVVoe_*"],
                       ["JNI_OnLoad", "g_jVM", "Java_com_example_voetest_QVVoe_*"]),
}
APART = ["libQvSpeexDecoder.so", "libQvVoeJni.so"]


def defined_symbols(nm, path):
    out = subprocess.run([nm, "-D", "--defined-only", path], check=True, capture_output=True, text=True).stdout
    return {line.split()[-1].split("@")[0] for line in out.splitlines() if line.strip()}


def needed(readelf, path):
    out = subprocess.run([readelf, "-d", path], check=True, capture_output=True, text=True).stdout
    return [line.split("[")[1].rstrip("]") for line in out.splitlines() if "(NEEDED)" in line]


def main():
    nm, readelf, libdir = sys.argv[1:4]
    faults = []
    for name, (allowed, required) in EXPORTS.items():
        path = os.path.join(libdir, name)
        if not os.path.exists(path):
            faults.append(name + " is not installed")
            continue
        symbols = defined_symbols(nm, path)
        extra = sorted(s for s in symbols if not any(fnmatch.fnmatchcase(s, p) for p in allowed))
        missing = [p for p in required if not any(fnmatch.fnmatchcase(s, p) for s in symbols)]
        if extra:
            faults.append("%s exports %d more: %s" % (name, len(extra), " ".join(extra[:10])))
        if missing:
            faults.append("%s lacks %s" % (name, " ".join(missing)))
        if name in APART and any(n.startswith("libduvezed") for n in needed(readelf, path)):
            faults.append(name + " needs libduvezed")
        print("%s: %d exports" % (name, len(symbols)))
    for fault in faults:
        print("FAULT: " + fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
