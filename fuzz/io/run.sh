#!/usr/bin/env bash
# Fuzzes the XML and the JSON parser (fuzz_io_xml, fuzz_io_json), each with its dictionary,
# -timeout=5 (see fuzz/run_forms.sh for the rest).
#
#   fuzz/io/run.sh <build-dir> [seconds]
set -euo pipefail
if [[ $# -lt 1 || $# -gt 2 ]]; then
  echo "usage: $0 <build-dir> [seconds]" >&2
  exit 2
fi
exec bash "$(dirname "$0")/../run_forms.sh" io "$1" "${2:-60}" xml json -- -timeout=5
