#!/usr/bin/env python3
"""Reads ThreadSanitizer reports (the files of TSAN_OPTIONS=log_path=...) and fails on every race
that involves the program's own code.

Qt's libraries are not built with ThreadSanitizer: what they synchronise inside (their event
queues, the D-Bus connection's thread, the raster engine's pool) is invisible to it, and the
allocations, frees and copies they make through the runtime's interceptors show as races between
two threads of Qt. tools/tsan.supp keeps only the races whose top frame lies in a Qt library
(race_top); a race topped by an interceptor that Qt called is judged here, by both of its accesses:

  - the program's code (a frame of ours first, under the runtime's own frames) against anything
    but an allocation made inside a library fails: our write against Qt's memcpy of the same
    buffer, our read against Qt's free, two threads of ours;
  - an allocation made by our code counts as ours (publishing an object without synchronisation
    is a race of ours);
  - both accesses inside libraries (Qt, libdbus, GLib), or ours against memory a library allocated
    on its own thread and handed over through its own queue, are the libraries' own business:
    counted, not failed.

    tools/tsan_reports.py LOG|FOLDER...   exits 1 when a report involves our code, and prints it.
"""
import os
import re
import sys

RUNTIME = re.compile(r"libsanitizer|libtsan\.so")
ALLOCATOR = re.compile(r"^(operator new|operator delete|malloc|free|calloc|realloc|posix_memalign|aligned_alloc)\b")
# Our programs: the test programs, their helpers and the tools; functions of our namespace.
OUR_MODULE = re.compile(r"\((test_\w+|nibwise|nwlauncher|nwdefaults|nwtest_\w+|fuzz_\w+)\+0x")


def reports(text):
    for block in re.split(r"^={18}\n", text, flags=re.M):
        if "WARNING: ThreadSanitizer" in block:
            yield block


def access_stacks(block):
    """The frames of each memory access of a race report (the current one and the previous)."""
    stacks = []
    for section in re.split(r"\n(?=  \S)", block):
        head = section.strip().split("\n")[0]
        if re.match(r"(Previous )?(atomic )?(read|write)", head, re.I):
            stacks.append(re.findall(r"#\d+ (.*)", section))
    return stacks


def mutex_stacks(block):
    """The frames where each mutex of a lock-order report was taken."""
    stacks = []
    for section in re.split(r"\n(?=  \S)", block):
        if re.match(r"Mutex M\d+ acquired here", section.strip()):
            stacks.append(re.findall(r"#\d+ (.*)", section))
    return stacks


# What moc generates into our objects is Qt's machinery, called by Qt only (on its own threads
# too): a frame of it counts as Qt's.
MOC = re.compile(r"::(metaObject\(\) const|qt_metacast\(|qt_metacall\(|qt_static_metacall\()")


def is_ours(frame):
    if MOC.search(frame):
        return False
    function = frame.split(" ")[0]
    if function.startswith("nw::") or function in ("main",) or function.startswith("testing::"):
        return True
    return function == "<null>" and OUR_MODULE.search(frame) is not None


def kind(frames):
    """'ours', 'ours-alloc', 'lib-alloc' or 'lib' for one access's stack."""
    allocation = bool(frames) and ALLOCATOR.match(frames[0]) is not None
    for frame in frames:
        if RUNTIME.search(frame) or ALLOCATOR.match(frame):
            continue
        if is_ours(frame):
            return "ours-alloc" if allocation else "ours"
        return "lib-alloc" if allocation else "lib"
    return "lib-alloc" if allocation else "lib"


def involves_us(kinds):
    if "ours" not in kinds and "ours-alloc" not in kinds:
        return False
    if "ours" in kinds:
        others = list(kinds)
        others.remove("ours")
        return not others or others[0] != "lib-alloc"
    # An allocation of ours against a library's access: Qt using what we handed it.
    return all(k in ("ours", "ours-alloc") for k in kinds)


def main(arguments):
    ours, theirs = [], 0
    paths = []
    for argument in arguments:  # a folder stands for the files in it
        paths += sorted(os.path.join(argument, n) for n in os.listdir(argument)) if os.path.isdir(argument) else [argument]
    for path in paths:
        with open(path, errors="replace") as f:
            text = f.read()
        for block in reports(text):
            # A lock order taken wholly inside a library (libdbus's own mutexes on its connection's
            # thread) is the library's, as its races are.
            locks = mutex_stacks(block) if "lock-order-inversion" in block else []
            if locks and all(kind(stack) == "lib" for stack in locks):
                theirs += 1
                continue
            kinds = [kind(stack) for stack in access_stacks(block)]
            # Any other report of no two accesses (a thread leak, a lock order of ours, a signal) is
            # ours to read.
            if not kinds or involves_us(kinds):
                ours.append(block)
            else:
                theirs += 1
    for block in ours:
        sys.stdout.write("==================\n" + block)
    print(f"ThreadSanitizer: {len(ours)} report(s) involving the program's code, "
          f"{theirs} inside the uninstrumented libraries")
    return 1 if ours else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
