#!/usr/bin/env python3
"""Reads ThreadSanitizer reports (the files of TSAN_OPTIONS=log_path=...) and fails on every race
that involves the program's own code, and on a program that ThreadSanitizer ended ("Dying", a
fatal error, a failed check): the rest of that program never ran under it.

Qt's libraries are not built with ThreadSanitizer: what they synchronise inside (their event
queues, the D-Bus connection's thread, the raster engine's pool) is invisible to it, and the
allocations, frees and copies they make through the runtime's interceptors show as races between
two threads of Qt. tools/tsan.supp keeps only the races whose top frame lies in a Qt library
(race_top); a race topped by an interceptor that Qt called is judged here, by both of its accesses.

Each access is judged by the first frame that decides, under the runtime's own frames: a frame
decides by its module (the binary or library it sits in: one of our programs, or a library). A
frame of a template of the standard library or of Qt's headers (a std:: function, a Qt template
instantiated in our binary, a function of a system header inlined into ours) and a frame of the C++
runtime's library decide nothing: they do what their caller asks, and the caller decides. A stack
of such frames only is judged by the module of its first frame. What moc generates into our
binaries is Qt's machinery, called by Qt only: it decides for Qt.

  - the program's code against anything but an allocation made inside a library fails: our write
    against Qt's memcpy of the same buffer, our read against Qt's free, two threads of ours (in one
    std::map included);
  - an allocation made by our code (inside a std:: template it called included) counts as ours
    (publishing an object without synchronisation is a race of ours);
  - both accesses inside libraries (Qt, libdbus, GLib), or ours against memory a library allocated
    on its own thread and handed over through its own queue, are the libraries' own business:
    counted, not failed.

    tools/tsan_reports.py LOG|FOLDER...   exits 1 when a report involves our code or a program
                                          died, and prints it.
"""
import os
import re
import sys

RUNTIME = re.compile(r"libsanitizer|libtsan\.so")
ALLOCATOR = re.compile(r"^(operator new|operator delete|malloc|free|calloc|realloc|posix_memalign|aligned_alloc)\b")
# Our programs: the test programs, their helpers and the tools.
OUR_MODULE = re.compile(r"^(test_\w+|nibwise|nwlauncher|nwdefaults|nwbench|nwtest_\w+|fuzz_\w+)$")
# One frame: "FUNCTION LOCATION (MODULE+0xOFFSET)", LOCATION a file:line or <null>.
FRAME = re.compile(r"^(?P<function>.*?) (?P<location><null>|\S+) \((?P<module>[^()]*?)(\+0x[0-9a-f]+)?\)$")
# The C and C++ runtime's libraries, which run what their caller asks (a thread's start included).
RUNTIME_LIBRARY = re.compile(r"^(libstdc\+\+\.so|libc\.so|libgcc_s\.so|libc\+\+\.so|libc\+\+abi\.so)")
# Templates of the standard library and of Qt's headers, wherever they were instantiated.
LIBRARY_TEMPLATE = re.compile(r"^(std::|__gnu_cxx::|__cxxabiv1::|QtPrivate::|QtConcurrent::|Q[A-Z]\w*(::|$))")
SYSTEM_HEADER = re.compile(r"^/usr/include/")


def reports(text):
    for block in re.split(r"^={18}\n", text, flags=re.M):
        if "WARNING: ThreadSanitizer" in block:
            yield block


# What ThreadSanitizer prints where it ends a program early: the program's later work never ran.
DEATH = re.compile(r"^.*(ThreadSanitizer.*(Dying|CHECK failed|[Ff]ailed to|out of memory)|FATAL: ThreadSanitizer).*$", re.M)


def deaths(text):
    return [m.group(0).strip() for m in DEATH.finditer(text)]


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


def qualified_name(function):
    """The qualified name of a demangled function, without its return type, template arguments
    and parameters: "std::_Rb_tree<...>::_M_insert<...>(...)" is std::_Rb_tree::_M_insert."""
    text = function.replace("operator()", "operator_call").replace("operator<<", "operator_shl")
    text = text.replace("operator<", "operator_lt").replace("operator->", "operator_arrow")
    out, depth = [], 0
    for c in text:
        if c in "<(":
            depth += 1
        elif c in ">)" and depth:
            depth -= 1
        elif depth == 0:
            out.append(c)
    tokens = [t for t in "".join(out).split() if t not in ("const", "volatile", "&", "&&")]
    if len(tokens) >= 2 and tokens[-2].endswith("operator"):
        return tokens[-2] + " " + tokens[-1]
    return tokens[-1] if tokens else ""


def judge(frame):
    """('ours' or 'lib', module) for a frame that decides, (None, module) where its caller does."""
    match = FRAME.match(frame)
    function, location, module = (match.group("function"), match.group("location"),
                                  match.group("module")) if match else (frame, "", "")
    module = os.path.basename(module)
    name = qualified_name(function)
    if MOC.search(function):
        return "lib", module
    if module.startswith("libQt") and not name.startswith("std::"):
        return "lib", module  # Qt's own code, not a template run for its caller
    if RUNTIME_LIBRARY.match(module) or LIBRARY_TEMPLATE.match(name) or SYSTEM_HEADER.match(location):
        return None, module
    return ("ours" if OUR_MODULE.match(module) else "lib"), module


def kind(frames):
    """'ours', 'ours-alloc', 'lib-alloc' or 'lib' for one access's stack."""
    allocation = bool(frames) and ALLOCATOR.match(frames[0]) is not None
    decision, first_module = None, None
    for frame in frames:
        if RUNTIME.search(frame) or ALLOCATOR.match(frame):
            continue
        decision, module = judge(frame)
        if first_module is None:
            first_module = module
        if decision:
            break
    if decision is None:
        # Only templates and the runtime's libraries: the module the first of them sits in (a
        # thread's function of ours inlined into std::thread's, in a build without line tables).
        decision = "ours" if first_module and OUR_MODULE.match(first_module) else "lib"
    return decision + "-alloc" if allocation else decision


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
    ours, theirs, died = [], 0, []
    paths = []
    for argument in arguments:  # a folder stands for the files in it
        paths += sorted(os.path.join(argument, n) for n in os.listdir(argument)) if os.path.isdir(argument) else [argument]
    for path in paths:
        with open(path, errors="replace") as f:
            text = f.read()
        died += [f"{os.path.basename(path)}: {line}" for line in deaths(text)]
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
    for line in died:
        print(f"ThreadSanitizer ended a program early: {line}")
    print(f"ThreadSanitizer: {len(ours)} report(s) involving the program's code, "
          f"{theirs} inside the uninstrumented libraries, {len(died)} program(s) ended by it")
    return 1 if ours or died else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
