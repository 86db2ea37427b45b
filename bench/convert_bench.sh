#!/usr/bin/env bash
# MD5, Base64 both ways and the hex dump of a 10 MB text through `lanzhou-cli convert`, and
# through convert_core (the same conversion core in a process without the other subsystems),
# each against the matching coreutils command on the same input. Prints the best CPU time
# (user + system) of N runs of each whole process and the ratio to the peer (below 1.0:
# faster than the peer).
# usage: bench/convert_bench.sh BUILD_DIR [RUNS]
set -euo pipefail
build=$(realpath "${1:-build-release}")
runs=${2:-7}
cli="$build/src/cli/lanzhou-cli"
core="$build/bench/convert_core"
[ -x "$cli" ] || { echo "convert_bench: $cli not built" >&2; exit 1; }
have_core=0; [ -x "$core" ] && have_core=1

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# 10 MB of printable ASCII text in lines (its GBK bytes are its UTF-8 bytes, so every
# program sees the same bytes), and its Base64 form for the decoders.
head -c 7864320 /dev/urandom | base64 -w 76 > "$work/text"
base64 -w0 "$work/text" > "$work/b64"

# Outputs must agree before anything is timed.
check() { cmp -s <("${@:2}") "$1" || { echo "convert_bench: output differs: ${*:2}" >&2; exit 1; }; }
md5=$(md5sum "$work/text" | cut -d' ' -f1 | tr a-f A-F); printf '%s' "$md5" > "$work/md5"
check "$work/md5" "$cli" convert md5 "$work/text"
check "$work/b64" "$cli" convert base64 "$work/text"
check "$work/text" "$cli" convert base64 --up "$work/b64"
"$cli" convert bytes "$work/text" > "$work/dump"
[ "$(head -c 47 "$work/dump")" = "$(head -c 16 "$work/text" | od -An -tx1 | tr a-f A-F | sed 's/^ //')" ] \
  || { echo "convert_bench: hex dump differs from od" >&2; exit 1; }
check "$work/text" "$cli" convert bytes --up "$work/dump"

best_ms() { # best CPU time (user + system) of $runs runs, in milliseconds. CPU time rather
  # than wall time: on a shared, loaded machine the wall clock mostly measures waiting.
  python3 - "$runs" "$@" <<'PY'
import os, resource, subprocess, sys
runs, cmd = int(sys.argv[1]), sys.argv[2:]
best = None
for _ in range(runs):
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    subprocess.run(cmd, stdout=subprocess.DEVNULL, check=True)
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    t = (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)
    best = t if best is None else min(best, t)
print("%.1f" % (best * 1000))
PY
}
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }

start_cli=$(best_ms "$cli" --version)
printf 'lanzhou-cli start-up alone (--version): %s ms\n\n' "$start_cli"
printf '| operation (10 MB, CPU ms) | peer | peer | lanzhou-cli | ratio | convert_core | ratio |\n'
printf '|---|---|---:|---:|---:|---:|---:|\n'
row() { # name, peer label, ours args..., --, peer command...
  local name=$1 label=$2; shift 2
  local ours=() peer=()
  while [ "$1" != "--" ]; do ours+=("$1"); shift; done; shift; peer=("$@")
  local p c k="-" kr="-"
  p=$(best_ms "${peer[@]}")
  c=$(best_ms "$cli" convert "${ours[@]}")
  if [ "$have_core" = 1 ]; then k=$(best_ms "$core" "${ours[@]}"); kr=$(ratio "$k" "$p"); fi
  printf '| %s | `%s` | %s | %s | %s | %s | %s |\n' "$name" "$label" "$p" "$c" "$(ratio "$c" "$p")" "$k" "$kr"
}
row "MD5" "md5sum" md5 "$work/text" -- md5sum "$work/text"
row "Base64 encode" "base64 -w0" base64 "$work/text" -- base64 -w0 "$work/text"
row "Base64 decode" "base64 -d" base64 --up "$work/b64" -- base64 -d "$work/b64"
row "hex dump" "od -An -tx1 -v" bytes "$work/text" -- od -An -tx1 -v "$work/text"
row "hex dump" "xxd" bytes "$work/text" -- xxd "$work/text"
