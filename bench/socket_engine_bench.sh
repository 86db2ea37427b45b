#!/usr/bin/env bash
# Echo throughput and connection churn of the socket engine with one worker
# (bench/socket_engine/engine_echo_server) against the same echo server on libuv
# (uv_echo_server): every arrival copied into a buffer of its own, sent back, freed when the
# send ends; both send without the kernel's small-segment delay. One load generator of ours
# (echo_load, plain epoll) meets each server in turn, several runs alternating; the server
# runs on one processor and the load on the other. Three measures: echo throughput with
# little in flight (each connection waits for its 8 KiB to come back) and with much in
# flight (256 KiB streaming on each), and connection churn.
# Usage: bench/socket_engine_bench.sh BUILD_FOLDER
#   (RUNS, SECONDS_PER_RUN, CONNECTIONS and CONCURRENCY may be set in the environment)
set -euo pipefail
build=$(realpath "${1:-build-release}")
runs=${RUNS:-5}
seconds=${SECONDS_PER_RUN:-3}
connections=${CONNECTIONS:-16}
concurrency=${CONCURRENCY:-50}
dir="$build/bench/socket_engine"
for program in engine_echo_server uv_echo_server echo_load; do
  [ -x "$dir/$program" ] || { echo "socket_engine_bench: $dir/$program is missing (configure with -DLANZHOU_BENCH=ON)"; exit 1; }
done
# The server on the last processor, the load on the first, when there are two.
last=$(( $(nproc) - 1 ))
pin_server=(taskset -c "$last")
pin_load=(taskset -c 0)
command -v taskset >/dev/null || { pin_server=(); pin_load=(); }

tmp=$(mktemp -d)
server_pid=
cleanup() {
  [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null || true
  rm -rf "$tmp"
}
trap cleanup EXIT

start_server() {
  : >"$tmp/port"
  "${pin_server[@]}" "$dir/$1" >"$tmp/port" &
  server_pid=$!
  for _ in $(seq 100); do [ -s "$tmp/port" ] && break; sleep 0.05; done
  [ -s "$tmp/port" ] || { echo "socket_engine_bench: $1 did not start"; exit 1; }
}

stop_server() {
  kill "$server_pid"
  wait "$server_pid" || true
  server_pid=
}

# "count seconds server-cpu" from echo_load's line: load MODE CONNECTIONS [IN-FLIGHT]
load() {
  "${pin_load[@]}" "$dir/echo_load" "$1" "$(head -n1 "$tmp/port")" "$2" "$seconds" "$server_pid" ${3:+"$3"} |
    sed -E 's/[a-z_]+=//g'
}

for _ in $(seq "$runs"); do
  for server in engine_echo_server uv_echo_server; do
    start_server "$server"
    load throughput "$connections" 8192 >>"$tmp/$server.paced"
    load throughput "$connections" 262144 >>"$tmp/$server.streaming"
    load churn "$concurrency" >>"$tmp/$server.churn"
    stop_server
  done
done

median() { sort -g | awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)] }'; }
# Per run: the rate per second (of MB or connections), and the server's processor
# microseconds per MB or per connection.
rates() { awk -v scale="$2" '{ printf "%.3f %.3f\n", $1 / scale / $2, $3 * 1e6 / ($1 / scale) }' "$1"; }
figure() { rates "$tmp/$1" "$2" | cut -d' ' -f"$3" | median; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / (b > 0 ? b : 1) }'; }
# One measure: its rate and processor-time rows, engine and libuv side by side.
rows() {
  local kind=$1 scale=$2 label=$3 unit=$4 format=$5
  local engine uv engine_cpu uv_cpu
  engine=$(figure "engine_echo_server.$kind" "$scale" 1)
  uv=$(figure "uv_echo_server.$kind" "$scale" 1)
  engine_cpu=$(figure "engine_echo_server.$kind" "$scale" 2)
  uv_cpu=$(figure "uv_echo_server.$kind" "$scale" 2)
  printf "| %s | $format | $format | %s |\n" "$label" "$engine" "$uv" "$(ratio "$engine" "$uv")"
  printf '| server processor time per %s, µs | %.1f | %.1f | %s |\n' "$unit" "$engine_cpu" "$uv_cpu" \
    "$(ratio "$engine_cpu" "$uv_cpu")"
}

echo "Echo on loopback, median of $runs runs of $seconds s each; server on processor $last, load on processor 0"
echo
echo "| measure | socket engine, 1 worker | libuv $(pkg-config --modversion libuv 2>/dev/null || true) | engine / libuv |"
echo "|---|---:|---:|---:|"
rows paced 1e6 "throughput, $connections connections with 8 KiB in flight each, MB/s" "MB echoed" "%.1f"
rows streaming 1e6 "throughput, $connections connections with 256 KiB in flight each, MB/s" "MB echoed" "%.1f"
rows churn 1 "churn, $concurrency at a time (connect, 64 bytes there and back, close), connections/s" "connection" "%.0f"
