#!/usr/bin/env bash
# 1,000 sequential GETs of a small file over one kept-alive connection on loopback:
# HttpSession (bench/http_session_bench) against the curl command fetching the same 1,000
# URLs in one run (a config file listing them). Both talk to bench/http_bench_server.
# Usage: bench/http_bench.sh BUILD_FOLDER   (COUNT and RUNS may be set in the environment)
set -euo pipefail
build=$(realpath "${1:-build-release}")
count=${COUNT:-1000}
runs=${RUNS:-7}
server="$build/bench/http_bench_server"
ours="$build/bench/http_session_bench"
for program in "$server" "$ours"; do
  [ -x "$program" ] || { echo "http_bench: $program is missing (configure with -DLANZHOU_BENCH=ON)"; exit 1; }
done
command -v curl >/dev/null || { echo "http_bench: the curl command is not installed"; exit 1; }

tmp=$(mktemp -d)
"$server" >"$tmp/port" 2>"$tmp/connections" &
server_pid=$!
trap 'kill "$server_pid" 2>/dev/null || true; rm -rf "$tmp"' EXIT
for _ in $(seq 100); do [ -s "$tmp/port" ] && break; sleep 0.05; done
base="http://127.0.0.1:$(head -n1 "$tmp/port")/small.txt"
for i in $(seq 1 "$count"); do
  printf 'url = "%s?n=%d"\noutput = "/dev/null"\n' "$base" "$i"
done >"$tmp/curl.cfg"

# One whole-process run: "wall-ms cpu-ms" (CPU = user + system time of the client, which
# a loaded machine disturbs less than wall time); the connections it opened go to $tmp/last.
run() {
  local before after times
  before=$(wc -l <"$tmp/connections")
  times=$( { TIMEFORMAT='%3R %3U %3S'; time "$@" >/dev/null; } 2>&1 )
  after=$(wc -l <"$tmp/connections")
  echo $((after - before)) >"$tmp/last"
  awk '{ printf "%d %d\n", $1 * 1000, ($2 + $3) * 1000 }' <<<"$times"
}

median() { sort -n | awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)] }'; }

: >"$tmp/ours"
: >"$tmp/curl"
run "$ours" "$base" "$count" >/dev/null  # warm-up
for _ in $(seq "$runs"); do
  run "$ours" "$base" "$count" >>"$tmp/ours"
  ours_connections=$(cat "$tmp/last")
  run curl -s -K "$tmp/curl.cfg" >>"$tmp/curl"
  curl_connections=$(cat "$tmp/last")
done
ours_wall=$(cut -d' ' -f1 "$tmp/ours" | median)
ours_cpu=$(cut -d' ' -f2 "$tmp/ours" | median)
curl_wall=$(cut -d' ' -f1 "$tmp/curl" | median)
curl_cpu=$(cut -d' ' -f2 "$tmp/curl" | median)
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / (b > 0 ? b : 1) }'; }

echo "$count sequential GETs of a $(curl -s "$base" | wc -c)-byte file on loopback, median of $runs runs"
echo
echo "| client | connections | wall ms | µs per request | wall ratio | CPU ms | CPU ratio |"
echo "|---|---|---|---|---|---|---|"
printf '| HttpSession (http_session_bench) | %d | %d | %d | %s | %d | %s |\n' "$ours_connections" "$ours_wall" \
  $((ours_wall * 1000 / count)) "$(ratio "$ours_wall" "$curl_wall")" "$ours_cpu" "$(ratio "$ours_cpu" "$curl_cpu")"
printf '| curl %s -K (one run) | %d | %d | %d | 1.00 | %d | 1.00 |\n' "$(curl --version | head -n1 | cut -d' ' -f2)" \
  "$curl_connections" "$curl_wall" $((curl_wall * 1000 / count)) "$curl_cpu"
