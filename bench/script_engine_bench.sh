#!/usr/bin/env bash
# The script engine against Node.js: a SHA-1 of 1 MiB written in JavaScript
# (bench/script_engine/sha1.js), loaded and run through ScriptHost by `lanzhou-cli js`, and the
# same file run by `node`. Each side runs RUNS times (default 5); the table shows medians of
# the whole process (wall clock and processor time, user + system, from /usr/bin/time), of
# the hashing alone (timed inside the script) and of the peak memory.
# Usage: bench/script_engine_bench.sh BUILD_DIR
set -euo pipefail
build=$(realpath "${1:-build-release}")
here=$(cd "$(dirname "$0")" && pwd)
script="$here/script_engine/sha1.js"
cli="$build/src/cli/lanzhou-cli"
runs=${RUNS:-5}
[ -x "$cli" ] || { echo "no $cli: build lanzhou-cli in $build first" >&2; exit 1; }
command -v node >/dev/null || { echo "node is not installed" >&2; exit 1; }

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# Prints "WALL_MS CPU_MS HASH_MS PEAK_KB DIGEST" for one run of the given side.
run_once() {
    local out times
    times=$(mktemp)
    if [ "$1" = lanzhou ]; then
        out=$(/usr/bin/time -o "$times" -f "%e %U %S %M" "$cli" js --load "$script" --eval 'runBench()' | tail -n 1 | tr -d '\r' | sed 's/^ *//')
    else
        out=$(/usr/bin/time -o "$times" -f "%e %U %S %M" node -e "$(cat "$script"); console.log(runBench())")
    fi
    read -r wall user sys peak < "$times"
    rm -f "$times"
    awk -v w="$wall" -v u="$user" -v s="$sys" -v p="$peak" -v h="${out#* }" -v d="${out%% *}" \
        'BEGIN { printf "%d %d %d %d %s\n", w * 1000, (u + s) * 1000, h, p, d }'
}

declare -A wall cpu hash peak digest
for side in lanzhou node; do
    walls=() cpus=() hashes=() peaks=()
    for _ in $(seq "$runs"); do
        read -r w c h p d < <(run_once "$side")
        walls+=("$w") cpus+=("$c") hashes+=("$h") peaks+=("$p") digest[$side]=$d
    done
    wall[$side]=$(printf '%s\n' "${walls[@]}" | median)
    cpu[$side]=$(printf '%s\n' "${cpus[@]}" | median)
    hash[$side]=$(printf '%s\n' "${hashes[@]}" | median)
    peak[$side]=$(printf '%s\n' "${peaks[@]}" | median)
done

expected=$(node -e "$(cat "$script"); console.log(sha1(benchData()))")
for side in lanzhou node; do
    [ "${digest[$side]}" = "$expected" ] || { echo "wrong digest from $side: ${digest[$side]}" >&2; exit 1; }
done

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
echo "SHA-1 of 1 MiB in JavaScript, median of $runs runs (digest $expected)"
echo
echo "| runner | whole process, wall (ms) | whole process, CPU (ms) | hashing alone (ms) | peak memory (MiB) |"
echo "|---|---:|---:|---:|---:|"
echo "| lanzhou-cli js (ScriptHost, JavaScriptCore) | ${wall[lanzhou]} | ${cpu[lanzhou]} | ${hash[lanzhou]} | $((peak[lanzhou] / 1024)) |"
echo "| node $(node --version) | ${wall[node]} | ${cpu[node]} | ${hash[node]} | $((peak[node] / 1024)) |"
echo "| ratio lanzhou / node | $(ratio "${wall[lanzhou]}" "${wall[node]}") | $(ratio "${cpu[lanzhou]}" "${cpu[node]}") | $(ratio "${hash[lanzhou]}" "${hash[node]}") | $(ratio "${peak[lanzhou]}" "${peak[node]}") |"
