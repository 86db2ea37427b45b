#!/usr/bin/env bash
# What recording a send in the history adds to it: `lanzhou-cli http URL --print status` with
# and without --history, in turns, against a local server, for a small answer and a 65 KiB
# one. The history is a fresh file in a temporary data folder that fills as the runs go on.
# Prints the median wall time of each and the difference; then the page's own path, below.
# Usage: bench/history_bench.sh BUILD_FOLDER   (RUNS may be set in the environment)
set -euo pipefail
build=$(realpath "${1:-build-release}")
runs=${RUNS:-41}
cli="$build/src/cli/lanzhou-cli"
[ -x "$cli" ] || { echo "history_bench: $cli is missing"; exit 1; }

tmp=$(mktemp -d)
export XDG_DATA_HOME=$tmp/data
mkdir -p "$tmp/site"
printf '{"ok":true,"user":"zhang"}\n' >"$tmp/site/small.json"
head -c 49152 /dev/urandom | base64 -w 76 >"$tmp/site/large.txt" # about 64 KiB
python3 -m http.server 0 --bind 127.0.0.1 --directory "$tmp/site" >"$tmp/server.log" 2>&1 &
server=$!
trap 'kill $server 2>/dev/null || true; rm -rf "$tmp"' EXIT
port=""
for _ in $(seq 100); do
  port=$(grep -o 'port [0-9]*' "$tmp/server.log" | awk '{print $2}' || true)
  [ -n "$port" ] && break
  sleep 0.05
done

# Wall milliseconds of one run.
once() {
  local start end
  start=$(date +%s%N)
  "$cli" http "$@" --print status >/dev/null
  end=$(date +%s%N)
  echo $(((end - start) / 1000))
}
median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]/1000}'; }

for file in small.json large.txt; do
  url="http://127.0.0.1:$port/$file"
  once "$url" >/dev/null
  : >"$tmp/plain"
  : >"$tmp/recorded"
  for _ in $(seq "$runs"); do
    once "$url" >>"$tmp/plain"
    once "$url" --history >>"$tmp/recorded"
  done
  plain=$(median <"$tmp/plain")
  recorded=$(median <"$tmp/recorded")
  printf '%-10s without %.2f ms, with --history %.2f ms, added %.2f ms (median of %d runs each)\n' \
    "$file" "$plain" "$recorded" "$(echo "$recorded - $plain" | bc -l)" "$runs"
done
echo "sends recorded: $("$cli" history list | wc -l), load: $(cut -d' ' -f1-3 /proc/loadavg)"

# The page's path: one session, a store kept open, send and record timed apart
# (bench/history_record_bench, with -DLANZHOU_BENCH=ON), on the benchmark server's 512-byte
# file and a 64 KiB text answer, over an empty history and one of 10,000 sends.
record="$build/bench/history_record_bench"
server="$build/bench/http_bench_server"
if [ -x "$record" ] && [ -x "$server" ]; then
  "$server" 65536 >"$tmp/port" 2>/dev/null &
  server2=$!
  trap 'kill $server $server2 2>/dev/null || true; rm -rf "$tmp"' EXIT
  for _ in $(seq 100); do [ -s "$tmp/port" ] && break; sleep 0.05; done
  bench_port=$(head -n1 "$tmp/port")
  for fill in 0 10000; do
    "$record" "http://127.0.0.1:$bench_port/small.txt" 300 "$fill"
    "$record" "http://127.0.0.1:$bench_port/large" 300 "$fill"
  done
fi
