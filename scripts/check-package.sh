#!/usr/bin/env bash
# Builds the Debian package and checks it as a user gets it: extracted into a scratch root, the
# binary answers --version and --help, the manual page renders without warnings and names every
# flag --help names, the completion scripts are where bash, zsh and fish look and match what the
# binary prints, Depends names the libraries and tools, and lintian finds no error.
set -euo pipefail
cd "$(dirname "$0")/.."
deb=$(bash scripts/package.sh | tail -n 1)
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
fail() { echo "[package] FAIL: $*" >&2; exit 1; }

dpkg-deb -x "$deb" "$root"
name=korvane-web-audit
bin=$root/usr/bin/$name
version=$(dpkg-deb -f "$deb" Version)

out=$("$bin" --version) || fail "--version exited $?"
[[ $out == "$name $version" ]] || fail "--version printed '$out', not '$name $version'"
help=$("$bin" --help) || fail "--help exited $?"
[[ $help == *"Usage:"* ]] || fail "--help printed no usage: $help"

page=$root/usr/share/man/man1/$name.1.gz
[[ -f $page ]] || fail "no manual page at ${page#"$root"}"
gzip -t "$page" || fail "the manual page is not gzip"
text=$(MANWIDTH=80 LC_ALL=C.UTF-8 man --warnings -l "$page" 2>"$root/man-warnings") ||
  fail "man -l failed: $(cat "$root/man-warnings")"
[[ ! -s $root/man-warnings ]] || fail "man warns: $(cat "$root/man-warnings")"
flags=$(grep -oE -- '--[a-z][a-z-]*' <<<"$help" | sort -u)
[[ -n $flags ]] || fail "no flag found in --help"
for flag in $flags; do
  grep -qE -- "(^|[ ,])$flag([ ,=]|$)" <<<"$text" || fail "the manual page lacks $flag"
done
for section in NAME SYNOPSIS DESCRIPTION OPTIONS "EXIT STATUS" FILES ENVIRONMENT EXAMPLES; do
  grep -qx "$section" <<<"$text" || fail "the manual page lacks the $section section"
done
while IFS= read -r line; do
  ((${#line} <= 80)) || fail "a line of the page is wider than 80 columns: $line"
done <<<"$text"

declare -A completions=(
  [bash]=usr/share/bash-completion/completions/$name
  [zsh]=usr/share/zsh/vendor-completions/_$name
  [fish]=usr/share/fish/vendor_completions.d/$name.fish
)
for shell in "${!completions[@]}"; do
  file=$root/${completions[$shell]}
  [[ -f $file ]] || fail "no $shell completion at /${completions[$shell]}"
  cmp -s "$file" <("$bin" completion "$shell") ||
    fail "/${completions[$shell]} differs from '$name completion $shell'"
done

depends=$(dpkg-deb -f "$deb" Depends)
for dep in libc6 libstdc++6 libcurl4 libre2- liburiparser1 libexpat1 chromium poppler-utils \
  wget nodejs npm libsqlite3-0 libpq5 zlib1g; do
  [[ $depends == *"$dep"* ]] || fail "Depends lacks $dep: $depends"
done

lintian --fail-on error "$deb" ||
  fail "lintian reports an error"
echo "[package] ok: $deb"
