#!/usr/bin/env bash
# Fuzzes the XML and the JSON parser.
#
#   fuzz/io/run.sh <build-dir> <seconds>
#
# Configures <build-dir> for fuzzing when it is not configured yet (clang++, SD_BUILD_FUZZ;
# the targets carry their own instrumented copy of the layers), builds the two targets, then
# for each target: replays the seed corpus and every committed crash input (crashes/<form>/),
# and fuzzes for <seconds> seconds with -timeout=5 -rss_limit_mb=2048. Any crash, timeout,
# leak or out-of-memory ends the script with a non-zero status; the input that caused it is
# left in <build-dir>/fuzz-io/artifacts-<form>/ (add it to crashes/<form>/ once fixed).
# Prints each target's executions per second.
set -euo pipefail

if [[ $# -lt 1 || $# -gt 2 ]]; then
  echo "usage: $0 <build-dir> [seconds]" >&2
  exit 2
fi
build=$1
seconds=${2:-60}
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)

if [[ ! -f "$build/CMakeCache.txt" ]]; then
  cmake -S "$root" -B "$build" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DSD_BUILD_FUZZ=ON -DSD_BUILD_TESTS=OFF -DSD_BUILD_BENCH=OFF -DSD_BUILD_EXAMPLES=OFF
fi
cmake --build "$build" --target fuzz_io_xml fuzz_io_json -j "$(nproc)"

work="$build/fuzz-io"
mkdir -p "$work"
status=0
for form in xml json; do
  bin="$build/fuzz/io/fuzz_io_$form"
  corpus="$work/corpus-$form"
  artifacts="$work/artifacts-$form/"
  mkdir -p "$corpus" "$artifacts"
  cp "$here/corpus_$form"/* "$corpus"/
  replay=("$here/corpus_$form"/*)
  if compgen -G "$here/crashes/$form/*" > /dev/null; then
    replay+=("$here/crashes/$form"/*)
  fi
  echo "== $form: replaying ${#replay[@]} inputs"
  if ! "$bin" -runs=1 -timeout=5 -rss_limit_mb=2048 "${replay[@]}" > "$work/replay-$form.log" 2>&1; then
    cat "$work/replay-$form.log" >&2
    echo "== $form: replay FAILED" >&2
    status=1
    continue
  fi
  echo "== $form: fuzzing for $seconds s"
  if ! "$bin" -max_total_time="$seconds" -timeout=5 -rss_limit_mb=2048 -print_final_stats=1 \
      -dict="$here/$form.dict" -artifact_prefix="$artifacts" "$corpus" > "$work/fuzz-$form.log" 2>&1; then
    tail -n 60 "$work/fuzz-$form.log" >&2
    echo "== $form: fuzzing FAILED; inputs in $artifacts" >&2
    status=1
    continue
  fi
  execs=$(grep -o 'stat::average_exec_per_sec: *[0-9]*' "$work/fuzz-$form.log" | grep -o '[0-9]*$' || echo "?")
  runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$work/fuzz-$form.log" | grep -o '[0-9]*$' || echo "?")
  cov=$(grep -o 'cov: [0-9]*' "$work/fuzz-$form.log" | tail -n 1 || true)
  echo "== $form: ok, $runs runs, $execs execs/s, $cov"
done
exit $status
