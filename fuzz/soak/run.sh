#!/usr/bin/env bash
# Runs the random-edit soak under libFuzzer: fuzz_soak_edits (edit sequences) and
# fuzz_soak_texts (damaged saved texts), with -timeout=10 -max_len=1024. A failed soak check
# prints the edits of its input and aborts (see fuzz/run_forms.sh for the rest).
#
#   fuzz/soak/run.sh <build-dir> [seconds]
set -euo pipefail
if [[ $# -lt 1 || $# -gt 2 ]]; then
  echo "usage: $0 <build-dir> [seconds]" >&2
  exit 2
fi
exec bash "$(dirname "$0")/../run_forms.sh" soak "$1" "${2:-120}" edits texts -- -timeout=10 -max_len=1024
