#!/usr/bin/env bash
# Measures what a fast pen costs the running program: nibwise with the grid and the frame, the
# Instant ruler, a two-point perspective with 360 rays and the smoothing visual (two position
# filters) on, fed a simulated pen at 1000 reports a second drawing lines, on a private X server
# (Xvfb, or the display in $MEASURE_DISPLAY). Prints the pen reports a second the simulated tablet
# really posted (from its own log, counted on its report timestamps) and the CPU time of the
# program and of the X server over the measured seconds, as a share of one core, and how often a
# second the program's main thread was woken. Not a test: the numbers depend on the machine and on
# what else runs on it.
#
#   tools/measure_pen_cpu.sh [seconds]        (default 10, after 3 s of warming up)
#
# MEASURE_RAYS sets the perspective's rays (default 360, the settings' own default is 16);
# MEASURE_COMPOSITOR=1 runs a compositing manager (picom) on the private server, so that the
# overlay is blended rather than cut to what it draws; MEASURE_GUIDES=0 leaves the grid, the frame
# and the perspective off (the ruler and the smoothing visual alone); MEASURE_OTHER_WINDOW=1 shows
# another program's window as large as the screen (xlogo) under the guides, as a drawing
# program's window under the pen lies: it is opened before the program, and the tool checks that
# the guides show above it: without a compositing manager held in the desktop's backdrop, which
# lies just above that window and shows its picture (the program's log says so), with one on the
# desktop itself.
#
# MEASURE_INSTRUCTIONS=1 runs the program under valgrind's callgrind and prints the instructions
# it ran per pen sample over the measured seconds (instrumented after 15 s of warming up): a figure
# a loaded machine hardly changes, where the CPU shares vary by a point or two between runs (the
# shares printed then are the instrumented program's).
#
# Uses build/src/nibwise and build/tools/nwdefaults (NW_BUILD_DIR chooses another build) and a
# settings folder of its own; nothing of the user's settings is read or changed.
set -euo pipefail
seconds=${1:-10}
build=${NW_BUILD_DIR:-build}
program=$build/src/nibwise
defaults=$build/tools/nwdefaults
for f in "$program" "$defaults"; do
  [ -x "$f" ] || { echo "missing $f: build the targets nibwise and nwdefaults first" >&2; exit 1; }
done

work=$(mktemp -d)
pids=()
cleanup() {
  # The program first, the X server last.
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do kill "${pids[i]}" 2>/dev/null || true; done
  wait 2>/dev/null || true
  [ -n "${MEASURE_KEEP_LOG:-}" ] && cp "$work/log" "$MEASURE_KEEP_LOG"
  rm -rf "$work"
}
trap cleanup EXIT

export XDG_CONFIG_HOME=$work/config XDG_STATE_HOME=$work/state HIDLOG_DISABLE=1
domain=com.quorvale.NibwiseV4
set_default() { "$defaults" write "$domain" "$@" >/dev/null; }
guides=$([ "${MEASURE_GUIDES:-1}" = 0 ] && echo false || echo true)
set_default powerEnabled -bool true
set_default frameEnabled -bool "$guides"
set_default frameBoundsOriginX -float 100
set_default frameBoundsOriginY -float 100
set_default frameBoundsWidth -float 1000
set_default frameBoundsHeight -float 600
set_default gridEnabled -bool "$guides"
set_default rulersToggle -bool true
set_default rulersToolType -int 0
set_default perspectiveToggle -bool "$guides"
set_default perspectiveToolType -int 2
set_default perspectiveRayAmount -int "${MEASURE_RAYS:-360}"
set_default showHelperLines -bool true
slots='{"positionSlots":[{"algorithmID":"pull","sliderValue":0.5,"enabled":true},{"algorithmID":"oneEuro","sliderValue":0.2,"enabled":true}]}'
set_default v4SmoothingSlots -data "$(printf '%s' "$slots" | od -An -tx1 | tr -d ' \n')"

if [ -n "${MEASURE_DISPLAY:-}" ]; then
  export DISPLAY=$MEASURE_DISPLAY
  xpid=""
