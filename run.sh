#!/usr/bin/env bash
# Builds a release build and runs the program: in a window when a display is
# available, otherwise headless through a short scripted session whose
# screenshots land in build/release/shots.
set -euo pipefail
cd "$(dirname "$0")"
source tools/packages.sh
zz_install_packages build

dir=build/release
cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=Release -DZZ_TESTS=OFF -DZZ_BENCH=OFF >/dev/null
cmake --build "$dir" -j"$(nproc)"

program="$PWD/$dir/vexolt2"
# The game reads its packs from res/ and keeps Vexolt2.cfg in its working
# folder: the build folder, where the build writes the packs.
workdir="$PWD/$dir"

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${ZZEMU_HEADLESS:-}" ]; then
  shots="$PWD/$dir/shots"
  rm -rf "$shots"
  echo "No display found: running $(basename "$program") headless through a short scripted session."
  export ZZEMU_HEADLESS=1
  export ZZEMU_SCRIPT="${ZZEMU_SCRIPT:-60 tap a 10; 120 tap down 10; 180 tap b 10; 240 tap start 10; 300 tap a 10}"
  export ZZEMU_SHOTS="${ZZEMU_SHOTS:-30,125,185,245,last}"
  export ZZEMU_SHOTDIR="${ZZEMU_SHOTDIR:-$shots}"
  export ZZEMU_END="${ZZEMU_END:-360}"
  status=0
  (cd "$workdir" && "$program" "$@") || status=$?
  echo "Screenshots are in $ZZEMU_SHOTDIR:"
  ls -1 "$ZZEMU_SHOTDIR" 2>/dev/null | sed 's/^/  /' || true
  exit $status
fi
cd "$workdir"
exec "$program" "$@"
