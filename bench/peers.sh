#!/bin/sh
# Times sigarbor against its peers (R's hclust, fastcluster and SciPy from
# Debian, run as black boxes) in one run and prints ratios; the machine may
# be shared and noisy, so only the ratios of one run mean anything.
#
#   bench/peers.sh [BUILD_DIR] [N] [BANDS] [CASES]
#   defaults:       build/default 10000 200 "cluster library render large floor threads"
#
# cluster  `sigarbor cluster --matrix` on one random condensed matrix of N,
#          each of the seven linkages, whole processes (reading included),
#          against fastcluster's linkage (reading included) and R's hclust;
#          peak memory against the packed matrix.
# library  an ENVI library of N spectra x BANDS to the merges: `sigarbor
#          cluster FILE` against SciPy pdist + fastcluster linkage.
# render   N leaves to SVG: `sigarbor render` against SciPy + matplotlib's
#          dendrogram saved as SVG.
# large    2N leaves to every output (PNG, PS, EPS, SVG, PDF): time and
#          peak memory against the packed matrix.
# floor    the clustering alone (in-process, every core, each linkage)
#          against the one-thread floor: reading the matrix file once plus
#          three passes over it (bench_distance_cluster; N of 1000, 5000 or
#          10000).
# threads  how whole runs scale: `sigarbor cluster --matrix` (single,
#          average and Ward) and the ENVI library of the library case, on
#          1, 2, 4, 8 and 15 threads.
set -e
build=${1:-build/default}
n=${2:-10000}
bands=${3:-200}
cases=${4:-"cluster library render large floor threads"}
sigarbor=$build/bin/sigarbor
python=/usr/bin/python3
[ -x "$sigarbor" ] || { echo "peers.sh: no $sigarbor (build the tree first)" >&2; exit 2; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Wall time and peak resident memory of one command: "seconds kilobytes".
measure() { /usr/bin/time -f "%e %M" -o "$work/time" "$@" >/dev/null 2>"$work/err" || { cat "$work/err" >&2; exit 2; }; cat "$work/time"; }
ratio() { awk "BEGIN { printf \"%.2f\", $1 / $2 }"; }
packed_mb() { awk "BEGIN { printf \"%.0f\", $1 * ($1 - 1) / 2 * 8 / 1048576 }"; }

# An ENVI spectral library of $1 random spectra x $2 bands at $3.sli / $3.hdr.
library() {
  $python - "$1" "$2" "$3" <<'PY'
import sys, numpy as np
n, bands, base = int(sys.argv[1]), int(sys.argv[2]), sys.argv[3]
(np.random.default_rng(2).random((n, bands)) * 255).astype('<f8').tofile(base + '.sli')
names = ','.join('class_%05d' % i for i in range(n))
open(base + '.hdr', 'w').write('ENVI\nsamples = %d\nlines = %d\nbands = 1\nheader offset = 0\n'
    'file type = ENVI Spectral Library\ndata type = 5\ninterleave = bsq\nbyte order = 0\n'
    'spectra names = {%s}\n' % (bands, n, names))
PY
}

cluster_case() {
  matrix=$work/d.bin
  $python - "$n" "$matrix" <<'PY'
import sys, numpy as np
from scipy.spatial.distance import pdist
n, path = int(sys.argv[1]), sys.argv[2]
pdist(np.random.default_rng(1).random((n, 8))).astype('<f8').tofile(path)
PY
  echo "cluster --matrix, n = $n (packed matrix $(packed_mb "$n") MiB); whole processes, reading included"
  printf "  %-14s %9s %9s %9s %12s %12s %10s\n" linkage sigarbor fastclust "R hclust" "fc/sigarbor" "R/sigarbor" "peak/matrix"
  for linkage in single complete mcquitty average centroid median ward; do
    case $linkage in
      ward) rmethod=ward.D; pymethod=ward ;;
      mcquitty) rmethod=mcquitty; pymethod=weighted ;;
      *) rmethod=$linkage; pymethod=$linkage ;;
    esac
    set -- $(measure "$sigarbor" cluster --matrix "$matrix" --count "$n" --linkage "$linkage")
    ours=$1 ours_kb=$2
    set -- $(measure $python -c "
import numpy as np, fastcluster
fastcluster.linkage(np.fromfile('$matrix', dtype='<f8'), '$pymethod')")
    fc=$1
    # R squares nothing: centroid and median on the given distances are what
    # sigarbor computes only for the five rules R shares bit for bit; R's
    # time is shown for all seven.
    set -- $(measure Rscript -e "d <- readBin('$matrix', 'double', $n * ($n - 1) / 2, endian = 'little')
attributes(d) <- list(Size = $n, Diag = FALSE, Upper = FALSE, class = 'dist'); h <- hclust(d, method = '$rmethod')")
    r=$1
    printf "  %-14s %8.2fs %8.2fs %8.2fs %12s %12s %10s\n" "$linkage" "$ours" "$fc" "$r" "$(ratio "$fc" "$ours")" \
      "$(ratio "$r" "$ours")" "$(awk "BEGIN { printf \"%.2f\", $ours_kb / 1024 / $(packed_mb "$n") }")"
  done
  echo "  goals: fastcluster / sigarbor >= 2.9 (0.35x), R / sigarbor >= 10 (0.1x), peak <= 1.1x the matrix"
}

library_case() {
  library "$n" "$bands" "$work/lib"
  set -- $(measure "$sigarbor" cluster "$work/lib.sli" --linkage average)
  ours=$1
  set -- $(measure $python -c "
import numpy as np, fastcluster
from scipy.spatial.distance import pdist
x = np.fromfile('$work/lib.sli', dtype='<f8').reshape($n, $bands)
fastcluster.linkage(pdist(x), 'average')")
  peer=$1
  echo "ENVI library $n x $bands bands to the merges (average linkage)"
  printf "  sigarbor cluster      %8.2f s\n" "$ours"
  printf "  pdist + fastcluster   %8.2f s   peer / sigarbor %s (goal >= 10)\n" "$peer" "$(ratio "$peer" "$ours")"
}

render_case() {
  library "$n" 8 "$work/render"
  set -- $(measure "$sigarbor" render "$work/render.sli" --linkage average --svg "$work/ours.svg")
  ours=$1
  set -- $(measure $python -c "
import sys, numpy as np, matplotlib
sys.setrecursionlimit(1000000)
matplotlib.use('Agg')
import matplotlib.pyplot as plt
from scipy.spatial.distance import pdist
from scipy.cluster.hierarchy import linkage, dendrogram
x = np.fromfile('$work/render.sli', dtype='<f8').reshape($n, 8)
z = linkage(pdist(x), 'average')
plt.figure(figsize=(8, $n / 40))
dendrogram(z, orientation='right', labels=['class_%05d' % i for i in range($n)])
plt.savefig('$work/peer.svg')")
  peer=$1
  echo "$n leaves to SVG (average linkage, 8 bands)"
  printf "  sigarbor render       %8.2f s\n" "$ours"
  printf "  SciPy + matplotlib    %8.2f s   peer / sigarbor %s (goal >= 6.7, 0.15x)\n" "$peer" "$(ratio "$peer" "$ours")"
}

large_case() {
  large=$((2 * n))
  library "$large" 8 "$work/large"
  echo "$large leaves to every output (packed matrix $(packed_mb "$large") MiB; goals: under 5 s, peak <= 1.2x)"
  for out in png ps eps svg pdf; do
    set -- $(measure "$sigarbor" render "$work/large.sli" "--$out" "$work/large.$out")
    printf "  --%-4s %8.2f s   peak %6d MiB (%s x the matrix)\n" "$out" "$1" $(($2 / 1024)) \
      "$(awk "BEGIN { printf \"%.2f\", $2 / 1024 / $(packed_mb "$large") }")"
  done
}

threads_case() {
  matrix=$work/d.bin
  [ -f "$matrix" ] || $python - "$n" "$matrix" <<'PY'
import sys, numpy as np
from scipy.spatial.distance import pdist
n, path = int(sys.argv[1]), sys.argv[2]
pdist(np.random.default_rng(1).random((n, 8))).astype('<f8').tofile(path)
PY
  [ -f "$work/lib.sli" ] || library "$n" "$bands" "$work/lib"
  echo "whole runs on 1, 2, 4, 8 and 15 threads (seconds), n = $n"
  printf "  %-22s %7s %7s %7s %7s %7s\n" run 1 2 4 8 15
  for run in single average ward library; do
    line=""
    for t in 1 2 4 8 15; do
      if [ $run = library ]; then
        set -- $(measure "$sigarbor" cluster "$work/lib.sli" --linkage average --threads $t)
      else
        set -- $(measure "$sigarbor" cluster --matrix "$matrix" --count "$n" --linkage $run --threads $t)
      fi
      line="$line $(printf "%7.2f" "$1")"
    done
    printf "  %-22s%s\n" "$([ $run = library ] && echo "ENVI $n x $bands" || echo "--matrix $run")" "$line"
  done
}

floor_case() {
  bench=$build/bin/bench_distance_cluster
  [ -x "$bench" ] || { echo "floor: no $bench (benchmarks not built)"; return; }
  "$bench" --benchmark_filter="BM_MatrixFloor/$n\$|BM_ClusterMatrix/[0-6]/$n/0/" --benchmark_repetitions=3 \
    --benchmark_report_aggregates_only=true --benchmark_format=csv 2>/dev/null >"$work/floor.csv"
  echo "the clustering alone at n = $n against the floor (one read plus three passes, one thread; medians of 3)"
  awk -F, '/_median/ { name = $1; gsub(/"/, "", name); times[name] = $3 }
    END {
      floor = times["BM_MatrixFloor/'"$n"'_median"]
      if (floor == "") { print "  no case for this n (1000, 5000 or 10000)"; exit }
      printf "  floor %28.1f ms\n", floor
      split("single complete mcquitty average centroid median ward", names, " ")
      for (l = 0; l < 7; ++l) {
        t = times["BM_ClusterMatrix/" l "/'"$n"'/0/iterations:1_median"]
        printf "  %-14s %20.1f ms   %5.2f x the floor\n", names[l + 1], t, t / floor
      }
      print "  goal: at most 2.5 x the floor"
    }' "$work/floor.csv"
}

for c in $cases; do
  case $c in
    cluster) cluster_case ;;
    library) library_case ;;
    render) render_case ;;
    large) large_case ;;
    floor) floor_case ;;
    threads) threads_case ;;
    *) echo "peers.sh: unknown case '$c'" >&2; exit 2 ;;
  esac
done