else
  command -v Xvfb >/dev/null || { echo "Xvfb is not installed" >&2; exit 1; }
  Xvfb -displayfd 3 -nolisten tcp -screen 0 1920x1080x24 3>"$work/display" 2>/dev/null &
  xpid=$!
  pids+=("$xpid")
  for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.05; done
  [ -s "$work/display" ] || { echo "Xvfb did not start" >&2; exit 1; }
  export DISPLAY=:$(head -n1 "$work/display")
fi
if [ "${MEASURE_COMPOSITOR:-0}" = 1 ]; then
  command -v picom >/dev/null || { echo "picom is not installed" >&2; exit 1; }
  picom --backend xrender >/dev/null 2>&1 &
  pids+=("$!")
  sleep 1
fi

if [ "${MEASURE_OTHER_WINDOW:-0}" = 1 ]; then
  command -v xlogo >/dev/null && command -v xwininfo >/dev/null && command -v xprop >/dev/null ||
    { echo "xlogo, xwininfo and xprop are needed for MEASURE_OTHER_WINDOW=1" >&2; exit 1; }
  # The drawing program's window, open before the program starts (with no window manager to keep
  # the program's windows above, one mapped later would lie over them).
  size=$(xwininfo -root | awk '/Width:/ {w = $2} /Height:/ {h = $2} END {print w "x" h}')
  xlogo -geometry "$size+0+0" >/dev/null 2>&1 &
  pids+=("$!")
  other=""
  for _ in $(seq 200); do
    other=$(xwininfo -root -children | awk '/\("xlogo" "XLogo"\)/ {print $1; exit}')
    [ -n "$other" ] && xwininfo -id "$other" | grep -q 'Map State: IsViewable' || other=""
    [ -n "$other" ] && break
    sleep 0.05
  done
  [ -n "$other" ] || { echo "the other window did not show" >&2; exit 1; }
fi

launcher=()
warmup=3
if [ "${MEASURE_INSTRUCTIONS:-0}" = 1 ]; then
  command -v valgrind >/dev/null && command -v callgrind_control >/dev/null ||
    { echo "valgrind (callgrind) is needed for MEASURE_INSTRUCTIONS=1" >&2; exit 1; }
  launcher=(valgrind --tool=callgrind --instr-atstart=no "--callgrind-out-file=$work/callgrind.out")
  warmup=15
fi
# No session bus: one Nibwise runs per session, and the user's own would take this start over.
DBUS_SESSION_BUS_ADDRESS=unix:path=$work/no-bus NW_INPUT=simulated:rate=1000,pattern=line "${launcher[@]}" "$program" >"$work/log" 2>&1 &
npid=$!
pids+=("$npid")
sleep "$warmup"
if [ "${MEASURE_OTHER_WINDOW:-0}" = 1 ] && [ "$guides" = true ]; then
  # Without a compositing manager the guides lie in the desktop's backdrop (by its name), with one
  # on the desktop (by their role); the root's children, top first: that window must come before
  # the other one.
  if [ "${MEASURE_COMPOSITOR:-0}" = 1 ]; then
    property=WM_WINDOW_ROLE; value='"OverlayGuidesWindow"'
  else
    property=WM_NAME; value='"Nibwise desktop backdrop"'
  fi
  guidesAbove() {
    local w
    for w in $(xwininfo -root -children | awk '$1 ~ /^0x/ {print $1}'); do
      [ "$w" = "$other" ] && return 1
      xprop -id "$w" "$property" 2>/dev/null | grep -q "$value" && return 0
    done
    return 1
  }
  for _ in $(seq 100); do guidesAbove && break; sleep 0.1; done
  guidesAbove || { echo "the guides do not lie above the other window" >&2; exit 1; }
  # The program's log says where the guides lie last.
  held=$([ "$(grep -o 'Hilfslinien liegt [a-z ]*Desktop' "$work/log" | tail -n1)" = 'Hilfslinien liegt im Desktop' ] &&
    echo true || echo false)
  if [ "${MEASURE_COMPOSITOR:-0}" = 1 ] && [ "$held" = true ]; then
    echo "the guides are held in the backdrop while a compositing manager runs" >&2
    exit 1
  elif [ "${MEASURE_COMPOSITOR:-0}" != 1 ] && [ "$held" = false ]; then
    echo "the guides are not held in the backdrop above the other window" >&2
    exit 1
  fi
