#!/bin/sh
# The main job: installs what sigarbor needs, builds it, and opens the
# signature editor on FILE (default: the bundled sample) when a display is
# available; without one it renders the Dendrogram Tool into ./out/.
set -e
usage() {
  cat <<USAGE
usage: scripts/run.sh [FILE] [render options]

Installs the Debian packages sigarbor needs (as root; otherwise prints the
one sudo line), builds it, and opens the signature editor 'sigarbor edit' on
FILE (default: the bundled 6-class sample). Without a display it renders the
Dendrogram Tool offscreen into out/ in the current folder instead; any
further options are 'sigarbor render' options then.

FILE may be a native .qsig file, a GRASS i.gensig signature file or an ENVI
spectral library (.sli with its .hdr).

After a run the program is at build/default/bin/sigarbor in the checkout;
'cmake --install build/default --prefix ~/.local' puts 'sigarbor' on a
usual PATH.
USAGE
}
case "${1:-}" in -h|--help) usage; exit 0 ;; esac
here=$(pwd)
# A relative FILE means relative to where the user stands, not to the checkout.
if [ $# -gt 0 ] && [ "${1#-}" = "$1" ] && [ "${1#/}" = "$1" ]; then
  first="$here/$1"; shift; set -- "$first" "$@"
fi
cd "$(dirname "$0")/.."
checkout=$(pwd)
scripts/deps.sh run
jobs=$(nproc 2>/dev/null || echo 2)
cmake --preset default >/dev/null
cmake --build --preset default -j "$jobs" --target sigarbor_cli sigarbor sigarbor_data
sigarbor="$checkout/build/default/bin/sigarbor"
echo "sigarbor is built: $sigarbor"
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  exec "$sigarbor" edit "$@"
fi
cd "$here"
mkdir -p out
"$sigarbor" render "$@" --png out/dendrogram.png --eps out/dendrogram.eps --annotation out/dendrogram.svg
echo "No display: rendered the Dendrogram Tool offscreen instead."
echo "  window snapshot:      $here/out/dendrogram.png"
echo "  detail view as EPS:   $here/out/dendrogram.eps"
echo "  whole tree as SVG:    $here/out/dendrogram.svg"
echo "See '$sigarbor render --help' for the options."
