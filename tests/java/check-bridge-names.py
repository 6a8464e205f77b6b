#!/usr/bin/env python3
"""Checks the names the bridge and the Java harness share.

natives: the Java_ exports of libduvezed are exactly the natives built so far (built-natives.txt),
  and each is declared by a harness class under that name.
callbacks: every (method, signature) the bridge looks up on a Java object (the callback manager's
  getters, each sink's callbacks) is a method of that class as `javap -s` shows it.
"""
import pathlib
import re
import subprocess
import sys

HERE = pathlib.Path(__file__).resolve().parent
BRIDGE = HERE.parent.parent / "android" / "jni"
# Which callback class each sink's source file reports to.
SINK_CLASSES = {
    "JniConfClientSink": "com.vedezadodu.conference.confctrl.callback.ConfCallback",
    "JniConfManagerSink": "com.vedezadodu.conference.confmanage.callback.ConfManageCallback",
    "JniASSink": "com.vedezadodu.conference.shareDt.callback.ShareDtCallback",
    "JniDSSink": "com.vedezadodu.conference.shareDoc.callback.DSCallback",
    "JniChatSink": "com.vedezadodu.conference.chat.callback.ChatCallback",
    "JniFTSink": "com.vedezadodu.conference.file.callback.FileCallback",
    "JniVideoSink": "com.vedezadodu.conference.video.callback.VideoCallback",
    "JniAudioSink": "com.vedezadodu.conference.audio.callback.AudioCallback",
    "JniIMClientSink": "com.vedezadodu.conference.im.callback.ImCallback",
    "JniConfController": "com.vedezadodu.conference.callback.CallbackManager",
}
NATIVE_CLASSES = [
    "com.vedezadodu.conference.confctrl.jni.ConfCtrlJni",
    "com.vedezadodu.conference.confmanage.jni.ConfManageJni",
    "com.vedezadodu.conference.rtmpPublisher.jni.RtmpPublisherJni",
    "com.vedezadodu.conference.shareDt.jni.ShareDtJni",
    "com.vedezadodu.conference.shareDoc.jni.DSCtrlJni",
    "com.vedezadodu.conference.chat.jni.ChatJni",
    "com.vedezadodu.conference.file.jni.FileJni",
    "com.vedezadodu.conference.video.jni.VideoJni",
    "com.vedezadodu.conference.audio.jni.AudioJni",
]


def javap(javap_tool, jar, cls):
    """(name, descriptor, is_native) of each method of the class."""
    out = subprocess.run([javap_tool, "-s", "-p", "-cp", jar, cls], check=True, capture_output=True,
                         text=True).stdout.splitlines()
    methods = []
    for line, next_line in zip(out, out[1:]):
        match = re.search(r"(\w+)\(.*\);$", line.strip())
        descriptor = re.match(r"\s*descriptor: (\S+)", next_line)
        if match and descriptor:
            methods.append((match.group(1), descriptor.group(1), " native " in f" {line} "))
    return methods


def mangle(cls, method):
    def part(text):
        return text.replace("_", "_1")
    return "Java_" + "_".join(part(p) for p in cls.split(".")) + "_" + part(method)


def check_natives(library, javap_tool, jar, failures):
    exported = set()
    for line in subprocess.run(["nm", "-D", "--defined-only", library], check=True, capture_output=True,
                               text=True).stdout.splitlines():
        fields = line.split()
        if len(fields) == 3 and fields[1] == "T" and fields[2].startswith("Java_"):
            exported.add(fields[2])
    declared = {mangle(cls, name) for cls in NATIVE_CLASSES for name, _, native in javap(javap_tool, jar, cls)
                if native}
    built = {line.strip() for line in (HERE / "built-natives.txt").read_text().splitlines()
             if line.strip() and not line.startswith("#")}
    if len(declared) != 149:
        failures.append(f"the harness declares {len(declared)} natives, not 149")
    for name in sorted(exported - built):
        failures.append(f"exported but not listed as built: {name}")
    for name in sorted(built - exported):
        failures.append(f"listed as built but not exported: {name}")
    for name in sorted(built - declared):
        failures.append(f"no harness class declares: {name}")


def check_callbacks(javap_tool, jar, failures):
    # A method name followed by a JNI method descriptor, as every lookup passes them.
    lookup = re.compile(r'"(\w+)",\s*"(\([^"]*\)[^"]+)"')
    for source in sorted(BRIDGE.glob("*.cpp")):
        cls = SINK_CLASSES.get(source.stem)
        pairs = [(m.group(1), m.group(2)) for m in lookup.finditer(source.read_text())]
        if not pairs:
            continue
        if cls is None:
            failures.append(f"{source.name} looks up Java methods but names no callback class")
            continue
        methods = {(name, descriptor) for name, descriptor, _ in javap(javap_tool, jar, cls)}
        for pair in pairs:
            if pair not in methods:
                failures.append(f"{source.name}: {cls} has no {pair[0]}{pair[1]}")


def main():
    library, javap_tool, jar = sys.argv[1:4]
    failures = []
    check_natives(library, javap_tool, jar, failures)
    check_callbacks(javap_tool, jar, failures)
    for failure in failures:
        print("FAIL", failure)
    print("checked natives and callbacks:", "failed" if failures else "ok")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
