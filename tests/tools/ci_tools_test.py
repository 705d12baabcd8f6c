#!/usr/bin/env python3
"""The test stage's own tools, on what they must catch: tools/tsan_reports.py on reports of planted
races (tests/fixtures/tsan: two threads of a program in one std::map and one std::string, from a
build without and with line tables), on reports of Qt's hand-overs taken from a real run, and on a
program ThreadSanitizer ended; tools/run_all_cases.py on a test program that dies, stops early or
fails."""
import os
import subprocess
import sys
import tempfile
import textwrap
import unittest

SOURCE = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
FIXTURES = os.path.join(SOURCE, "tests", "fixtures", "tsan")
sys.path.insert(0, os.path.join(SOURCE, "tools"))

import tsan_reports  # noqa: E402


def run_tool(tool, *arguments, env=None):
    return subprocess.run([sys.executable, os.path.join(SOURCE, "tools", tool), *arguments], stdout=subprocess.PIPE,
                          stderr=subprocess.STDOUT, text=True, env=env)


def fixture_reports(name):
    with open(os.path.join(FIXTURES, name)) as f:
        return list(tsan_reports.reports(f.read()))


class TsanReports(unittest.TestCase):
    def test_races_of_our_threads_inside_std_templates_fail(self):
        for name in ("map-race-lean.log", "map-race-line-tables.log"):
            with self.subTest(name):
                blocks = fixture_reports(name)
                self.assertEqual(len(blocks), 5)
                for block in blocks:
                    kinds = [tsan_reports.kind(stack) for stack in tsan_reports.access_stacks(block)]
                    self.assertTrue(tsan_reports.involves_us(kinds), f"{kinds}\n{block}")
                result = run_tool("tsan_reports.py", os.path.join(FIXTURES, name))
                self.assertEqual(result.returncode, 1, result.stdout)
                self.assertIn("5 report(s) involving the program's code", result.stdout)

    def test_an_allocation_inside_a_std_template_called_by_us_is_ours(self):
        # The std::map's node, allocated by operator new inside _Rb_tree::_M_emplace_hint_unique, by a
        # thread function of ours inlined into std::thread's.
        block = fixture_reports("map-race-lean.log")[0]
        previous = tsan_reports.access_stacks(block)[1]
        self.assertTrue(previous[0].startswith("operator new"))
        self.assertEqual(tsan_reports.kind(previous), "ours-alloc")

    def test_qts_hand_overs_and_its_own_locks_are_counted_not_failed(self):
        result = run_tool("tsan_reports.py", os.path.join(FIXTURES, "qt-hand-overs.log"))
        self.assertEqual(result.returncode, 0, result.stdout)
        self.assertIn("0 report(s) involving the program's code, 4 inside the uninstrumented libraries", result.stdout)

    def test_a_frame_is_judged_by_its_module_and_a_template_by_its_caller(self):
        cases = [
            # (frames, kind)
            (["nw::platform::Delayer::run() <null> (test_platform+0x1234)"], "ours"),
            (["void nw::apply<int>(int) <null> (nibwise+0x10)"], "ours"),
            (["(anonymous namespace)::Fixture_Case_Test::TestBody() <null> (test_engine+0x10)"], "ours"),
            (["QString::append(QChar const*, long long) <null> (libQt6Core.so.6+0x1d4eba)",
              "nw::f() <null> (test_platform+0x10)"], "lib"),
            (["std::__cxx11::basic_string<char>::_M_append(char const*, unsigned long) <null> (libstdc++.so.6+0x1)",
              "nw::f() <null> (test_platform+0x10)"], "ours"),
            (["QList<int>::emplaceBack<int>(int&&) <null> (test_platform+0x10)",
              "nw::f() <null> (test_platform+0x20)"], "ours"),
            (["QtPrivate::QMetaTypeForType<nw::Sample>::getCopyCtr() <null> (test_platform+0x10)",
              "QMetaType::construct(void*, void const*) const <null> (libQt6Core.so.6+0x10)"], "lib"),
            (["nw::View::qt_static_metacall(QObject*, QMetaObject::Call, int, void**) <null> (nibwise+0x10)"], "lib"),
            (["_M_run /usr/include/c++/12/bits/std_thread.h:210 (test_plant+0x10)",
              "<null> <null> (libstdc++.so.6+0xd44a2)"], "ours"),
            (["memcpy ../../../../src/libsanitizer/x.inc:827 (libtsan.so.2+0x1)",
              "<null> <null> (libQt6Gui.so.6+0x10)"], "lib"),
            (["free ../../../../src/libsanitizer/tsan/x.cpp:1 (libtsan.so.2+0x1)",
              "std::vector<int>::_M_realloc_insert(int const&) <null> (libQt6Core.so.6+0x10)",
              "QThreadPool::start(QRunnable*, int) <null> (libQt6Core.so.6+0x20)"], "lib-alloc"),
            (["<null> <null> (<unknown module>)"], "lib"),
        ]
        for frames, expected in cases:
            with self.subTest(frames[0]):
                self.assertEqual(tsan_reports.kind(frames), expected)

    def test_a_program_that_threadsanitizer_ended_fails(self):
        result = run_tool("tsan_reports.py", os.path.join(FIXTURES, "died-after-fork.log"))
        self.assertEqual(result.returncode, 1, result.stdout)
        self.assertIn("ended a program early", result.stdout)
        self.assertIn("multi-threaded fork", result.stdout)


