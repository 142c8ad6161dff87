#!/usr/bin/env bash
# Replays the seed corpus through fuzz_condition, then fuzzes for the given number of seconds.
# Fails on any crash, sanitizer report, assertion, timeout (5 s) or memory blow-up (2 GB).
# New inputs go to a scratch folder; a failing input is kept in <build-dir>/fuzz/condition/.
set -euo pipefail

usage="usage: $0 <build-dir> <seconds>"
build=${1:?$usage}
seconds=${2:?$usage}
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
fuzzer="$build/fuzz/condition/fuzz_condition"
if [[ ! -x $fuzzer ]]; then
  echo "$fuzzer not found: configure $build with clang++ and -DSD_BUILD_FUZZ=ON, then build" >&2
  exit 2
fi

limits=(-timeout=5 -rss_limit_mb=2048)
artifacts="$build/fuzz/condition/"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

echo "== replaying $(ls "$here/corpus" | wc -l) seeds"
"$fuzzer" "${limits[@]}" -artifact_prefix="$artifacts" "$here"/corpus/*

echo "== fuzzing for $seconds s"
"$fuzzer" "${limits[@]}" -artifact_prefix="$artifacts" -dict="$here/condition.dict" \
  -max_total_time="$seconds" -print_final_stats=1 "$scratch" "$here/corpus"
