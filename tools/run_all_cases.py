#!/usr/bin/env python3
"""Runs a GoogleTest program whole and fails unless every case it holds ran to its end.

A sanitizer may end a program early with the status it was told to leave on its reports
(ThreadSanitizer's exitcode=0 when it "dies" after a fork, say), and a program may exit on its
own in the middle of a case: either way the cases after it never ran, and the status alone does
not show it. The program writes its results as JSON at its very end; the names of the cases that
ran there are compared with the names the program lists (--gtest_list_tests), disabled ones aside.

    tools/run_all_cases.py PROGRAM [ARGUMENTS...]   exits 1 when the program failed, died or ran
                                                    fewer cases than it holds; passes its output.
"""
import json
import os
import subprocess
import sys
import tempfile


def listed_cases(program, arguments):
    """The names the program lists, "Suite.Case", leaving out disabled ones."""
    out = subprocess.run([program, *arguments, "--gtest_list_tests"], stdout=subprocess.PIPE,
                         text=True, check=True).stdout
    cases, suite = [], None
    for line in out.splitlines():
        text = line.split("#")[0].rstrip()
        if not text.strip():
            continue
        if not line.startswith(" "):
            suite = text.strip()
        elif suite is not None:
            name = text.strip()
            if not suite.startswith("DISABLED_") and not name.startswith("DISABLED_") and "/DISABLED_" not in suite:
                cases.append(suite + name)
    return cases


def cases_run(path):
    """The names of the cases that ran (passed, failed or skipped) in a JSON result file."""
    with open(path) as f:
        results = json.load(f)
    return [suite["name"] + "." + case["name"] for suite in results.get("testsuites", [])
            for case in suite.get("testsuite", []) if case.get("status", "RUN") == "RUN"]


def main(argv):
    if len(argv) < 2:
        print(__doc__.strip().splitlines()[-2].strip(), file=sys.stderr)
        return 64
    program, arguments = argv[1], argv[2:]
    name = os.path.basename(program)
    expected = listed_cases(program, arguments)
    with tempfile.TemporaryDirectory() as folder:
        result = os.path.join(folder, "result.json")
        sys.stdout.flush()
        status = subprocess.run([program, *arguments, f"--gtest_output=json:{result}"]).returncode
        ran = cases_run(result) if os.path.exists(result) and os.path.getsize(result) else []
    missing = sorted(set(expected) - set(ran))
    problems = []
    if status != 0:
        problems.append(f"exited with status {status}")
    if not ran and expected:
        problems.append("ended before writing its results (it died)")
    if missing:
        shown = ", ".join(missing[:5]) + (", ..." if len(missing) > 5 else "")
        problems.append(f"ran {len(expected) - len(missing)} of {len(expected)} cases; never ran: {shown}")
    if problems:
        print(f"{name}: " + "; ".join(problems), file=sys.stderr)
        return 1
    print(f"{name}: all {len(expected)} cases ran")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
