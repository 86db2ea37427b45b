#!/usr/bin/env bash
# MD5, Base64 both ways and the hex dump of a 10 MB text through `lanzhou-cli convert`, each
# against the matching coreutils command on the same file. lanzhou-cli runs twice: on the file
# (plain ASCII: MD5 and Base64 take the byte path, without Qt) and on the same bytes through a
# pipe (the full module, with Qt, which is what text outside ASCII always takes). Then MD5 and
# Base64 of 10 MB of Chinese text, which go through GBK in the full module. For each whole
# process: the best and the median CPU time (user + system) of N runs, and the ratio to the
# peer's (below 1.0: faster than the peer).
# usage: bench/convert_bench.sh BUILD_DIR [RUNS]
set -euo pipefail
build=$(realpath "${1:-build-release}")
runs=${2:-7}
cli="$build/src/cli/lanzhou-cli"
[ -x "$cli" ] || { echo "convert_bench: $cli not built" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# 10 MB of printable ASCII text in lines (its GBK bytes are its UTF-8 bytes, so every
# program sees the same bytes), and its Base64 form for the decoders.
head -c 7864320 /dev/urandom | base64 -w 76 > "$work/text"
base64 -w0 "$work/text" > "$work/b64"
# 10 MB of Chinese text in lines, half of it ASCII: every character has a GBK form.
python3 - "$work/chinese" <<'PY'
import random, sys
random.seed(13)
han = [chr(c) for c in range(0x4E00, 0x4E00 + 3000)]
lines, size = [], 0
while size < 10_000_000:
    line = "".join(random.choice(han) if random.random() < 0.5 else random.choice("abcdefghij ,.") for _ in range(60))
    data = (line + "\n").encode()
    lines.append(data)
    size += len(data)
open(sys.argv[1], "wb").write(b"".join(lines))
PY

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
# MD5 and Base64 of a plain ASCII file take the byte path, which never loads Qt; a run that
# loads it measures something else.
for args in "md5 $work/text" "base64 $work/text" "base64 --up $work/b64"; do
  # shellcheck disable=SC2086
  if LD_DEBUG=files "$cli" convert $args 2>&1 >/dev/null | grep -q libQt6Core; then
    echo "convert_bench: convert $args loaded Qt: the byte path was not taken" >&2; exit 1
  fi
done

times_ms() { # [--pipe FILE] COMMAND...: "best median" CPU time (user + system) of $runs runs, in
  # milliseconds; with --pipe, FILE's bytes are written to the command through a pipe (by this
  # script, whose own time is not counted). CPU time rather than wall time: on a shared, loaded
  # machine the wall clock mostly measures waiting.
  python3 - "$runs" "$@" <<'PY'
import resource, statistics, subprocess, sys
runs, cmd = int(sys.argv[1]), sys.argv[2:]
data = None
if cmd[0] == "--pipe":
    data, cmd = open(cmd[1], "rb").read(), cmd[2:]
times = []
for _ in range(runs):
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    subprocess.run(cmd, input=data, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    times.append((after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime))
print("%.1f %.1f" % (min(times) * 1000, statistics.median(times) * 1000))
PY
}
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }

read -r start_best start_median < <(times_ms "$cli" --version)
printf 'lanzhou-cli start-up alone (--version): %s ms best, %s ms median\n\n' "$start_best" "$start_median"
printf '| operation (10 MB, CPU ms, best / median of %s) | peer | peer | lanzhou-cli, file | ratio | lanzhou-cli, pipe | ratio |\n' "$runs"
printf '|---|---|---:|---:|---:|---:|---:|\n'
row() { # name, peer label, input file, ours args..., --, peer command...
  local name=$1 label=$2 input=$3; shift 3
  local ours=() peer=()
  while [ "$1" != "--" ]; do ours+=("$1"); shift; done; shift; peer=("$@")
  local pb pm cb cm kb km
  read -r pb pm < <(times_ms "${peer[@]}")
  read -r cb cm < <(times_ms "$cli" convert "${ours[@]}" "$input")
  read -r kb km < <(times_ms --pipe "$input" "$cli" convert "${ours[@]}")
  printf '| %s | `%s` | %s / %s | %s / %s | %s / %s | %s / %s | %s / %s |\n' "$name" "$label" "$pb" "$pm" "$cb" "$cm" \
    "$(ratio "$cb" "$pb")" "$(ratio "$cm" "$pm")" "$kb" "$km" "$(ratio "$kb" "$pb")" "$(ratio "$km" "$pm")"
}
row "MD5" "md5sum" "$work/text" md5 -- md5sum "$work/text"
row "Base64 encode" "base64 -w0" "$work/text" base64 -- base64 -w0 "$work/text"
row "Base64 decode" "base64 -d" "$work/b64" base64 --up -- base64 -d "$work/b64"
row "hex dump" "od -An -tx1 -v" "$work/text" bytes -- od -An -tx1 -v "$work/text"
row "hex dump" "xxd" "$work/text" bytes -- xxd "$work/text"
# The peers work on the UTF-8 bytes, lanzhou-cli on the GBK bytes: the same text, other results.
row "MD5, Chinese text" "md5sum" "$work/chinese" md5 -- md5sum "$work/chinese"
row "Base64 encode, Chinese text" "base64 -w0" "$work/chinese" base64 -- base64 -w0 "$work/chinese"
