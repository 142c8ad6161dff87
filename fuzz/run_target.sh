#!/usr/bin/env bash
# What every fuzz/<name>/run.sh does: replays the seed corpus of fuzz/<name> through
# fuzz_<name>, then fuzzes for the given number of seconds with fuzz/<name>/<name>.dict.
# Fails on any crash, sanitizer report, assertion, timeout (5 s) or memory blow-up (2 GB).
# New inputs go to a scratch folder; a failing input is kept in <build-dir>/fuzz/<name>/.
# Usage: run_target.sh <name> <build-dir> <seconds>
set -euo pipefail

usage="usage: $0 <name> <build-dir> <seconds>"
name=${1:?$usage}
build=${2:?$usage}
seconds=${3:?$usage}
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/$name" && pwd)
fuzzer="$build/fuzz/$name/fuzz_$name"
if [[ ! -x $fuzzer ]]; then
  echo "$fuzzer not found: configure $build with clang++ and -DSD_BUILD_FUZZ=ON, then build" >&2
  exit 2
fi

limits=(-timeout=5 -rss_limit_mb=2048)
artifacts="$build/fuzz/$name/"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

echo "== replaying $(ls "$here/corpus" | wc -l) seeds"
"$fuzzer" "${limits[@]}" -artifact_prefix="$artifacts" "$here"/corpus/*

echo "== fuzzing for $seconds s"
"$fuzzer" "${limits[@]}" -artifact_prefix="$artifacts" -dict="$here/$name.dict" \
  -max_total_time="$seconds" -print_final_stats=1 "$scratch" "$here/corpus"
