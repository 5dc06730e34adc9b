#!/bin/sh
# The main job: installs what sigarbor needs, builds it, and opens the
# signature editor on FILE (default: the bundled sample) when a display is
# available; without one it renders the Dendrogram Tool into out/.
# Usage: scripts/run.sh [FILE]
set -e
# A relative FILE means relative to where the user stands, not to the checkout.
if [ $# -gt 0 ] && [ "${1#-}" = "$1" ] && [ "${1#/}" = "$1" ]; then
  first="$(pwd)/$1"; shift; set -- "$first" "$@"
fi
cd "$(dirname "$0")/.."
scripts/deps.sh run
jobs=$(nproc 2>/dev/null || echo 2)
cmake --preset default >/dev/null
cmake --build --preset default -j "$jobs" --target sigarbor_cli sigarbor sigarbor_data
sigarbor=build/default/bin/sigarbor
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  exec "$sigarbor" edit "$@"
fi
mkdir -p out
"$sigarbor" render "$@" --png out/dendrogram.png --eps out/dendrogram.eps --annotation out/dendrogram.svg
echo "No display: rendered the Dendrogram Tool offscreen instead."
echo "  window snapshot:      $(pwd)/out/dendrogram.png"
echo "  detail view as EPS:   $(pwd)/out/dendrogram.eps"
echo "  whole tree as SVG:    $(pwd)/out/dendrogram.svg"
echo "See 'build/default/bin/sigarbor render --help' for the options."