# A stand-in for a GoogleTest program: lists three cases, and runs them as NW_FAKE_RUN says.
FAKE_GTEST = textwrap.dedent("""\
    #!/usr/bin/env python3
    import json, os, sys
    cases = [("Suite", "First"), ("Suite", "Second"), ("Other/Param", "Third/0"), ("Suite", "DISABLED_Off")]
    if "--gtest_list_tests" in sys.argv:
        suite = None
        for s, c in cases:
            if s != suite:
                print(s + ".")
                suite = s
            print("  " + c + ("  # GetParam() = 0" if "/" in c else ""))
        sys.exit(0)
    how = os.environ.get("NW_FAKE_RUN", "whole")
    if how == "dies":
        sys.exit(0)  # a sanitizer's death with exitcode=0: no results written
    ran = cases[:2] if how == "fewer" else cases
    out = next(a.split(":", 1)[1] for a in sys.argv if a.startswith("--gtest_output=json:"))
    suites = {}
    for s, c in ran:
        suites.setdefault(s, []).append({"name": c, "status": "NOTRUN" if "DISABLED_" in c else "RUN"})
    with open(out, "w") as f:
        json.dump({"testsuites": [{"name": s, "testsuite": t} for s, t in suites.items()]}, f)
    sys.exit(1 if how == "fails" else 0)
    """)


class RunAllCases(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.TemporaryDirectory()
        self.program = os.path.join(self.folder.name, "test_fake")
        with open(self.program, "w") as f:
            f.write(FAKE_GTEST)
        os.chmod(self.program, 0o755)

    def tearDown(self):
        self.folder.cleanup()

    def run_as(self, how):
        return run_tool("run_all_cases.py", self.program, env=dict(os.environ, NW_FAKE_RUN=how))

    def test_a_whole_run_passes(self):
        result = self.run_as("whole")
        self.assertEqual(result.returncode, 0, result.stdout)
        self.assertIn("all 3 cases ran", result.stdout)

    def test_a_death_a_short_run_and_a_failure_fail(self):
        for how, says in (("dies", "ended before writing its results"), ("fewer", "ran 2 of 3 cases; never ran: Other/Param.Third/0"),
                          ("fails", "exited with status 1")):
            with self.subTest(how):
                result = self.run_as(how)
                self.assertEqual(result.returncode, 1, result.stdout)
                self.assertIn(says, result.stdout)


if __name__ == "__main__":
    unittest.main()
