#!/usr/bin/env bash
# Whole-process figures of the panel as a user runs it: the built tavrin on a virtual display
# against tavrin-driverd with all 16 channels carrying a moving signal. Prints the time to the
# first frame, then CPU (user + system, % of one core) of the panel, the server and the display
# over a measured window after a warm-up, and the panel's peak and final resident memory.
#
#   bench/panel/measure_panel.sh [BUILD_DIR] [SECONDS] [moving|still]
#   (default build/release, 30 s, moving; still: no signal on any channel, every meter at rest)
set -euo pipefail
repo=$(cd "$(dirname "$0")/../.." && pwd)
bin=${1:-$repo/build/release}/bin
seconds=${2:-30}
meters=${3:-moving}
warmup=5
hz=$(getconf CLK_TCK)

work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

display=:$(( 200 + RANDOM % 300 ))
# -noreset: a display left by its last client resets itself, and the panel's connection would
# wait ~100 ms for that after the readiness probe below; a desktop's display never does.
Xvfb "$display" -noreset -screen 0 1280x900x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!; pids+=("$xvfb")
export DISPLAY=$display TAVRIN_HAL_SOCKET=$work/hal.sock LANGUAGE=en_US
for _ in $(seq 100); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.05; done

"$bin/tavrin-driverd" --simulated --socket "$TAVRIN_HAL_SOCKET" --state "$work/state.json" >/dev/null 2>&1 &
server=$!; pids+=("$server")
for _ in $(seq 100); do [ -S "$TAVRIN_HAL_SOCKET" ] && break; sleep 0.05; done
if [ "$meters" = moving ]; then
  for channel in $(seq 16); do "$bin/tavrin-driverctl" signal "$channel" demo >/dev/null; done
fi

if [ -x "$bin/first_frame" ]; then
  # Watches the display itself: the window mapped, then painted.
  read -r _ mapped _ painted _ panel < <("$bin/first_frame" "$bin/tavrin" 2>/dev/null)
  pids+=("$panel")
  first_frame="$painted ms to the first painted frame (mapped at $mapped ms)"
else
  start=$(date +%s%N)
  "$bin/tavrin" >/dev/null 2>&1 &
  panel=$!; pids+=("$panel")
  until xdotool search --onlyvisible --name '^Tavrin$' >/dev/null 2>&1; do sleep 0.002; done
  first_frame="$(( ($(date +%s%N) - start) / 1000000 )) ms to a visible window"
fi

ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }
sleep "$warmup"
declare -A before
for who in panel server xvfb; do before[$who]=$(ticks "${!who}"); done
sleep "$seconds"

printf 'first frame: %s (from process start)\n' "$first_frame"
for who in panel server xvfb; do
  used=$(( $(ticks "${!who}") - before[$who] ))
  awk -v t="$used" -v hz="$hz" -v s="$seconds" -v w="$who" \
    'BEGIN { printf "%-6s CPU: %.2f %% of one core\n", w, 100 * t / hz / s }'
done
printf 'panel peak RSS: %s\n' "$(awk '/VmHWM/ { printf "%.1f MiB", $2 / 1024 }' "/proc/$panel/status")"
printf 'panel RSS at the end: %s\n' "$(awk '/VmRSS/ { printf "%.1f MiB", $2 / 1024 }' "/proc/$panel/status")"
