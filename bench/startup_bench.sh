#!/usr/bin/env bash
# Start-up of the window: `lanzhou` started RUNS times on a virtual display (Xvfb,
# 1280x1024x24, no window manager), each run measured from outside the program by
# bench/startup/startup_probe.cpp:
#   map        launch (just before the program is started) until the main window is mapped,
#   paint      launch until the window is first drawn into (X DAMAGE extension),
#   paint cpu  processor time (user + system, all threads) until that first paint, which
#              hardly moves when other programs share the processors (the times above do),
#   peak       the peak resident set (VmHWM) SETTLE ms after the first paint, so that what
#              the program does once its window shows is counted too,
#   cpu        processor time until the peak is read,
#   close      from the window's close request (as a window manager sends it) until the
#              process has ended.
# With OTHER_PROGRAM (another build of lanzhou, for example one of main), the two are started
# in turns, run for run, so that both see the same load; each gets its own summary.
# One run of each before the measured ones warms the page cache and is not counted. Prints
# each run, then the best, the median and the worst of each column.
# usage: bench/startup_bench.sh BUILD_DIR [RUNS] [SETTLE_MS] [OTHER_PROGRAM]
set -euo pipefail
build=$(realpath "${1:-build-release}")
runs=${2:-15}
settle=${3:-1500}
other=${4:+$(realpath "$4")}
here=$(cd "$(dirname "$0")" && pwd)
program="$build/src/app/lanzhou"
probe="$build/bench/startup_probe"
[ -x "$program" ] || { echo "startup_bench: $program not built" >&2; exit 1; }
[ -z "$other" ] || [ -x "$other" ] || { echo "startup_bench: $other is not a program" >&2; exit 1; }
command -v xvfb-run > /dev/null || { echo "startup_bench: xvfb-run not installed (scripts/install-deps)" >&2; exit 1; }
if [ ! -x "$probe" ] || [ "$here/startup/startup_probe.cpp" -nt "$probe" ]; then
  mkdir -p "$(dirname "$probe")"
  c++ -std=c++20 -O2 -Wall -Wextra -Werror -o "$probe" "$here/startup/startup_probe.cpp" -lXdamage -lX11 \
    || { echo "startup_bench: cannot build the probe (scripts/install-deps bench: libx11-dev libxdamage-dev)" >&2; exit 1; }
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
chmod 700 "$work"
export XDG_RUNTIME_DIR="$work" # the program's session folder; none exists on a bare display

echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg); $(nproc) processors"
# shellcheck disable=SC2016
xvfb-run -a -s '-screen 0 1280x1024x24' bash -c '
  probe=$1 settle=$2 runs=$3 work=$4; shift 4
  for program in "$@"; do "$probe" --settle-ms "$settle" "$program" > /dev/null; done
  for i in $(seq "$runs"); do
    n=0
    for program in "$@"; do
      n=$((n + 1))
      "$probe" --settle-ms "$settle" "$program" >> "$work/runs$n"
    done
  done' startup "$probe" "$settle" "$runs" "$work" "$program" ${other:+"$other"}
echo "load average after:  $(cut -d' ' -f1-3 /proc/loadavg)"

summary() {
  awk '
    BEGIN { printf "%4s %8s %8s %9s %9s %7s %8s\n", "run", "map ms", "paint ms", "paint cpu", "peak MiB", "cpu ms", "close ms" }
    {
      n++; map[n] = $1; paint[n] = $2; peak[n] = $3 / 1024; cpu[n] = $5; close_[n] = $6; pcpu[n] = $7
      printf "%4d %8.1f %8.1f %9d %9.1f %7d %8.1f\n", n, $1, $2, $7, $3 / 1024, $5, $6
    }
    function sort(a, k,   i, j, t) {
      for (i = 2; i <= k; i++) { t = a[i]; for (j = i - 1; j >= 1 && a[j] > t; j--) a[j + 1] = a[j]; a[j + 1] = t }
    }
    function median(a, k) { return k % 2 ? a[(k + 1) / 2] : (a[k / 2] + a[k / 2 + 1]) / 2 }
    function row(label, i) {
      printf "%-6s %8.1f %8.1f %9d %9.1f %7d %8.1f\n", label, map[i], paint[i], pcpu[i], peak[i], cpu[i], close_[i]
    }
    END {
      if (n == 0) { print "no run finished"; exit 1 }
      sort(map, n); sort(paint, n); sort(pcpu, n); sort(peak, n); sort(cpu, n); sort(close_, n)
      row("best", 1)
      printf "%-6s %8.1f %8.1f %9d %9.1f %7d %8.1f\n", "median", median(map, n), median(paint, n), median(pcpu, n),
             median(peak, n), median(cpu, n), median(close_, n)
      row("worst", n)
    }' "$1"
}

echo "== $program"
summary "$work/runs1"
if [ -n "$other" ]; then
  echo "== $other"
  summary "$work/runs2"
fi
