#!/usr/bin/env bash
# The program's own share of a whole run: the fixture site (tests/fixtures/lighthouse/site,
# served on 127.0.0.1) audited end to end with the real tools, side by side with the same tool
# runs started alone, one after another.
#
# Each audit tool is reached through a recording wrapper placed first on PATH: it notes the
# exact command line (and keeps a copy of a config file named on it) and then runs the real
# tool. After our run every recorded command is run again alone, with a fresh TMPDIR, and
# timed; their sum is what the tools cost without us. Two runs are measured: Lighthouse only,
# and every installed tool (the site-wide checks, which need the network or containers, are
# left out of both).
#
# Usage: bench/pipeline_overhead.sh [path/to/korvane-web-audit]   (default build-rel/...)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bin=$(realpath "${1:-$root/build-rel/korvane-web-audit}")
[[ -x $bin ]] || { echo "no program at $bin (build it: scripts/build.sh build-rel -DCMAKE_BUILD_TYPE=Release)" >&2; exit 1; }
command -v lighthouse >/dev/null || { echo "lighthouse not installed (scripts/setup.sh)" >&2; exit 1; }

work=$(mktemp -d /tmp/kwa_pipeline_bench.XXXXXX)
server_pid=
cleanup() {
  [[ -n $server_pid ]] && kill "$server_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# The site, on a port the kernel picks.
port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
python3 -m http.server "$port" --bind 127.0.0.1 --directory "$root/tests/fixtures/lighthouse/site" \
  >/dev/null 2>&1 &
server_pid=$!
for _ in $(seq 1 50); do
  curl -s -o /dev/null "http://127.0.0.1:$port/" && break
  sleep 0.1
done
site="http://127.0.0.1:$port"

# One wrapper per tool: "<line>\n" to commands.log, "<tool> <start> <end>\n" to times.log.
mkdir -p "$work/wrap" "$work/saved"
for tool in lighthouse axe pa11y sitespeed.io; do
  real=$(command -v "$tool" || true)
  [[ -n $real ]] || continue
  cat >"$work/wrap/$tool" <<EOF
#!/usr/bin/env bash
# A question about the tool itself (its version) is no audit run.
case "\$1" in --version|-V) exec "$real" "\$@";; esac
args=()
prev=
for a in "\$@"; do
  if [[ \$prev == --config && -f \$a ]]; then
    keep="$work/saved/\$RANDOM\$RANDOM.json"
    cp "\$a" "\$keep"
    a=\$keep
  fi
  args+=("\$a")
  prev=\$a
done
printf '%q ' "$real" "\${args[@]}" >>"$work/commands.log"
echo >>"$work/commands.log"
start=\$(date +%s.%N)
"$real" "\$@"
rc=\$?
echo "$tool \$start \$(date +%s.%N)" >>"$work/times.log"
exit \$rc
EOF
  chmod +x "$work/wrap/$tool"
done

# Runs our program on the site in a folder of its own; prints its wall time in seconds.
ours() {
  local skip=$1 dir=$2
  mkdir -p "$dir"
  : >"$work/commands.log"
  : >"$work/times.log"
  local start end
  start=$(date +%s.%N)
  (cd "$dir" && PATH="$work/wrap:$PATH" "$bin" "$site" --crawler crawler --skip "$skip" \
    >"$dir/console.log" 2>&1) || true
  end=$(date +%s.%N)
  echo "$end - $start" | bc
}

# Runs every recorded command again alone, one after another; prints the sum of their times
# and, on stderr, one line per tool.
alone() {
  local total=0 line t start end tmp i=0
  while IFS= read -r line; do
    [[ -n $line ]] || continue
    i=$((i + 1))
    tmp=$(mktemp -d "$work/tmp.XXXXXX")
    # Output paths point into our run's folder: the replay writes into its own instead.
    line=$(sed -E "s#--output-path=[^ ]*#--output-path=$tmp/page#; s#--outputFolder [^ ]*#--outputFolder $tmp/ss#" <<<"$line")
    local rc=0
    start=$(date +%s.%N)
    (cd "$tmp" && TMPDIR=$tmp eval "$line" >/dev/null 2>&1) || rc=$?
    end=$(date +%s.%N)
    t=$(echo "$end - $start" | bc)
    total=$(echo "$total + $t" | bc)
    printf '    alone %-14s %6.1f s%s\n' "$(basename "${line%% *}")" "$t" \
      "$([[ $rc == 0 ]] || echo " (exit $rc)")" >&2
    rm -rf "$tmp"
  done <"$work/commands.log"
  echo "$total"
}

report() {
  local label=$1 skip=$2
  echo "== $label (load: $(uptime | sed 's/.*load average: //'))"
  local wall n sum lh_sum
  wall=$(ours "$skip" "$work/run_$label")
  n=$(grep -c 'lighthouse' "$work/times.log" || true)
  awk '{ printf "    in our run %-12s %6.1f s\n", $1, $3 - $2 }' "$work/times.log"
  lh_sum=$(awk '$1 == "lighthouse" { s += $3 - $2 } END { printf "%.1f", s }' "$work/times.log")
  sum=$(alone)
  # The goal allows one 2 s pause per page, as N x (one run + 2 s) + 5 s puts it.
  local pauses=$((2 * n))
  printf '  pages: %d\n' "$n"
  printf '  our run, wall time:                 %7.1f s\n' "$wall"
  printf '  the same tool runs started alone:   %7.1f s\n' "$sum"
  printf '  pauses allowed (2 s a page):        %7d s\n' "$pauses"
  printf '  our overhead per page (wall - alone - pauses) / pages: %.1f s\n' \
    "$(echo "($wall - $sum - $pauses) / $n" | bc -l)"
  printf '  goal: wall <= alone + pauses + 5 s = %.1f s -> %s\n' "$(echo "$sum + $pauses + 5" | bc -l)" \
    "$(if (($(echo "$wall <= $sum + $pauses + 5" | bc -l))); then echo met; else echo missed; fi)"
  [[ -n $lh_sum ]] && printf '  (Lighthouse inside our run: %.1f s)\n' "$lh_sum"
  grep -E 'PDF|pdf' "$work/run_$label/console.log" | sed 's/\x1b\[[0-9;]*m//g; s/^/  | /' || true
}

echo "program: $bin"
echo "site: $site ($(ls "$root/tests/fixtures/lighthouse/site" | wc -l) pages)"
report lighthouse-only "observatory,zap,siteone,axe,pa11y,sitespeed"
report every-tool "observatory,zap,siteone"
