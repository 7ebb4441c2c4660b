#!/usr/bin/env bash
# Installs everything korvane-web-audit and its tests need on a Debian 12 machine.
# Idempotent: packages already present are left alone, npm tools already on PATH are not reinstalled.
set -euo pipefail

SUDO=""
if [[ $(id -u) -ne 0 ]]; then SUDO="sudo"; fi

APT_PACKAGES=(
  build-essential cmake pkg-config git clang-format ccache ninja-build
  libcli11-dev libcurl4-openssl-dev libre2-dev liburiparser-dev libexpat1-dev
  nlohmann-json3-dev libcpp-httplib-dev libgtest-dev libgmock-dev libbenchmark-dev
  libsqlite3-dev libpq-dev zlib1g-dev  # the run history: SQLite, a PostgreSQL client, compression
  postgresql  # tests only: a throwaway PostgreSQL server for the shared history store
  chromium chromium-driver poppler-utils ghostscript pdftk fonts-noto-color-emoji
  wget nginx-light ca-certificates
  xvfb  # a virtual display: sitespeed.io sends a session only from a browser with a window
  python3-jsonschema  # tests only: validates results.json against its schema
  python3-junitparser  # tests only: reads junit.xml as CI test-report viewers do
  parallel  # tests only: runs the shards of one page list side by side
  clang-16 libclang-rt-16-dev
  lintian man-db  # the package check: lintian, and man -l on the installed page
  zsh fish  # tests only: the completion scripts are tried in each shell
)
# Node.js often comes from another source that bundles npm; Debian's packages only when npm is absent.
if ! command -v npm >/dev/null 2>&1; then APT_PACKAGES+=(nodejs npm); fi

missing=()
for p in "${APT_PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
if ((${#missing[@]})); then
  echo "[setup] apt-get install ${missing[*]}"
  $SUDO apt-get update -qq || true
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# npm tools: each installs only when its command is missing. The driver and browser downloads
# these packages attempt are refused on closed networks; Debian's chromium and chromedriver serve.
npm_install() {
  local cmd=$1; shift
  if command -v "$cmd" >/dev/null 2>&1; then return 0; fi
  echo "[setup] npm install -g $*"
  $SUDO env CHROMEDRIVER_SKIP_DOWNLOAD=true GECKODRIVER_SKIP_DOWNLOAD=true EDGEDRIVER_SKIP_DOWNLOAD=true \
    PUPPETEER_SKIP_DOWNLOAD=1 npm install -g --no-audit --no-fund "$@"
}
npm_install lighthouse lighthouse@12.8.2
npm_install axe @axe-core/cli
npm_install pa11y pa11y
# Node libraries (found with node, not on PATH), each pinned: installed when missing or when the
# installed version is another. puppeteer-core drives Debian's Chromium for the flow runner (the
# program's own Node script, with @puppeteer/replay replaying a recording) and for the
# dashboard's browser test.
npm_library() {
  local name=$1 version=$2 root have
  root="$(npm root -g)"
  have="$(node -p "require(process.argv[1]).version" "$root/$name/package.json" 2>/dev/null || true)"
  if [[ $have == "$version" ]]; then return 0; fi
  echo "[setup] npm install -g $name@$version"
  $SUDO env PUPPETEER_SKIP_DOWNLOAD=1 npm install -g --no-audit --no-fund "$name@$version"
}
npm_library puppeteer-core 24.43.1
npm_library @puppeteer/replay 3.1.3
if [[ ${KWA_SKIP_SITESPEED:-0} != 1 ]]; then
  npm_install sitespeed.io sitespeed.io@39.2.0 || echo "[setup] sitespeed.io could not be installed; its audit will read N/A"
fi
echo "[setup] done"
