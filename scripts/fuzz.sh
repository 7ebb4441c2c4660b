#!/usr/bin/env bash
# Builds the libFuzzer targets of fuzz/ with clang 16 and runs each for the given number of
# seconds (default 60), after replaying its saved crash inputs (fuzz/regressions/<target>/).
#   scripts/fuzz.sh [seconds] [target ...]     targets: the part of fuzz/<target>_fuzz.cpp
# New crash inputs are written to <build>/crashes/<target>/ and the script ends with status 1;
# a crash worth keeping goes into fuzz/regressions/<target>/ beside its fix. Each fuzzer runs
# under `nice -n 19`, one at a time, so the machine stays usable.
# Environment: KWA_FUZZ_BUILD_DIR (default build-fuzz), KWA_FUZZ_NO_BUILD=1 to use the
# binaries already there.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
shift || true
dir=${KWA_FUZZ_BUILD_DIR:-build-fuzz}

if [[ ${KWA_FUZZ_NO_BUILD:-0} != 1 ]]; then
  if ! command -v clang++-16 >/dev/null 2>&1; then bash scripts/setup.sh; fi
  generator=()
  command -v ninja >/dev/null 2>&1 && generator=(-G Ninja)
  if [[ ! -f "$dir/CMakeCache.txt" ]]; then
    cmake -S . -B "$dir" "${generator[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DCMAKE_CXX_COMPILER=clang++-16 -DKWA_FUZZ=ON -DBUILD_TESTING=OFF >/dev/null
  fi
  all=()
  for f in fuzz/*_fuzz.cpp; do
    n=$(basename "$f" _fuzz.cpp)
    all+=("kwa_fuzz_$n")
  done
  cmake --build "$dir" -j"$(nproc)" --target "${all[@]}"
fi

targets=("$@")
if ((${#targets[@]} == 0)); then
  for f in fuzz/*_fuzz.cpp; do targets+=("$(basename "$f" _fuzz.cpp)"); done
fi

# Any llvm-symbolizer reads the stacks of a crash (Debian's clang 16 brings none of its own).
if [[ -z ${ASAN_SYMBOLIZER_PATH:-} ]] && command -v llvm-symbolizer >/dev/null 2>&1; then
  export ASAN_SYMBOLIZER_PATH=$(command -v llvm-symbolizer)
fi
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
failed=()
summary=()
for t in "${targets[@]}"; do
  bin="$dir/fuzz/kwa_fuzz_$t"
  [[ -x $bin ]] || { echo "[fuzz] no target $t"; failed+=("$t"); continue; }
  mkdir -p "$dir/logs" "$dir/crashes/$t" "$dir/corpus/$t"
  log="$dir/logs/$t.log"

  # Saved crash inputs first: each must now run through cleanly.
  shopt -s nullglob
  saved=(fuzz/regressions/"$t"/*)
  shopt -u nullglob
  if ((${#saved[@]})); then
    if ! nice -n 19 "$bin" -rss_limit_mb=2048 "${saved[@]}" >"$log.replay" 2>&1; then
      echo "[fuzz] $t: a saved crash input fails again (see $log.replay)"
      failed+=("$t")
      continue
    fi
  fi

  # New inputs go into the build folder's corpus; the committed seeds are only read. The time
  # limit per input is generous: under nice on a busy machine one input may wait long for the CPU.
  status=0
  nice -n 19 "$bin" -max_total_time="$seconds" -timeout=120 -rss_limit_mb=2048 -max_len=65536 \
    -print_final_stats=1 -artifact_prefix="$dir/crashes/$t/" \
    "$dir/corpus/$t" "fuzz/corpus/$t" >"$log" 2>&1 || status=$?
  execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  last=$(grep -E '^#[0-9]+' "$log" | tail -1 || true)
  cov=$(sed -n 's/.* cov: \([0-9]*\).*/\1/p' <<<"$last")
  ft=$(sed -n 's/.* ft: \([0-9]*\).*/\1/p' <<<"$last")
  line="$t: ${execs:-?} executions, cov ${cov:-?}, ft ${ft:-?}"
  if ((status != 0)); then
    line+=", CRASH (status $status, input in $dir/crashes/$t/, log $log)"
    failed+=("$t")
  fi
  echo "[fuzz] $line"
  summary+=("$line")
done

if ((${#failed[@]})); then
  echo "[fuzz] failed: ${failed[*]}"
  exit 1
fi
echo "[fuzz] ${#summary[@]} target(s) ran clean for ${seconds}s each"
