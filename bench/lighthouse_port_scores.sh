#!/usr/bin/env bash
# Does attaching Lighthouse to one long-lived Chromium (--port) instead of letting it start its
# own for every page change the scores? The fixture site's pages (tests/fixtures/lighthouse/
# site, served on 127.0.0.1) are audited RUNS times each way, the two ways taking turns so that
# both see the same machine load, with the arguments the program uses. Prints every score and,
# per category, the spread (min-max) of each way and whether the kept-browser scores stay
# within the spread of the fresh ones.
#
# Usage: bench/lighthouse_port_scores.sh [RUNS]   (default 5)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
runs=${1:-5}
cats=performance,seo,accessibility,best-practices
flags="--headless --no-sandbox --disable-gpu --disable-dev-shm-usage"

work=$(mktemp -d /tmp/kwa_lh_port.XXXXXX)
server_pid=
chrome_pid=
cleanup() {
  # Chromium writes its profile while it shuts down: wait for it before removing the folder.
  if [[ -n $chrome_pid ]]; then
    kill "$chrome_pid" 2>/dev/null
    wait "$chrome_pid" 2>/dev/null || true
  fi
  [[ -n $server_pid ]] && kill "$server_pid" 2>/dev/null
  rm -rf "$work" 2>/dev/null || { sleep 1; rm -rf "$work"; }
}
trap cleanup EXIT
trap 'exit 130' INT TERM

free_port() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'; }
port=$(free_port)
python3 -m http.server "$port" --bind 127.0.0.1 --directory "$root/tests/fixtures/lighthouse/site" \
  >/dev/null 2>&1 &
server_pid=$!
debug_port=$(free_port)
mkdir -p "$work/profile"
# shellcheck disable=SC2086
chromium $flags --remote-debugging-port="$debug_port" --user-data-dir="$work/profile" about:blank \
  >/dev/null 2>&1 &
chrome_pid=$!
for _ in $(seq 1 100); do
  curl -s -o /dev/null "http://127.0.0.1:$port/" && curl -s -o /dev/null \
    "http://127.0.0.1:$debug_port/json/version" && break
  sleep 0.2
done

# One Lighthouse run; appends "<way> <page> perf seo acc bp" to scores.txt.
measure() {
  local way=$1 page=$2 out="$work/r"
  local extra=(--chrome-flags="$flags")
  [[ $way == kept ]] && extra=(--port="$debug_port")
  TMPDIR=$work lighthouse "http://127.0.0.1:$port$page" --output=json --output-path="$out.json" \
    --only-categories="$cats" "${extra[@]}" --quiet --no-update-notifier >/dev/null 2>&1 || true
  echo "$way $page $(jq -r '[.categories.performance.score, .categories.seo.score,
    .categories.accessibility.score, .categories["best-practices"].score]
    | map(if . == null then "-" else (. * 100 | round | tostring) end) | join(" ")' "$out.json" \
    2>/dev/null || echo "- - - -")" >>"$work/scores.txt"
  rm -f "$out.json"
}

echo "load before: $(uptime | sed 's/.*load average: //')"
for _ in $(seq 1 "$runs"); do
  for page in / /missing-alt.html; do
    measure fresh "$page"
    measure kept "$page"
  done
done
echo "load after:  $(uptime | sed 's/.*load average: //')"
echo "way   page               perf seo acc bp"
sort -k2,2 -k1,1 -s "$work/scores.txt" | awk '{ printf "%-5s %-18s %4s %3s %3s %3s\n", $1, $2, $3, $4, $5, $6 }'
awk '
  { for (c = 3; c <= 6; c++) if ($c != "-") { k = $2 SUBSEP c; w = $1
      if (!((w, k) in min) || $c + 0 < min[w, k]) min[w, k] = $c + 0
      if (!((w, k) in max) || $c + 0 > max[w, k]) max[w, k] = $c + 0
      sum[w, k] += $c; n[w, k]++ }
    pages[$2] = 1 }
  END {
    split("perf seo acc bp", name, " ")
    ok = 1
    for (p in pages) for (c = 3; c <= 6; c++) { k = p SUBSEP c
      fm = sprintf("%d-%d (mean %.1f)", min["fresh", k], max["fresh", k], sum["fresh", k] / n["fresh", k])
      km = sprintf("%d-%d (mean %.1f)", min["kept", k], max["kept", k], sum["kept", k] / n["kept", k])
      inside = min["kept", k] >= min["fresh", k] && max["kept", k] <= max["fresh", k]
      if (!inside) ok = 0
      printf "%-18s %-4s fresh %-18s kept %-18s %s\n", p, name[c - 2], fm, km, inside ? "within" : "OUTSIDE"
    }
    print ok ? "kept-browser scores stay within the fresh spread" : "kept-browser scores leave the fresh spread"
  }' "$work/scores.txt"
