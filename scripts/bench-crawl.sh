#!/usr/bin/env bash
# Builds the benchmarks and runs the discovery ones: page metrics and the 50,000-URL sitemap
# (discovery_bench), then the 2,000-page crawl served by nginx on 127.0.0.1, our native
# crawler side by side with wget --spider --recursive (crawl_bench), and prints the ratio.
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${BENCH_DIR:-build-bench}
cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKWA_BENCH=ON -DBUILD_TESTING=OFF >/dev/null
cmake --build "$dir" --target korvane-web-audit discovery_bench crawl_bench
"./$dir/discovery_bench"
out=$("./$dir/crawl_bench" 2>&1)
echo "$out"
echo "$out" | awk '
  /BM_OurCrawler/ { for (i = 1; i <= NF; i++) if ($i ~ /^pages_per_s=/) { sub(/pages_per_s=/, "", $i); ours = $i } }
  /BM_WgetSpider/ { for (i = 1; i <= NF; i++) if ($i ~ /^pages_per_s=/) { sub(/pages_per_s=/, "", $i); wget = $i } }
  function num(v) { f = 1; if (v ~ /k\/s$/) f = 1000; sub(/[k]?\/s$/, "", v); return v * f }
  END { if (ours == "" || wget == "") { print "crawl ratio: missing figures"; exit 1 }
        printf "crawl ratio (ours / wget, pages per second): %.2f\n", num(ours) / num(wget) }'
