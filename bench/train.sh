#!/bin/sh
# Times `sigarbor train` on a generated SIZE x SIZE, 6-band UInt16 tiled
# GeoTIFF (1.2 GB at 10000) with 10 classes on half of it, against a bare
# GDAL read of every block (bench_train_read_loop, same threads) and GRASS
# i.gensig on the same data (the import into GRASS is not timed). Prints
# wall times (median of RUNS), sigarbor's peak memory and the ratios.
# The data go to DATA_DIR and are kept for the next run; never commit them.
#
#   bench/train.sh [BUILD_DIR] [DATA_DIR] [SIZE] [RUNS]
#   defaults:       build/default /tmp/sigarbor-train-bench 10000 3
set -e
build=${1:-build/default}
data=${2:-/tmp/sigarbor-train-bench}
size=${3:-10000}
runs=${4:-3}
here=$(cd "$(dirname "$0")" && pwd)
sigarbor=$build/bin/sigarbor
reader=$build/bin/bench_train_read_loop
threads=$(nproc)
for program in "$sigarbor" "$reader"; do
  [ -x "$program" ] || { echo "train.sh: no $program (build the tree first)" >&2; exit 2; }
done
mkdir -p "$data"
if [ ! -s "$data/image.tif" ] || [ "$(cat "$data/size" 2>/dev/null)" != "$size" ]; then
  echo "writing the $size x $size test image to $data ..."
  /usr/bin/python3 "$here/train_data.py" "$data" "$size"
  echo "$size" > "$data/size"
fi
cat "$data/image.tif" "$data/classes.tif" > /dev/null  # every tool reads from the page cache

median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

echo "image: $(du -h "$data/image.tif" | cut -f1), $threads threads"
# The two alternate, so that a busy machine slows both alike. The bare read
# gets a block cache of 64 MB, its fastest setting here (each block is read
# once; GDAL's default of 5 % of the memory only costs it time).
log=$(mktemp)
reads=$(mktemp)
trap 'rm -f "$log" "$reads"' EXIT
for i in $(seq "$runs"); do
  GDAL_CACHEMAX=64 "$reader" "$data/image.tif" "$threads" >> "$reads"
  /usr/bin/time -f "%e %M" -o "$log" -a "$sigarbor" train "$data/image.tif" "$data/classes.tif" \
    -o "$data/sigarbor.sig" --format grass --quiet
done
read_time=$(median < "$reads")
train_time=$(cut -d' ' -f1 "$log" | median)
train_memory=$(cut -d' ' -f2 "$log" | sort -n | tail -1)
echo "bare GDAL read of every block:  $read_time s"
echo "sigarbor train:                 $train_time s, peak memory $((train_memory / 1024)) MB"

if command -v grass >/dev/null 2>&1; then
  cat > "$data/grass.sh" <<'SCRIPT'
set -e
r.in.gdal -o --quiet input=image.tif output=img
r.in.gdal -o --quiet input=classes.tif output=classes
r.null map=classes setnull=0
g.region raster=classes
i.group --quiet group=g subgroup=s input=img.1,img.2,img.3,img.4,img.5,img.6
start=$(date +%s.%N)
i.gensig --quiet trainingmap=classes group=g subgroup=s signaturefile=bench
end=$(date +%s.%N)
echo "$end - $start" | bc > gensig.time
cp "$(g.gisenv get=GISDBASE)/$(g.gisenv get=LOCATION_NAME)/$(g.gisenv get=MAPSET)/signatures/sig/bench/sig" grass.sig
SCRIPT
  echo "importing into GRASS (not timed) and running i.gensig ..."
  (cd "$data" && grass --tmp-location image.tif --exec sh grass.sh > grass.log 2>&1)
  grass_time=$(cat "$data/gensig.time")
  echo "GRASS i.gensig:                 $grass_time s"
  echo "ratio to i.gensig:              $(echo "scale=3; $train_time / $grass_time" | bc) (goal: at most 0.1)"
fi
echo "ratio to the bare read:         $(echo "scale=3; $train_time / $read_time" | bc) (goal: at most 1.5)"
echo "peak memory:                    $((train_memory / 1024)) MB (goal: under 300)"
