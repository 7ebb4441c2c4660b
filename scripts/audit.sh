#!/usr/bin/env bash
# Sets up the machine, builds the program and audits the sites given as arguments.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
bash "$root/scripts/setup.sh" >&2
bash "$root/scripts/build.sh" "$root/build-release" -DCMAKE_BUILD_TYPE=Release >&2
exec "$root/build-release/korvane-web-audit" "$@"
