#!/usr/bin/env bash
# Builds the Debian package from a Release build of its own (build-package/, no tests) and
# prints the package's path on the last line: install it with apt install ./<that path>.
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${KWA_PACKAGE_DIR:-build-package}
bash scripts/build.sh "$dir" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF
rm -f "$dir"/korvane-web-audit_*.deb
(cd "$dir" && cpack -G DEB >/dev/null)
debs=("$dir"/korvane-web-audit_*.deb)
echo "$(pwd)/${debs[0]}"
