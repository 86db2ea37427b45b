#!/usr/bin/env bash
# BeautifyScript through `lanzhou-cli beautify` against the js-beautify package on Node.js
# (indent 4, at most one empty line kept, collapsed braces) on a minified bundle of about
# 1.5 MiB. Whole processes: best wall time of N runs, largest peak resident set (from
# /usr/bin/time -v) and least processor time of every thread (from perf stat, where perf
# works) of N more each, with the ratios, and the machine's load average before and after
# (other work on a shared machine slows both, the peer more). A second build, when given, is
# measured in the same runs as ours, interleaved with it, for a before/after comparison.
# usage: bench/beautify_bench.sh BUILD_DIR [RUNS] [BASELINE_BUILD_DIR]
set -euo pipefail
build=$(realpath "${1:-build-release}")
runs=${2:-5}
here=$(cd "$(dirname "$0")" && pwd)
cli="$build/src/cli/lanzhou-cli"
[ -x "$cli" ] || { echo "beautify_bench: $cli not built" >&2; exit 1; }
base_cli=
if [ -n "${3:-}" ]; then
  base_cli="$(realpath "$3")/src/cli/lanzhou-cli"
  [ -x "$base_cli" ] || { echo "beautify_bench: $base_cli not built" >&2; exit 1; }
fi
command -v node > /dev/null || { echo "beautify_bench: node not installed" >&2; exit 1; }
[ -x /usr/bin/time ] || { echo "beautify_bench: /usr/bin/time not installed (Debian package time)" >&2; exit 1; }

peers="$here/beautify"
if [ ! -d "$peers/node_modules/js-beautify" ] || [ ! -d "$peers/node_modules/terser" ]; then
  (cd "$peers" && npm install --no-audit --no-fund --loglevel=error > /dev/null)
fi
jsb="$peers/node_modules/js-beautify/js/bin/js-beautify.js"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
bundle="$work/bundle.js"
node "$peers/make_bundle.js" "$bundle" $((3 * 1024 * 1024 / 2)) > /dev/null
size=$(stat -c %s "$bundle")

ours=("$cli" beautify "$bundle")
base=("$base_cli" beautify "$bundle")
peer=(node "$jsb" -s 4 -m 2 -b collapse "$bundle")

# Outputs are compared first (line breaks aside): lines where the two differ are reported.
"${ours[@]}" | sed 's/\r$//' > "$work/ours"
"${peer[@]}" > "$work/peer"
differing=$(diff "$work/ours" "$work/peer" | grep -c '^[<>]' || true)

best_ms() { # best wall time of $runs runs, in milliseconds
  local best=999999999 s e t
  for _ in $(seq "$runs"); do
    s=$(date +%s%N); "$@" > /dev/null; e=$(date +%s%N)
    t=$(( (e - s) / 1000 )); [ "$t" -lt "$best" ] && best=$t
  done
  printf '%d.%03d' $((best / 1000)) $((best % 1000))
}
pair_ms() { # best wall times of ours and the baseline, run in turns $runs times each
  local a=999999999 b=999999999 s e t
  for _ in $(seq "$runs"); do
    s=$(date +%s%N); "${ours[@]}" > /dev/null; e=$(date +%s%N)
    t=$(( (e - s) / 1000 )); [ "$t" -lt "$a" ] && a=$t
    s=$(date +%s%N); "${base[@]}" > /dev/null; e=$(date +%s%N)
    t=$(( (e - s) / 1000 )); [ "$t" -lt "$b" ] && b=$t
  done
  printf '%d.%03d %d.%03d\n' $((a / 1000)) $((a % 1000)) $((b / 1000)) $((b % 1000))
}
peak_kb() { # largest peak resident set of $runs runs, in KiB
  local peak=0 k
  for _ in $(seq "$runs"); do
    k=$( { /usr/bin/time -v "$@" > /dev/null; } 2>&1 | awk -F': ' '/Maximum resident set size/ { print $2 }')
    [ "$k" -gt "$peak" ] && peak=$k
  done
  echo "$peak"
}
cpu_ms() { # least processor time of $runs runs (every thread, user and system), in ms; "-" without perf
  local best=999999999 t
  perf stat -x, -e task-clock true > /dev/null 2>&1 || { echo -; return; }
  for _ in $(seq "$runs"); do
    t=$( { perf stat -x, -e task-clock "$@" > /dev/null; } 2>&1 | awk -F, '/task-clock/ { printf "%d", $1 * 1000 }')
    [ "$t" -lt "$best" ] && best=$t
  done
  printf '%d.%03d' $((best / 1000)) $((best % 1000))
}
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.1f", a / b }'; }

load_before=$(cut -d' ' -f1-3 /proc/loadavg)
start_ms=$(best_ms "$cli" --version)
if [ -n "$base_cli" ]; then
  read -r ours_ms base_ms < <(pair_ms)
  base_kb=$(peak_kb "${base[@]}"); base_cpu=$(cpu_ms "${base[@]}")
else
  ours_ms=$(best_ms "${ours[@]}")
fi
peer_ms=$(best_ms "${peer[@]}")
ours_kb=$(peak_kb "${ours[@]}"); peer_kb=$(peak_kb "${peer[@]}")
ours_cpu=$(cpu_ms "${ours[@]}"); peer_cpu=$(cpu_ms "${peer[@]}")
printf 'input: minified bundle, %d bytes, %d lines; outputs differ on %s lines\n' "$size" "$(wc -l < "$bundle")" "$differing"
printf 'load average before: %s; after: %s\n' "$load_before" "$(cut -d' ' -f1-3 /proc/loadavg)"
printf 'lanzhou-cli start-up alone (--version): %s ms\n\n' "$start_ms"
printf '| program | best of %d, wall ms | least processor time, ms | peak RSS, KiB |\n|---|---:|---:|---:|\n' "$runs"
printf '| `lanzhou-cli beautify` | %s | %s | %s |\n' "$ours_ms" "$ours_cpu" "$ours_kb"
[ -z "$base_cli" ] || printf '| baseline `lanzhou-cli beautify` (%s) | %s | %s | %s |\n' "$3" "$base_ms" "$base_cpu" "$base_kb"
printf '| js-beautify %s on Node.js %s | %s | %s | %s |\n' \
  "$(node -p "require('$peers/node_modules/js-beautify/package.json').version")" "$(node --version)" "$peer_ms" "$peer_cpu" "$peer_kb"
printf '| ratio (peer / ours) | %sx faster | %sx less | %sx less memory |\n' "$(ratio "$peer_ms" "$ours_ms")" \
  "$( [ "$ours_cpu" = - ] && echo - || ratio "$peer_cpu" "$ours_cpu")" "$(ratio "$peer_kb" "$ours_kb")"
[ -z "$base_cli" ] || printf '| ratio (peer / baseline) | %sx faster | %sx less | %sx less memory |\n' "$(ratio "$peer_ms" "$base_ms")" \
  "$( [ "$base_cpu" = - ] && echo - || ratio "$peer_cpu" "$base_cpu")" "$(ratio "$peer_kb" "$base_kb")"
