#!/usr/bin/env bash
# An answer without end (text/plain, no length, as fast as the client reads) on loopback from
# bench/http_bench_server: `lanzhou-cli http URL --max-body 64M`, printing everything it shows
# and only the status, with its peak resident memory from /usr/bin/time -v; beside it curl
# cut at the same 64 MiB by `head -c`. The goal: lanzhou-cli stays under 300 MB.
# Usage: bench/http_endless_bench.sh BUILD_FOLDER   (LIMIT, as --max-body takes it, may be set)
set -euo pipefail
build=$(realpath "${1:-build-release}")
limit=${LIMIT:-64M}
server="$build/bench/http_bench_server"
cli="$build/src/cli/lanzhou-cli"
for program in "$server" "$cli"; do
  [ -x "$program" ] || { echo "http_endless_bench: $program is missing (configure with -DLANZHOU_BENCH=ON)"; exit 1; }
done

tmp=$(mktemp -d)
"$server" 1024 >"$tmp/port" 2>/dev/null &
server_pid=$!
trap 'kill "$server_pid" 2>/dev/null || true; rm -rf "$tmp"' EXIT
for _ in $(seq 200); do [ -s "$tmp/port" ] && break; sleep 0.05; done
url="http://127.0.0.1:$(head -n1 "$tmp/port")/endless"

# The first line a run printed, fit for a table cell.
said() { head -n1 "$tmp/out" | cut -c1-120 | sed 's/|/\\|/g'; }

# One whole-process run: "wall-s peak-KiB exit-status".
run() {
  local status=0
  /usr/bin/time -v -o "$tmp/time" "$@" >"$tmp/out" 2>"$tmp/err" || status=$?
  awk -v s="$status" -F': ' '/Elapsed \(wall clock\)/ { w = $2 } /Maximum resident set size/ { m = $2 }
    END { printf "%s %d %d\n", w, m, s }' "$tmp/time"
}

echo "An endless answer, stopped at --max-body $limit (peak memory from /usr/bin/time -v)"
echo
echo "| client | wall (m:ss) | peak RSS KiB | exit status | says |"
echo "|---|---|---|---|---|"
read -r wall rss status < <(run "$cli" http "$url" --max-body "$limit")
printf '| lanzhou-cli http --max-body %s (status, headers, body) | %s | %d | %d | %s |\n' "$limit" "$wall" "$rss" "$status" "$(said)"
read -r wall rss status < <(run "$cli" http "$url" --max-body "$limit" --print status)
printf '| lanzhou-cli http --max-body %s --print status | %s | %d | %d | %s |\n' "$limit" "$wall" "$rss" "$status" "$(said)"
if command -v curl >/dev/null; then
  bytes=$(numfmt --from=iec "$limit")
  read -r wall rss status < <(run bash -c "curl -s '$url' | head -c $bytes >/dev/null")
  printf '| curl %s \\| head -c %s (the shell, curl and head together) | %s | %d | %d | |\n' \
    "$(curl --version | head -n1 | cut -d' ' -f2)" "$bytes" "$wall" "$rss" "$status"
fi
