#!/usr/bin/env bash
# Builds and runs every test.  With --sanitize the build uses
# AddressSanitizer and UndefinedBehaviorSanitizer (in build/sanitize).
# With --armhf it is a cross build for 32-bit ARM, the console's own
# architecture, whose tests run under qemu-arm (in build/armhf).
# With --clang it uses clang instead of GCC (in build/clang).
set -euo pipefail
cd "$(dirname "$0")"
source tools/packages.sh
kinds=(build test)
[ "${1:-}" = "--armhf" ] && kinds+=(armhf)
[ "${1:-}" = "--clang" ] && kinds+=(clang)
zz_install_packages "${kinds[@]}"

dir=build/test
flags=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DZZ_WERROR=ON)
if [ "${1:-}" = "--sanitize" ]; then
  dir=build/sanitize
  flags=(-DCMAKE_BUILD_TYPE=Debug -DZZ_WERROR=ON -DZZ_SANITIZE=ON -DZZ_BENCH=OFF)
  export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
  export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
fi
if [ "${1:-}" = "--armhf" ]; then
  dir=build/armhf
  flags=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DZZ_WERROR=ON -DZZ_BENCH=OFF
         -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/armhf.cmake")
fi
if [ "${1:-}" = "--clang" ]; then
  dir=build/clang
  export CC=clang CXX=clang++
fi
jobs=$(nproc)
cmake -S . -B "$dir" "${flags[@]}" >/dev/null
cmake --build "$dir" -j"$jobs"
# Tests never open a window or an audio device.
export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy
unset DISPLAY WAYLAND_DISPLAY
ctest --test-dir "$dir" --output-on-failure -j"$jobs"
