#!/usr/bin/env bash
# Runs the random-edit soak under libFuzzer: fuzz_soak_edits (edit sequences) and
# fuzz_soak_texts (damaged saved texts).
#
#   fuzz/soak/run.sh <build-dir> <seconds>
#
# Configures <build-dir> for fuzzing when it is not configured yet (clang++, SD_BUILD_FUZZ),
# builds both targets, then for each: replays its seed corpus and every committed failure
# input (crashes/<form>/), and fuzzes for <seconds> seconds with -timeout=10
# -rss_limit_mb=2048. A failed soak check prints the edits of its input and aborts; any
# crash, timeout, leak or out-of-memory ends the script with a non-zero status, the input
# left in <build-dir>/fuzz-soak/artifacts-<form>/ (add it to crashes/<form>/ once fixed).
# Prints each target's runs, edits per run and executions per second.
set -euo pipefail

if [[ $# -lt 1 || $# -gt 2 ]]; then
  echo "usage: $0 <build-dir> [seconds]" >&2
  exit 2
fi
build=$1
seconds=${2:-120}
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)

if [[ ! -f "$build/CMakeCache.txt" ]]; then
  cmake -S "$root" -B "$build" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DSD_BUILD_FUZZ=ON -DSD_BUILD_TESTS=OFF -DSD_BUILD_BENCH=OFF -DSD_BUILD_EXAMPLES=OFF
fi
cmake --build "$build" --target fuzz_soak_edits fuzz_soak_texts -j "$(nproc)"

work="$build/fuzz-soak"
mkdir -p "$work"
limits=(-timeout=10 -rss_limit_mb=2048 -max_len=1024)
status=0
for form in edits texts; do
  bin="$build/fuzz/soak/fuzz_soak_$form"
  corpus="$work/corpus-$form"
  artifacts="$work/artifacts-$form/"
  mkdir -p "$corpus" "$artifacts"
  cp "$here/corpus_$form"/* "$corpus"/
  replay=("$here/corpus_$form"/*)
  if compgen -G "$here/crashes/$form/*" > /dev/null; then
    replay+=("$here/crashes/$form"/*)
  fi
  echo "== $form: replaying ${#replay[@]} inputs"
  if ! "$bin" -runs=1 "${limits[@]}" "${replay[@]}" > "$work/replay-$form.log" 2>&1; then
    tail -n 80 "$work/replay-$form.log" >&2
    echo "== $form: replay FAILED" >&2
    status=1
    continue
  fi
  echo "== $form: fuzzing for $seconds s"
  if ! "$bin" -max_total_time="$seconds" "${limits[@]}" -print_final_stats=1 \
      -artifact_prefix="$artifacts" "$corpus" > "$work/fuzz-$form.log" 2>&1; then
    tail -n 80 "$work/fuzz-$form.log" >&2
    echo "== $form: fuzzing FAILED; inputs in $artifacts" >&2
    status=1
    continue
  fi
  execs=$(grep -o 'stat::average_exec_per_sec: *[0-9]*' "$work/fuzz-$form.log" | grep -o '[0-9]*$' || echo "?")
  soak=$(grep -o 'soak: .*' "$work/fuzz-$form.log" | tail -n 1 || true)
  cov=$(grep -o 'cov: [0-9]*' "$work/fuzz-$form.log" | tail -n 1 || true)
  echo "== $form: ok, $execs execs/s, $cov; $soak"
done
exit $status
