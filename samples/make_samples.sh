#!/bin/sh
# Regenerates the bundled samples. Needs GRASS GIS (scripts/deps.sh grass)
# and a built `sigarbor` (default: build/default/bin/sigarbor, or $SIGARBOR).
# The GRASS runs use fixed seeds, so the output is the same on every run
# with the same GRASS version.
set -e
here=$(cd "$(dirname "$0")" && pwd)
sigarbor=${SIGARBOR:-$here/../build/default/bin/sigarbor}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
command -v grass >/dev/null || { echo "GRASS GIS is missing: scripts/deps.sh grass" >&2; exit 1; }
[ -x "$sigarbor" ] || { echo "no sigarbor at $sigarbor (build first, or set SIGARBOR)" >&2; exit 1; }

gensig() {  # OUT ARGS...: one GRASS session in a throw-away XY location
  out=$1
  shift
  (cd "$work" && grass --tmp-location XY --exec /usr/bin/python3 "$here/gensig_synthetic.py" --out "$out" "$@" \
    >"$work/grass.log" 2>&1) || { cat "$work/grass.log" >&2; exit 1; }
}

# Small: a real GRASS 8.2 i.gensig file (kept in grass/), converted as it stands.
"$sigarbor" convert "$here/grass/grass82_sig_4bands_6classes.sig" "$here/landcover-6.qsig"
# Medium: 40 classes of 8 families, 6 bands, 1600 training cells each, family colours.
gensig "$work/medium.sig" --classes 40 --block 40 40 --per-row 8 --seed 1 --colours
"$sigarbor" convert "$work/medium.sig" "$here/landcover-40.qsig"
# A class with a clipped band: its covariance has no inverse, so divergence is refused.
gensig "$work/singular.sig" --classes 8 --block 40 40 --per-row 8 --seed 3 --saturate urban_dense:4 --colours
"$sigarbor" convert "$work/singular.sig" "$here/singular-8.qsig"
# Large: 2048 classes of 100 cells each, for the overview and the benchmarks.
gensig "$work/large.sig" --classes 2048 --block 10 10 --per-row 64 --seed 7
"$sigarbor" convert "$work/large.sig" "$here/large-2048.qsig"
echo "samples written to $here"
