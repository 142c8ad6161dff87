#!/usr/bin/env bash
# Installs what is missing, builds, and runs the example program: the diagram example when
# it is there, else the framework example.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${BUILD_DIR:-$root/build}"
bash "$root/scripts/setup.sh"
BUILD_DIR="$build" bash "$root/scripts/configure.sh" -DSD_BUILD_EXAMPLES=ON
if [ -x "$build/examples/diagram_example" ]; then
  exec "$build/examples/diagram_example"
fi
exec "$build/examples/framework_example"
