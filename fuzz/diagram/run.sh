#!/usr/bin/env bash
# Replays the seed corpus through fuzz_diagram, then fuzzes for the given number of seconds.
# Fails on any crash, sanitizer report, assertion, timeout (5 s) or memory blow-up (2 GB).
# New inputs go to a scratch folder; a failing input is kept in <build-dir>/fuzz/diagram/.
# Usage: run.sh <build-dir> <seconds>
exec "$(dirname "${BASH_SOURCE[0]}")/../run_target.sh" diagram "$@"
