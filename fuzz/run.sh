#!/usr/bin/env bash
# Builds the fuzz harnesses with clang (build/fuzz) and runs each one for
# SECONDS (default 60) from the seeds the build writes, several at once.
# Inputs found on the way stay in build/fuzz/fuzz/corpus/<name>, so a later
# run goes on from them; a crash leaves its input in build/fuzz/fuzz/crashes.
#   bash fuzz/run.sh [SECONDS] [HARNESS...]     e.g. bash fuzz/run.sh 600 png mod
set -euo pipefail
cd "$(dirname "$0")/.."
source tools/packages.sh
zz_install_packages build test clang

seconds=${1:-60}
[ $# -gt 0 ] && shift
dir=build/fuzz
CC=clang CXX=clang++ cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZZ_WERROR=ON -DZZ_FUZZ=ON \
  -DZZ_BENCH=OFF >/dev/null
cmake --build "$dir" -j"$(nproc)" --target fuzz_all

names=("$@")
if [ ${#names[@]} -eq 0 ]; then
  for f in fuzz/fuzz_*.cpp; do names+=("$(basename "$f" .cpp | sed 's/^fuzz_//')"); done
fi
out="$dir/fuzz"
mkdir -p "$out/crashes" "$out/logs"
export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy
unset DISPLAY WAYLAND_DISPLAY
# Half the cores: each harness is one process.
jobs=$(( $(nproc) / 2 )); [ "$jobs" -lt 1 ] && jobs=1

run_one() {
  local name=$1
  mkdir -p "$out/corpus/$name"
  "$out/fuzz_$name" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$out/crashes/$name-" "$out/corpus/$name" "$out/seeds/$name" >"$out/logs/$name.log" 2>&1
}

failed=()
running=0
declare -A pids
for name in "${names[@]}"; do
  [ -x "$out/fuzz_$name" ] || { echo "fuzz: no harness '$name'"; exit 2; }
  run_one "$name" &
  pids[$name]=$!
  running=$((running + 1))
  if [ "$running" -ge "$jobs" ]; then wait -n || true; running=$((running - 1)); fi
done
for name in "${names[@]}"; do
  if wait "${pids[$name]}"; then
    echo "fuzz: $name clean ($(grep -o 'stat::number_of_executed_units: *[0-9]*' "$out/logs/$name.log" | grep -o '[0-9]*$' || echo '?') runs)"
  else
    failed+=("$name")
    echo "fuzz: $name FAILED; its log ($out/logs/$name.log) ends:"
    tail -n 40 "$out/logs/$name.log"
  fi
done
echo "fuzz: $(( ${#names[@]} - ${#failed[@]} )) passed, ${#failed[@]} failed"
[ ${#failed[@]} -eq 0 ]
