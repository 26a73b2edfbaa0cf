#!/usr/bin/env bash
# make bench: generates the benchmark libraries and runs the host benchmarks on them.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${1:-build}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for n in 1000 10000; do
  echo "== $n notes"
  node bench/generate-library.mjs "$work/lib-$n" "$n" >/dev/null
  "$BUILD/tavlo_bench" "$work/lib-$n" "$work/state-$n"
  rm -rf "$work/state-$n"
done
node bench/render-bench.mjs
node bench/web-bench.mjs "$BUILD"
node bench/library-bench.mjs "$BUILD"
node bench/window-bench.mjs "$BUILD"
