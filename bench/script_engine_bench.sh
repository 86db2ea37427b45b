#!/usr/bin/env bash
# The script engine against Node.js: a SHA-1 of 1 MiB written in JavaScript
# (bench/script_engine/sha1.js), loaded and run through ScriptHost by `lanzhou-cli js`, and the
# same file run by `node`. Each side runs RUNS times (default 5); the table shows medians of
# the whole process and of the hashing alone (timed inside the script).
# Usage: bench/script_engine_bench.sh BUILD_DIR
set -euo pipefail
build=$(realpath "${1:-build-release}")
here=$(cd "$(dirname "$0")" && pwd)
script="$here/script_engine/sha1.js"
cli="$build/src/cli/lanzhou-cli"
runs=${RUNS:-5}
[ -x "$cli" ] || { echo "no $cli: build lanzhou-cli in $build first" >&2; exit 1; }
command -v node >/dev/null || { echo "node is not installed" >&2; exit 1; }

now_ms() { date +%s%3N; }
median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# Prints "WALL_MS HASH_MS DIGEST" for one run of the given side.
run_once() {
    local start out end
    start=$(now_ms)
    if [ "$1" = lanzhou ]; then
        out=$("$cli" js --load "$script" --eval 'runBench()' | tail -n 1 | tr -d '\r' | sed 's/^ *//')
    else
        out=$(node -e "$(cat "$script"); console.log(runBench())")
    fi
    end=$(now_ms)
    echo "$((end - start)) ${out#* } ${out%% *}"
}

declare -A wall hash digest
for side in lanzhou node; do
    walls=() hashes=()
    for _ in $(seq "$runs"); do
        read -r w h d < <(run_once "$side")
        walls+=("$w") hashes+=("$h") digest[$side]=$d
    done
    wall[$side]=$(printf '%s\n' "${walls[@]}" | median)
    hash[$side]=$(printf '%s\n' "${hashes[@]}" | median)
done

expected=$(node -e "$(cat "$script"); console.log(sha1(benchData()))")
for side in lanzhou node; do
    [ "${digest[$side]}" = "$expected" ] || { echo "wrong digest from $side: ${digest[$side]}" >&2; exit 1; }
done

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
echo "SHA-1 of 1 MiB in JavaScript, median of $runs runs (digest $expected)"
echo
echo "| runner | whole process (ms) | hashing alone (ms) |"
echo "|---|---:|---:|"
echo "| lanzhou-cli js (ScriptHost, JavaScriptCore) | ${wall[lanzhou]} | ${hash[lanzhou]} |"
echo "| node $(node --version) | ${wall[node]} | ${hash[node]} |"
echo "| ratio lanzhou / node | $(ratio "${wall[lanzhou]}" "${wall[node]}") | $(ratio "${hash[lanzhou]}" "${hash[node]}") |"