fi

ticks=$(getconf CLK_TCK)
cpu() { awk '{print $14 + $15}' "/proc/$1/stat"; }
# The main thread's wake-ups: the times it went to sleep and was woken again (its voluntary
# context switches; the main thread's task id is the process id).
wakeups() { awk '/^voluntary_ctxt_switches/ {print $2}' "/proc/$npid/task/$npid/status"; }
counting() {
  if [ "${MEASURE_INSTRUCTIONS:-0}" = 1 ]; then callgrind_control "$@" "$npid" >/dev/null || true; fi
}
counting -i on
n0=$(cpu "$npid"); x0=${xpid:+$(cpu "$xpid")}; w0=$(wakeups)
sleep "$seconds"
n1=$(cpu "$npid"); x1=${xpid:+$(cpu "$xpid")}; w1=$(wakeups)
counting -i off
counting -d
share() { awk -v a="$1" -v b="$2" -v t="$ticks" -v s="$seconds" 'BEGIN { printf "%.1f", 100 * (b - a) / t / s }'; }
# The tablet logs the reports it posted every 5 s: the mean of the lines after the warm-up's.
rate=$( { grep -o '\[Tablet\] [0-9]* Berichte in [0-9.]* s' "$work/log" || true; } | awk 'NR > 1 { n += $2; t += $5 } END { if (t > 0) printf "%.0f", n / t; else print "?" }')
echo "pen: $rate reports a second seen (set: 1000)"
shown=$([ "$guides" = true ] && echo "grid, frame, ruler, perspective, smoothing visual" || echo "ruler, smoothing visual")
echo "nibwise: $(share "$n0" "$n1") % of one core over $seconds s (1000 Hz simulated pen, $shown)"
echo "main thread: $(awk -v a="$w0" -v b="$w1" -v s="$seconds" 'BEGIN { printf "%.0f", (b - a) / s }') wake-ups a second"
[ -n "$xpid" ] && echo "X server: $(share "$x0" "$x1") % of one core"
if [ "${MEASURE_INSTRUCTIONS:-0}" = 1 ]; then
  # The dump's total, over the simulated tablet's posts of a sample (the calls of the function
  # named in the "cfn=" line before; a name is given once, by "fn=(id) name" or "cfn=(id) name").
  # Its last line is the totals.
  for _ in $(seq 100); do grep -q '^totals:' "$work/callgrind.out.1" 2>/dev/null && break; sleep 0.1; done
  awk '
    /^fn=\(/ {
      id = $1; sub(/^fn=/, "", id)
      name = $0; sub(/^fn=\([0-9]+\) ?/, "", name)
      if (name != "") names[id] = name
      next
    }
    /^cfn=/ {
      id = $1; sub(/^cfn=/, "", id)
      name = $0; sub(/^cfn=\([0-9]+\) ?/, "", name)
      if (name != "") names[id] = name
      post = (names[id] ~ /SimulatedTabletDriver::post\(/)
      next
    }
    /^calls=/ { if (post) { n = $1; sub(/^calls=/, "", n); samples += n }; next }
    /^(summary|totals):/ { total = $2 }
    END {
      if (samples > 0) printf "instructions: %.0f a pen sample (%d samples)\n", total / samples, samples
      else print "instructions: no pen sample counted"
    }' "$work/callgrind.out.1"
fi
if [ "${MEASURE_COMPOSITOR:-0}" = 1 ]; then echo "(with picom)"; else echo "(no compositing manager)"; fi
[ "${MEASURE_OTHER_WINDOW:-0}" = 1 ] && echo "(another program's window under the guides)"
kill -0 "$npid" 2>/dev/null || { echo "nibwise ended early:" >&2; tail -5 "$work/log" >&2; exit 1; }
