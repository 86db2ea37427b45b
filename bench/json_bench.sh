#!/usr/bin/env bash
# The JSON browser on generated documents of 12 MB (two shapes: records, and nested maps with
# names that are array indexes) and 100 MB, in one run:
# - `lanzhou-cli json tree` against Node.js (JSON.parse and a walk printing the same tree,
#   bench/json/tree.js) and jq (paths printed as the same tree), whole processes: the
#   outputs are compared first, then the best wall time of N runs, the processor time
#   (user + system) of that run and the largest peak resident set, with the ratios;
# - the "Json解析" page itself (json_page_bench): the file dropped on JsonEdit, "解析" until
#   the tree shows, the longest time the event loop was kept from turning, opening the
#   largest array, and the peak memory against the file.
# usage: bench/json_bench.sh BUILD_DIR [RUNS] [RUNS_FOR_100MB]
set -euo pipefail
build=$(realpath "${1:-build-release}")
runs=${2:-3}
runs100=${3:-1}
here=$(cd "$(dirname "$0")" && pwd)
cli="$build/src/cli/lanzhou-cli"
page="$build/bench/json_page_bench"
for tool in "$cli" "$page"; do
  [ -x "$tool" ] || { echo "json_bench: $tool not built (configure with -DLANZHOU_BENCH=ON)" >&2; exit 1; }
done
for tool in node jq; do
  command -v "$tool" > /dev/null || { echo "json_bench: $tool not installed (scripts/install-deps)" >&2; exit 1; }
done
[ -x /usr/bin/time ] || { echo "json_bench: /usr/bin/time not installed (Debian package time)" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

jq_tree='"JSON", (paths as $p | ("  " * ($p | length)) + ($p[-1] | if type == "number" then "数组:\(.)" else . end))'

# measure N COMMAND...: "best_wall_ms cpu_ms_of_that_run largest_peak_kib" over N runs
measure() {
  local n=$1 best=999999999 cpu=0 peak=0 line wall user sys kib ms
  shift
  for _ in $(seq "$n"); do
    line=$( { /usr/bin/time -f '%e %U %S %M' "$@" > /dev/null; } 2>&1 | tail -n 1)
    read -r wall user sys kib <<< "$line"
    ms=$(awk -v w="$wall" 'BEGIN { printf "%d", w * 1000 }')
    if [ "$ms" -lt "$best" ]; then
      best=$ms
      cpu=$(awk -v u="$user" -v s="$sys" 'BEGIN { printf "%d", (u + s) * 1000 }')
    fi
    [ "$kib" -gt "$peak" ] && peak=$kib
  done
  echo "$best $cpu $peak"
}
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }

echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg); node $(node --version), $(jq --version)"
for run in "12 records" "12 nested" "100 records"; do
  read -r size shape <<< "$run"
  doc="$work/doc$size-$shape.json"
  node "$here/json/make_document.js" "$size" "$doc" "$shape"
  n=$runs
  [ "$size" = 100 ] && n=$runs100
  "$cli" json tree "$doc" > "$work/ours"
  node "$here/json/tree.js" "$doc" > "$work/node"
  jq -r "$jq_tree" "$doc" > "$work/jq"
  same_node=$(cmp -s "$work/ours" "$work/node" && echo same || echo DIFFERENT)
  same_jq=$(cmp -s "$work/ours" "$work/jq" && echo same || echo DIFFERENT)
  nodes=$(($(wc -l < "$work/ours") - 1))
  rm -f "$work/ours" "$work/node" "$work/jq"

  read -r ours_ms ours_cpu ours_kib <<< "$(measure "$n" "$cli" json tree "$doc")"
  read -r node_ms node_cpu node_kib <<< "$(measure "$n" node "$here/json/tree.js" "$doc")"
  read -r jq_ms jq_cpu jq_kib <<< "$(measure "$n" jq -r "$jq_tree" "$doc")"

  printf '\n### %s MB document, %s: %d bytes, %d nodes below the root; output %s as Node.js, %s as jq\n\n' \
    "$size" "$shape" "$(stat -c %s "$doc")" "$nodes" "$same_node" "$same_jq"
  printf '| program | best of %d, ms | processor, ms | peak RSS, KiB |\n|---|---:|---:|---:|\n' "$n"
  printf '| `lanzhou-cli json tree` | %s | %s | %s |\n' "$ours_ms" "$ours_cpu" "$ours_kib"
  printf '| Node.js `JSON.parse` + walk | %s | %s | %s |\n' "$node_ms" "$node_cpu" "$node_kib"
  printf '| jq paths | %s | %s | %s |\n' "$jq_ms" "$jq_cpu" "$jq_kib"
  printf '| ours / Node.js | %sx | %sx | %sx |\n' "$(ratio "$ours_ms" "$node_ms")" "$(ratio "$ours_cpu" "$node_cpu")" \
    "$(ratio "$ours_kib" "$node_kib")"
  printf '| ours / jq | %sx | %sx | %sx |\n\n' "$(ratio "$ours_ms" "$jq_ms")" "$(ratio "$ours_cpu" "$jq_cpu")" \
    "$(ratio "$ours_kib" "$jq_kib")"

  if [ "$shape" = records ]; then QT_QPA_PLATFORM=offscreen "$page" "$doc" 2> /dev/null; fi
done
echo
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
