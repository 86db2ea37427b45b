#!/usr/bin/env bash
# A large text answer (64 MiB of UTF-8 lines sent as text/plain without a charset) on
# loopback from bench/http_bench_server: `lanzhou-cli http URL --print status` against
# `curl -s -o /dev/null URL`, whole processes run alternately in one run, with their peak
# resident memory; then the POST调试 page itself (bench/http_page_driver: the real window,
# offscreen, sending to the same server) with its peak memory and the longest time its event
# loop did not turn.
# Usage: bench/http_large_bench.sh BUILD_FOLDER   (RUNS and SIZE in bytes may be set in the environment)
set -euo pipefail
build=$(realpath "${1:-build-release}")
runs=${RUNS:-7}
size=${SIZE:-67108864}
server="$build/bench/http_bench_server"
cli="$build/src/cli/lanzhou-cli"
driver="$build/bench/http_page_driver"
for program in "$server" "$cli"; do
  [ -x "$program" ] || { echo "http_large_bench: $program is missing (configure with -DLANZHOU_BENCH=ON)"; exit 1; }
done
command -v curl >/dev/null || { echo "http_large_bench: the curl command is not installed"; exit 1; }

tmp=$(mktemp -d)
"$server" "$size" >"$tmp/port" 2>/dev/null &
server_pid=$!
trap 'kill "$server_pid" 2>/dev/null || true; rm -rf "$tmp"' EXIT
for _ in $(seq 200); do [ -s "$tmp/port" ] && break; sleep 0.05; done
url="http://127.0.0.1:$(head -n1 "$tmp/port")/large.txt"

# One whole-process run: "wall-ms cpu-ms peak-KiB" (CPU = user + system time).
run() {
  /usr/bin/time -f '%e %U %S %M' -o "$tmp/time" "$@" >"$tmp/out"
  awk '{ printf "%d %d %d\n", $1 * 1000, ($2 + $3) * 1000, $4 }' "$tmp/time"
}
median() { sort -n | awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)] }'; }
largest() { sort -n | tail -n1; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / (b > 0 ? b : 1) }'; }

run curl -s -o /dev/null "$url" >/dev/null  # warm-up: the server's pages, the page cache
run "$cli" http "$url" --print status >/dev/null
echo "lanzhou-cli says: $(cat "$tmp/out")"
: >"$tmp/ours"
: >"$tmp/curl"
for _ in $(seq "$runs"); do
  run "$cli" http "$url" --print status >>"$tmp/ours"
  run curl -s -o /dev/null "$url" >>"$tmp/curl"
done
column() { cut -d' ' -f"$2" "$tmp/$1"; }
ours_wall=$(column ours 1 | median); ours_cpu=$(column ours 2 | median); ours_rss=$(column ours 3 | largest)
curl_wall=$(column curl 1 | median); curl_cpu=$(column curl 2 | median); curl_rss=$(column curl 3 | largest)

echo
echo "A $size-byte text answer on loopback, median of $runs alternating runs (peak memory: the largest)"
echo
echo "| client | wall ms | wall ratio | CPU ms | CPU ratio | peak RSS KiB | peak / body |"
echo "|---|---|---|---|---|---|---|"
printf '| lanzhou-cli http --print status | %d | %s | %d | %s | %d | %s |\n' "$ours_wall" "$(ratio "$ours_wall" "$curl_wall")" \
  "$ours_cpu" "$(ratio "$ours_cpu" "$curl_cpu")" "$ours_rss" "$(ratio $((ours_rss * 1024)) "$size")"
printf '| curl %s -o /dev/null | %d | 1.00 | %d | 1.00 | %d | %s |\n' "$(curl --version | head -n1 | cut -d' ' -f2)" \
  "$curl_wall" "$curl_cpu" "$curl_rss" "$(ratio $((curl_rss * 1024)) "$size")"

if [ -x "$driver" ]; then
  echo
  echo "The POST调试 page (offscreen window, one send; peak: VmHWM of the whole process):"
  echo
  QT_QPA_PLATFORM=offscreen "$driver" "$url" "$size" 2>/dev/null
  echo
  echo "The same page and driver with a small answer (the event loop's stalls on this machine without a large body):"
  echo
  QT_QPA_PLATFORM=offscreen "$driver" "${url%/large.txt}/small.txt" 512 2>/dev/null | tail -n1
fi
