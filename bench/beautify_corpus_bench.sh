#!/usr/bin/env bash
# `lanzhou-cli beautify` against js-beautify on a corpus of real bundles: one file of each of
# several npm packages (bench/beautify_corpus/package.json, pinned versions) minified by
# terser with its defaults (bench/beautify_corpus/make_corpus.js). The packages, terser and
# js-beautify are installed into the cache folder, never into the repository. For each bundle:
# the two outputs compared (line breaks aside), each differing hunk sorted into the documented
# differences by bench/beautify_corpus/compare.js (a hunk of no known kind fails the run),
# then the best wall time of N whole processes of each and the ratio.
# usage: bench/beautify_corpus_bench.sh BUILD_DIR [RUNS]
set -euo pipefail
build=$(realpath "${1:-build-release}")
runs=${2:-5}
here=$(cd "$(dirname "$0")" && pwd)
cli="$build/src/cli/lanzhou-cli"
[ -x "$cli" ] || { echo "beautify_corpus_bench: $cli not built" >&2; exit 1; }
command -v node > /dev/null || { echo "beautify_corpus_bench: node not installed" >&2; exit 1; }

cache="${XDG_CACHE_HOME:-$HOME/.cache}/lanzhou/bench/beautify-corpus"
mkdir -p "$cache"
# Installed again whenever the pinned list changes; the corpus is made again with it.
if ! cmp -s "$here/beautify_corpus/package.json" "$cache/package.json" || [ ! -d "$cache/node_modules/terser" ]; then
  cp "$here/beautify_corpus/package.json" "$cache/package.json"
  rm -rf "$cache/corpus"
  (cd "$cache" && npm install --no-audit --no-fund --no-package-lock --loglevel=error > /dev/null)
fi
if ! cmp -s "$here/beautify_corpus/make_corpus.js" "$cache/make_corpus.js" || [ ! -d "$cache/corpus" ]; then
  rm -rf "$cache/corpus"
  node "$here/beautify_corpus/make_corpus.js" "$cache/node_modules" "$cache/corpus" > /dev/null
  cp "$here/beautify_corpus/make_corpus.js" "$cache/make_corpus.js"
fi
jsb="$cache/node_modules/js-beautify/js/bin/js-beautify.js"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

best_ms() { # best wall time of $runs runs, in milliseconds
  local best=999999999 s e t
  for _ in $(seq "$runs"); do
    s=$(date +%s%N); "$@" > /dev/null; e=$(date +%s%N)
    t=$(( (e - s) / 1000 )); [ "$t" -lt "$best" ] && best=$t
  done
  printf '%d.%03d' $((best / 1000)) $((best % 1000))
}

printf 'load average before: %s\n\n' "$(cut -d' ' -f1-3 /proc/loadavg)"
printf '| bundle (terser %s) | bytes | lines out | `lanzhou-cli beautify`, best of %d, ms | js-beautify %s, ms | ratio | differing lines, by kind |\n' \
  "$(node -p "require('$cache/node_modules/terser/package.json').version")" "$runs" \
  "$(node -p "require('$cache/node_modules/js-beautify/package.json').version")"
printf '|---|---:|---:|---:|---:|---:|---|\n'
status=0
for bundle in "$cache"/corpus/*.js; do
  name=$(basename "$bundle" .min.js)
  ours=("$cli" beautify "$bundle")
  peer=(node "$jsb" -s 4 -m 2 -b collapse "$bundle")
  "${ours[@]}" | sed 's/\r$//' > "$work/ours"
  "${peer[@]}" > "$work/peer"
  kinds=$(diff "$work/ours" "$work/peer" | node "$here/beautify_corpus/compare.js" 2> "$work/other") || true
  if [ -s "$work/other" ]; then
    echo "beautify_corpus_bench: $name: differences of no documented kind:" >&2
    head -20 "$work/other" >&2
    status=1
  fi
  ours_ms=$(best_ms "${ours[@]}")
  peer_ms=$(best_ms "${peer[@]}")
  printf '| %s | %s | %s | %s | %s | %sx | %s |\n' "$name" "$(stat -c %s "$bundle")" "$(wc -l < "$work/ours")" \
    "$ours_ms" "$peer_ms" "$(awk -v a="$peer_ms" -v b="$ours_ms" 'BEGIN { printf "%.1f", a / b }')" "$kinds"
done
printf '\nload average after: %s\n' "$(cut -d' ' -f1-3 /proc/loadavg)"
exit "$status"
