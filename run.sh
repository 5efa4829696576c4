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
  # The intro, the title menu, then a Classic game with a few moves and drops.
  export ZZEMU_SCRIPT="${ZZEMU_SCRIPT:-600 tap b; 700 tap left; 706 tap left; 712 tap x; 760 tap right; 766 tap right; 772 tap right; 778 tap x; 820 tap y; 826 tap left; 840 tap x; 880 tap right; 900 tap x; 940 tap left; 946 tap left; 952 tap left; 958 tap left; 964 tap x; 1000 tap b; 1010 tap right; 1016 tap right; 1022 tap x}"
  export ZZEMU_SHOTS="${ZZEMU_SHOTS:-100,400,590,1100}"
  export ZZEMU_SHOTDIR="${ZZEMU_SHOTDIR:-$shots}"
  export ZZEMU_END="${ZZEMU_END:-1100}"
  status=0
  (cd "$workdir" && "$program" "$@") || status=$?
  echo "Screenshots are in $ZZEMU_SHOTDIR:"
  ls -1 "$ZZEMU_SHOTDIR" 2>/dev/null | sed 's/^/  /' || true
  exit $status
fi
cd "$workdir"
exec "$program" "$@"
