#!/usr/bin/env bash
# What measuring a second device costs: the four-page fixture site (tests/fixtures/findings/site,
# served on 127.0.0.1) audited end to end with the real tools, once with --preset mobile and once
# with --preset mobile,desktop, both with Lighthouse only and with the per-page tools (axe and
# pa11y; sitespeed.io and the site-wide checks, which need containers or the network, are left
# out of both). Prints each run's wall time, the Lighthouse processes' share of it, and the size
# of its report folder.
#
# Usage: bench/devices_cost.sh [path/to/korvane-web-audit]   (default build-rel/...)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bin=$(realpath "${1:-$root/build-rel/korvane-web-audit}")
[[ -x $bin ]] || { echo "no program at $bin (build it: scripts/build.sh build-rel -DCMAKE_BUILD_TYPE=Release)" >&2; exit 1; }
command -v lighthouse >/dev/null || { echo "lighthouse not installed (scripts/setup.sh)" >&2; exit 1; }

work=$(mktemp -d /tmp/kwa_devices_bench.XXXXXX)
server_pid=
cleanup() {
  [[ -n $server_pid ]] && kill "$server_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
python3 -m http.server "$port" --bind 127.0.0.1 --directory "$root/tests/fixtures/findings/site" \
  >/dev/null 2>&1 &
server_pid=$!
for _ in $(seq 1 50); do
  curl -s -o /dev/null "http://127.0.0.1:$port/" && break
  sleep 0.1
done
site="http://127.0.0.1:$port"

# Lighthouse through a wrapper that notes how long each process took.
mkdir -p "$work/bin"
real_lh=$(command -v lighthouse)
cat >"$work/bin/lighthouse" <<EOF
#!/usr/bin/env bash
start=\$(date +%s.%N)
"$real_lh" "\$@"
rc=\$?
echo "\$start \$(date +%s.%N)" >>"$work/lighthouse.log"
exit \$rc
EOF
chmod +x "$work/bin/lighthouse"

run() {  # run NAME PRESET SKIP
  local name=$1 preset=$2 skip=$3 dir="$work/$1"
  mkdir -p "$dir"
  : >"$work/lighthouse.log"
  local start end
  start=$(date +%s.%N)
  (cd "$dir" && PATH="$work/bin:$PATH" "$bin" --crawler crawler --preset "$preset" --skip "$skip" \
    --no-history --no-baseline "$site" >"$dir/console.log" 2>&1) || true
  end=$(date +%s.%N)
  local lh folder
  lh=$(awk '{ s += $2 - $1 } END { printf "%.1f", s }' "$work/lighthouse.log")
  folder=$(du -sk "$dir/lighthouse-reports" | cut -f1)
  printf '%-32s %7.1f s  Lighthouse %6s s in %2d processes  folder %6d KB\n' "$name" \
    "$(echo "$end - $start" | bc)" "$lh" "$(wc -l <"$work/lighthouse.log")" "$folder"
}

run "lighthouse only, mobile" mobile observatory,zap,siteone,sitespeed,axe,pa11y
run "lighthouse only, mobile,desktop" mobile,desktop observatory,zap,siteone,sitespeed,axe,pa11y
run "with axe and pa11y, mobile" mobile observatory,zap,siteone,sitespeed
run "with axe and pa11y, mobile,desktop" mobile,desktop observatory,zap,siteone,sitespeed
