#!/usr/bin/env bash
# Sets up the machine, builds with AddressSanitizer and UndefinedBehaviorSanitizer (warnings as
# errors), checks the formatting and runs every test (unit tests and end-to-end tests of the
# built binary), builds the Debian package and checks it installed in a scratch root, then runs
# each fuzz target briefly over its saved crash inputs and seeds.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh build-asan -DCMAKE_BUILD_TYPE=Debug -DKWA_SANITIZE=ON -DKWA_WERROR=ON
bash scripts/check-format.sh
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
ctest --test-dir build-asan --output-on-failure -j2 "$@"
bash scripts/check-package.sh
bash scripts/fuzz.sh 10
