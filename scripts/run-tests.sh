#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test suite. Extra arguments go to cmake
# (for example -DSD_SANITIZE=address,undefined); BUILD_DIR chooses the build directory.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${BUILD_DIR:-$root/build}"
bash "$root/scripts/setup.sh"
BUILD_DIR="$build" bash "$root/scripts/configure.sh" -DSD_BUILD_TESTS=ON "$@"
ctest --test-dir "$build" --output-on-failure -j "${JOBS:-$(nproc)}"
