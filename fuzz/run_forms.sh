#!/usr/bin/env bash
# What fuzz/io/run.sh and fuzz/soak/run.sh share: one libFuzzer target per form,
# fuzz/<folder>/fuzz_<folder>_<form>, each with a seed corpus in fuzz/<folder>/corpus_<form>/,
# committed failure inputs in fuzz/<folder>/crashes/<form>/ and, where there is one, a
# dictionary fuzz/<folder>/<form>.dict.
#
#   fuzz/run_forms.sh <folder> <build-dir> <seconds> <form>... [-- <libFuzzer option>...]
#
# Configures <build-dir> for fuzzing when it is not configured yet (clang++, SD_BUILD_FUZZ),
# builds the targets, then for each form replays its seeds and committed inputs and fuzzes
# for <seconds> seconds with the options given (-rss_limit_mb=2048 always). Any crash,
# timeout, leak or out-of-memory ends the script with a non-zero status; the input that
# caused it is left in <build-dir>/fuzz-<folder>/artifacts-<form>/ (add it to crashes/<form>/
# once fixed). Prints each target's runs, executions per second and coverage, and the
# target's own summary line ("soak: ...") where it prints one.
set -euo pipefail

usage="usage: $0 <folder> <build-dir> <seconds> <form>... [-- <libFuzzer option>...]"
folder=${1:?$usage}
build=${2:?$usage}
seconds=${3:?$usage}
shift 3
forms=()
while [[ $# -gt 0 && $1 != -- ]]; do
  forms+=("$1")
  shift
done
[[ ${#forms[@]} -gt 0 ]] || { echo "$usage" >&2; exit 2; }
[[ $# -gt 0 ]] && shift
limits=(-rss_limit_mb=2048 "$@")

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
here="$root/fuzz/$folder"
if [[ ! -f "$build/CMakeCache.txt" ]]; then
  cmake -S "$root" -B "$build" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DSD_BUILD_FUZZ=ON -DSD_BUILD_TESTS=OFF -DSD_BUILD_BENCH=OFF -DSD_BUILD_EXAMPLES=OFF
fi
targets=()
for form in "${forms[@]}"; do targets+=("fuzz_${folder}_$form"); done
cmake --build "$build" --target "${targets[@]}" -j "$(nproc)"

work="$build/fuzz-$folder"
mkdir -p "$work"
status=0
for form in "${forms[@]}"; do
  bin="$build/fuzz/$folder/fuzz_${folder}_$form"
  corpus="$work/corpus-$form"
  artifacts="$work/artifacts-$form/"
  mkdir -p "$corpus" "$artifacts"
  cp "$here/corpus_$form"/* "$corpus"/
  replay=("$here/corpus_$form"/*)
  if compgen -G "$here/crashes/$form/*" > /dev/null; then
    replay+=("$here/crashes/$form"/*)
  fi
  dict=()
  [[ -f "$here/$form.dict" ]] && dict=(-dict="$here/$form.dict")
  echo "== $form: replaying ${#replay[@]} inputs"
  if ! "$bin" -runs=1 "${limits[@]}" "${replay[@]}" > "$work/replay-$form.log" 2>&1; then
    tail -n 80 "$work/replay-$form.log" >&2
    echo "== $form: replay FAILED" >&2
    status=1
    continue
  fi
  echo "== $form: fuzzing for $seconds s"
  if ! "$bin" -max_total_time="$seconds" "${limits[@]}" "${dict[@]}" -print_final_stats=1 \
      -artifact_prefix="$artifacts" "$corpus" > "$work/fuzz-$form.log" 2>&1; then
    tail -n 80 "$work/fuzz-$form.log" >&2
    echo "== $form: fuzzing FAILED; inputs in $artifacts" >&2
    status=1
    continue
  fi
  execs=$(grep -o 'stat::average_exec_per_sec: *[0-9]*' "$work/fuzz-$form.log" | grep -o '[0-9]*$' || echo "?")
  runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$work/fuzz-$form.log" | grep -o '[0-9]*$' || echo "?")
  cov=$(grep -o 'cov: [0-9]*' "$work/fuzz-$form.log" | tail -n 1 || true)
  summary=$(grep -o 'soak: .*' "$work/fuzz-$form.log" | tail -n 1 || true)
  echo "== $form: ok, $runs runs, $execs execs/s, $cov${summary:+; $summary}"
done
exit $status
