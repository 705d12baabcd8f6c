#!/usr/bin/env bash
# Installs what a fresh Debian 12 machine lacks, builds Nibwise, then runs it ("run") or every
# test ("test"). Only packages that are not installed yet are requested from apt.
set -euo pipefail
mode=${1:-test}
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$here"

packages=(g++ cmake ninja-build pkg-config qt6-base-dev qt6-svg-dev libqt6svg6 libplist-dev
  nlohmann-json3-dev libgtest-dev libgmock-dev libbenchmark-dev libxcb1-dev dbus dbus-daemon xvfb xauth
  libxcb-shape0-dev libxcb-xfixes0-dev libxcb-composite0-dev libxcb-render0-dev libxcb-damage0-dev libxcb-randr0-dev libx11-dev libxtst-dev libxcomposite-dev openbox picom libwacom-dev xdg-utils python3
  libglib2.0-bin libglib2.0-dev clang libclang-rt-14-dev lld x11-apps x11-utils x11-xserver-utils)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "installing: ${missing[*]}"
  sudo=""; [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

build=${NW_BUILD_DIR:-build}
jobs=$(nproc)
# A lean build: no debug information, the tests' own code at -O1, sources compiled in batches
# (see NW_LEAN_BUILD and NW_UNITY_BUILD).
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DNW_LEAN_BUILD=ON -DNW_UNITY_BUILD=ON >/dev/null

case "$mode" in
  run)
    # The program, its login-item launcher and the defaults tool; the tests are left unbuilt.
    cmake --build "$build" -j "$jobs" --target nibwise nwlauncher nwdefaults
    if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}; fi
    exec "$build/src/nibwise"
    ;;
  test)
    cmake --build "$build" -j "$jobs"
    export QT_QPA_PLATFORM=offscreen
    # The filter chain is driven from a pen thread and a configuration thread at once, the tablet
    # roads (the evdev reader, the HID forwarding thread, the seize controller's teardown) and
    # the single-instance bus cross threads: those tests also run under ThreadSanitizer, in a
    # build of their own. Qt's libraries are not instrumented: tools/tsan.supp leaves out the
    # races topped by their frames, and tools/tsan_reports.py fails every other report that
    # involves our code (the programs run on to the end and write their reports to files).
    tsan=${build}-tsan
    cmake -S . -B "$tsan" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DNW_LEAN_BUILD=ON -DNW_UNITY_BUILD=ON -DNW_TSAN=ON >/dev/null
    cmake --build "$tsan" -j "$jobs" --target test_engine_concurrency test_hid test_platform_input test_platform_hid \
      test_platform
    # The folder takes reports of every user's processes: tests start processes of another user,
    # which ThreadSanitizer ends when it cannot open their report file. Its reports leave the
    # status alone (exitcode=0), and so does its death: each program must run every case it holds
    # (tools/run_all_cases.py compares the cases run with those it lists), and a death in a report
    # file fails too (tools/tsan_reports.py).
    reports=$(mktemp -d)
    chmod 1777 "$reports"
    export TSAN_OPTIONS="halt_on_error=0 exitcode=0 log_path=$reports/tsan suppressions=$here/tools/tsan.supp"
    failed=0
    for program in engine/test_engine_concurrency hid/test_hid platform/input/test_platform_input \
      platform/hid/test_platform_hid platform/test_platform; do
      python3 tools/run_all_cases.py "$tsan/tests/$program" || failed=1
    done
    unset TSAN_OPTIONS
    python3 tools/tsan_reports.py "$reports" || failed=1
    rm -rf "$reports"
    ((failed == 0)) || exit 1
    # The test programs that read outside input (property lists, desktop entries, defaults
    # domains, preset documents, recordings, settings JSON, the evdev stream, portal answers, the
    # defaults tool) also run whole under AddressSanitizer and UndefinedBehaviorSanitizer, and every
    # libFuzzer target of fuzz/ runs over its seeds (the program's own writers make them) for a few
    # seconds: one tree built with clang for both (-DNW_FUZZ=ON instruments the tests alike);
    # tools/lsan.supp leaves out what the system's libraries keep on purpose.
    san=${build}-san
    cmake -S . -B "$san" -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo -DNW_LEAN_BUILD=ON \
      -DNW_UNITY_BUILD=ON -DNW_FUZZ=ON >/dev/null
    cmake --build "$san" -j "$jobs" --target fuzzers nwdefaults test_platform test_platform_input test_settings \
      test_presets test_recording test_tools test_e2e_smoke
    # A few end-to-end cases with the real nibwise built with both sanitizers (a start, a
    # document handed over, the presets stepped through, the quit): an error, or a leak at the
    # program's exit, ends it with another status than 0, which fails the case. test_e2e_smoke
    # holds their files only, not the whole end-to-end suite.
    e2e_smoke="ProgramOnDesktop.StartsWithItsPanelShownAndQuitsCleanly"
    e2e_smoke+=":SecondStart.HandsItsDocumentToTheRunningProgramAndEndsWithinTwoSeconds"
    e2e_smoke+=":SettingsOnDesktop.ThePresetShortcutsStepThroughTheListAndApplyEachPresetWhole"
    export LSAN_OPTIONS="suppressions=$here/tools/lsan.supp:print_suppressions=0"
    export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
    for program in platform/test_platform platform/input/test_platform_input settings/test_settings \
      presets/test_presets recording/test_recording tools/test_tools; do
      python3 tools/run_all_cases.py "$san/tests/$program"
    done
    python3 tools/run_all_cases.py "$san/tests/e2e/test_e2e_smoke" --gtest_filter="$e2e_smoke"
    unset LSAN_OPTIONS UBSAN_OPTIONS
    corpus=$(mktemp -d)
    bash tools/run_fuzzers.sh "${NW_FUZZ_SECONDS:-5}" "$jobs" "$san" "$corpus"
    rm -rf "$corpus"
    ctest --test-dir "$build" --output-on-failure -j "$jobs" --timeout 300
    ;;
  *)
    echo "usage: tools/bootstrap.sh run|test" >&2
    exit 64
    ;;
esac
