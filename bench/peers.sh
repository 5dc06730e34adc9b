#!/bin/sh
# Times `sigarbor cluster --matrix` against R's hclust, fastcluster and SciPy
# on one random condensed matrix, and the distance matrix against SciPy's
# pdist, then prints the ratios. Builds nothing: point it at a build tree.
#
#   bench/peers.sh [BUILD_DIR] [N] [LINKAGE] [BANDS]
#   defaults:       build/default 10000 average 200
#
# LINKAGE is one of single complete mcquitty average ward (R's names; ward
# means ward.D on the given distances, which is what sigarbor computes).
set -e
build=${1:-build/default}
n=${2:-10000}
linkage=${3:-average}
bands=${4:-200}
sigarbor=$build/bin/sigarbor
bench=$build/bin/bench_distance_cluster
python=/usr/bin/python3
[ -x "$sigarbor" ] || { echo "peers.sh: no $sigarbor (build the tree first)" >&2; exit 2; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
matrix=$work/d.bin

case $linkage in
  ward) rmethod=ward.D; pymethod=ward ;;
  mcquitty) rmethod=mcquitty; pymethod=weighted ;;
  *) rmethod=$linkage; pymethod=$linkage ;;
esac

echo "n = $n, linkage $linkage, distance matrix with $bands bands"
$python - "$n" "$matrix" <<'PY'
import sys, numpy as np
from scipy.spatial.distance import pdist
n, path = int(sys.argv[1]), sys.argv[2]
points = np.random.default_rng(1).random((n, 8))
pdist(points).astype('<f8').tofile(path)
PY

# Wall time and peak resident memory of one command: "seconds kilobytes".
measure() { /usr/bin/time -f "%e %M" -o "$work/time" "$@" >/dev/null 2>"$work/err" || { cat "$work/err" >&2; exit 2; }; cat "$work/time"; }

set -- $(measure "$sigarbor" cluster --matrix "$matrix" --count "$n" --linkage "$linkage")
ours=$1 ours_kb=$2

# The peers report the clustering alone (reading the file is not counted).
r=$(Rscript -e "d <- readBin('$matrix', 'double', $n * ($n - 1) / 2, endian = 'little')
attributes(d) <- list(Size = $n, Diag = FALSE, Upper = FALSE, class = 'dist')
cat(system.time(hclust(d, method = '$rmethod'))[['elapsed']])")
fc=$($python - "$n" "$matrix" "$pymethod" <<'PY'
import sys, time, numpy as np, fastcluster
n, path, method = int(sys.argv[1]), sys.argv[2], sys.argv[3]
d = np.fromfile(path, dtype='<f8')
t = time.perf_counter(); fastcluster.linkage(d, method); print(time.perf_counter() - t)
PY
)
sp=$($python - "$n" "$matrix" "$pymethod" <<'PY'
import sys, time, numpy as np
from scipy.cluster.hierarchy import linkage
n, path, method = int(sys.argv[1]), sys.argv[2], sys.argv[3]
d = np.fromfile(path, dtype='<f8')
t = time.perf_counter(); linkage(d, method); print(time.perf_counter() - t)
PY
)
packed_mb=$(awk "BEGIN { printf \"%.0f\", $n * ($n - 1) / 2 * 8 / 1048576 }")
ratio() { awk "BEGIN { printf \"%.2f\", $1 / $2 }"; }
echo "clustering (sigarbor: whole command, reading the file and printing included)"
printf "  sigarbor cluster   %8.2f s   peak %d MiB (packed matrix %s MiB, ratio %s)\n" "$ours" $((ours_kb / 1024)) \
  "$packed_mb" "$(awk "BEGIN { printf \"%.2f\", $ours_kb / 1024 / $packed_mb }")"
printf "  R hclust           %8.2f s   R / sigarbor           %s (goal >= 3)\n" "$r" "$(ratio "$r" "$ours")"
printf "  fastcluster        %8.2f s   fastcluster / sigarbor %s (goal >= 1)\n" "$fc" "$(ratio "$fc" "$ours")"
printf "  SciPy linkage      %8.2f s   SciPy / sigarbor       %s\n" "$sp" "$(ratio "$sp" "$ours")"

if [ -x "$bench" ]; then
  ours_pdist=$("$bench" --benchmark_filter="BM_ComputeDistanceMatrix/$n/$bands/" --benchmark_format=csv 2>/dev/null |
    awk -F, '/BM_ComputeDistanceMatrix/ { printf "%.3f", $3 / 1000 }')
  sp_pdist=$($python - "$n" "$bands" <<'PY'
import sys, time, numpy as np
from scipy.spatial.distance import pdist
n, bands = int(sys.argv[1]), int(sys.argv[2])
x = np.random.default_rng(2).random((n, bands)) * 255
t = time.perf_counter(); pdist(x); print(time.perf_counter() - t)
PY
)
  if [ -n "$ours_pdist" ]; then
    echo "distance matrix, $n signatures x $bands bands"
    printf "  ComputeDistanceMatrix %6.2f s\n" "$ours_pdist"
    printf "  SciPy pdist           %6.2f s   SciPy / sigarbor %s (goal >= 2)\n" "$sp_pdist" "$(ratio "$sp_pdist" "$ours_pdist")"
  else
    echo "distance matrix: $bench has no case for n = $n, $bands bands"
  fi
fi
