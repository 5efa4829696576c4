#!/usr/bin/env bash
# Builds and runs every test.  With --sanitize the build uses
# AddressSanitizer and UndefinedBehaviorSanitizer (in build/sanitize); with
# --clang it uses clang instead of GCC (in build/clang).
set -euo pipefail
cd "$(dirname "$0")"
source tools/packages.sh
zz_install_packages build test

dir=build/test
flags=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DZZ_WERROR=ON)
if [ "${1:-}" = "--sanitize" ]; then
  dir=build/sanitize
  flags=(-DCMAKE_BUILD_TYPE=Debug -DZZ_WERROR=ON -DZZ_SANITIZE=ON -DZZ_BENCH=OFF)
  export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
  export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
fi
# With --clang the build uses clang (in build/clang).
if [ "${1:-}" = "--clang" ]; then
  dir=build/clang
  zz_install_packages clang
  export CC=clang CXX=clang++
fi
jobs=$(nproc)
cmake -S . -B "$dir" "${flags[@]}" >/dev/null
cmake --build "$dir" -j"$jobs"
# Tests never open a window or an audio device.
export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy
unset DISPLAY WAYLAND_DISPLAY
ctest --test-dir "$dir" --output-on-failure -j"$jobs"
