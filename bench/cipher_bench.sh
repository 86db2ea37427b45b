#!/usr/bin/env bash
# AES-128-CBC and SM4-CBC of 100 MB of text through `lanzhou-cli convert aes|sm4`, against
# `openssl enc` on the same file with the same key, IV and Base64 output, in one run. The
# outputs must agree before anything is timed. For each whole process: the best and the median
# CPU time (user + system) and wall time of N runs, and the ratio to openssl's (goal: <= 1.2).
# usage: bench/cipher_bench.sh BUILD_DIR [RUNS]
set -euo pipefail
build=$(realpath "${1:-build-release}")
runs=${2:-5}
cli="$build/src/cli/lanzhou-cli"
[ -x "$cli" ] || { echo "cipher_bench: $cli not built" >&2; exit 1; }
command -v openssl > /dev/null || { echo "cipher_bench: openssl not installed" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# 100 MB of printable ASCII text in lines: its GBK bytes are its UTF-8 bytes.
head -c 75000000 /dev/urandom | base64 -w 76 > "$work/text"
key=1234567890123456
iv=abcdefghijklmnop
key_hex=$(printf %s "$key" | od -An -tx1 | tr -d ' \n')
iv_hex=$(printf %s "$iv" | od -An -tx1 | tr -d ' \n')

times() { # COMMAND...: "cpu_best cpu_median wall_best wall_median" in ms over $runs runs
  python3 - "$runs" "$@" <<'PY'
import resource, statistics, subprocess, sys, time
runs, cmd = int(sys.argv[1]), sys.argv[2:]
cpu, wall = [], []
for _ in range(runs):
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    start = time.monotonic()
    subprocess.run(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
    wall.append(time.monotonic() - start)
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    cpu.append((after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime))
print("%.0f %.0f %.0f %.0f" % (min(cpu) * 1000, statistics.median(cpu) * 1000, min(wall) * 1000, statistics.median(wall) * 1000))
PY
}
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }

printf '| 100 MB, best / median of %s (ms) | openssl CPU | lanzhou-cli CPU | ratio | openssl wall | lanzhou-cli wall | ratio |\n' "$runs"
printf '|---|---:|---:|---:|---:|---:|---:|\n'
for pair in "aes aes-128-cbc AES-128-CBC" "sm4 sm4-cbc SM4-CBC"; do
  read -r item enc title <<< "$pair"
  ours=("$cli" convert "$item" --key "$key" --iv "$iv" "$work/text")
  peer=(openssl enc "-$enc" -K "$key_hex" -iv "$iv_hex" -base64 -A -in "$work/text")
  cmp -s <("${ours[@]}") <("${peer[@]}") || { echo "cipher_bench: $title output differs from openssl enc" >&2; exit 1; }
  read -r pcb pcm pwb pwm < <(times "${peer[@]}")
  read -r ocb ocm owb owm < <(times "${ours[@]}")
  printf '| %s | %s / %s | %s / %s | %s / %s | %s / %s | %s / %s | %s / %s |\n' "$title" "$pcb" "$pcm" "$ocb" "$ocm" \
    "$(ratio "$ocb" "$pcb")" "$(ratio "$ocm" "$pcm")" "$pwb" "$pwm" "$owb" "$owm" "$(ratio "$owb" "$pwb")" "$(ratio "$owm" "$pwm")"
done
