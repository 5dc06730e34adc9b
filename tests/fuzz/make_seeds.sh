#!/bin/sh
# Regenerates the seeds made from real files: GRASS GIS signature files
# written by i.gensig and i.gensigset, ENVI headers and data written by
# GDAL's ENVI driver, native files written by `sigarbor convert` and
# `sigarbor train`, and the command and script seeds taken from the window
# script ui/dendogram.qsl. Needs GRASS GIS (scripts/deps.sh grass), GDAL's
# Python bindings and a built `sigarbor` (default build/default/bin/sigarbor,
# or $SIGARBOR). Seeds made by hand stay as they are.
set -e
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
corpus=$here/corpus
sigarbor=${SIGARBOR:-$root/build/default/bin/sigarbor}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
command -v grass >/dev/null || { echo "GRASS GIS is missing: scripts/deps.sh grass" >&2; exit 1; }
[ -x "$sigarbor" ] || { echo "no sigarbor at $sigarbor (build first, or set SIGARBOR)" >&2; exit 1; }

# GRASS: a 60 x 40 cell image of 7 bands over four training classes, its
# signatures for 1, 3 and 7 bands; two classes over bands with semantic
# labels; and the same in i.gensigset's format, which the reader refuses.
cat >"$work/gensig.sh" <<'EOF'
set -e
mapset=$(g.gisenv get=GISDBASE)/$(g.gisenv get=LOCATION_NAME)/$(g.gisenv get=MAPSET)
g.region n=40 s=0 e=60 w=0 rows=40 cols=60 --q
r.mapcalc "train = if(row() <= 12, 1, if(row() <= 26, 2, if(col() <= 30, 3, 4)))" --q
printf '1:water\n2:forest\n3:bare soil\n4:urban dense\n' | r.category train separator=: rules=- --q
for b in 1 2 3 4 5 6 7; do
  r.mapcalc "b$b = 20 * train + $b * 3 + rand(0.0, 5.0) + 0.3 * train * sin(row() * $b) * cos(col())" \
    seed=$((b + 10)) --q
done
gensig() {  # NAME BAND...
  name=$1
  shift
  i.group group="g_$name" subgroup="s_$name" input="$(echo "$@" | tr ' ' ,)" --q
  i.gensig trainingmap=train group="g_$name" subgroup="s_$name" signaturefile="$name" --q
  cp "$mapset/signatures/sig/$name/sig" "$OUT/$name.sig"
}
gensig grass82_1band_4classes b1
gensig grass82_3bands_4classes b1 b2 b3
gensig grass82_7bands_4classes b1 b2 b3 b4 b5 b6 b7
r.mapcalc "train2 = if(row() <= 20, 1, 2)" --q
printf '1:crops\n2:grassland\n' | r.category train2 separator=: rules=- --q
for b in 1 2 3 4; do r.support map="b$b" semantic_label="S2_$b"; done
i.group group=g_sl subgroup=s_sl input=b1,b2,b3,b4 --q
i.gensig trainingmap=train2 group=g_sl subgroup=s_sl signaturefile=semlabels --q
cp "$mapset/signatures/sig/semlabels/sig" "$OUT/grass82_4bands_2classes_semantic_labels.sig"
i.gensigset trainingmap=train2 group=g_sl subgroup=s_sl signaturefile=sset maxsig=2 --q
cp "$mapset/signatures/sigset/sset/sig" "$OUT/grass82_sigset_4bands_2classes.sig"
EOF
mkdir -p "$work/grass"
(cd "$work" && OUT="$work/grass" grass --tmp-location XY --exec sh "$work/gensig.sh" >"$work/grass.log" 2>&1) ||
  { cat "$work/grass.log" >&2; exit 1; }
cp "$work/grass"/*.sig "$corpus/fuzz_grass_reader/"

# ENVI: GDAL writes a raster of one band whose lines are the spectra. Its
# header says "ENVI Standard" whatever it holds; the library seeds say
# "ENVI Spectral Library" instead, and one keeps GDAL's own words.
# Also a small image and class raster for `sigarbor train`.
/usr/bin/python3 - "$work" "$corpus/fuzz_envi_reader" <<'EOF'
import sys
import numpy as np
from osgeo import gdal, osr

gdal.UseExceptions()
work, out = sys.argv[1], sys.argv[2]
rng = np.random.default_rng(4)
cases = [
    ("f32_5ch_3classes", gdal.GDT_Float32, np.float32, 5, ["water", "forest", "bare soil"]),
    ("f64_6ch_4classes", gdal.GDT_Float64, np.float64, 6, ["deep water", "conifer", "grassland", "urban dense"]),
    ("u8_4ch_5classes", gdal.GDT_Byte, np.uint8, 4, ["a", "b", "c", "d", "e"]),
    ("i16_3ch_4classes", gdal.GDT_Int16, np.int16, 3, ["crops", "fallow", "orchard", "road"]),
    ("u16_7ch_3classes", gdal.GDT_UInt16, np.uint16, 7, ["snow", "ice", "cloud"]),
    ("i32_4ch_3classes", gdal.GDT_Int32, np.int32, 4, ["marsh", "bog", "fen"]),
    ("u32_2ch_4classes", gdal.GDT_UInt32, np.uint32, 2, ["sand", "clay", "rock", "dunes"]),
    ("f32_1ch_6classes_no_names", gdal.GDT_Float32, np.float32, 1, None),
]
for name, gdal_type, numpy_type, channels, names in cases:
    count = len(names) if names else 6
    base = f"{work}/gdal_envi_{name}"
    ds = gdal.GetDriverByName("ENVI").Create(base + ".sli", channels, count, 1, gdal_type)
    levels = np.linspace(30, 200, channels)
    data = np.array([levels * (0.5 + 0.25 * i) + rng.normal(0, 3, channels) for i in range(count)])
    if np.issubdtype(numpy_type, np.integer):
        data = np.clip(np.round(data), 0, np.iinfo(numpy_type).max)
    ds.GetRasterBand(1).WriteArray(data.astype(numpy_type))
    wavelengths = ", ".join(f"{w:.1f}" for w in np.linspace(450, 2200, channels))
    metadata = {"wavelength_units": "Nanometers", "wavelength": "{" + wavelengths + "}"}
    if names:
        metadata["spectra_names"] = "{" + ", ".join(names) + "}"
    ds.SetMetadata(metadata, "ENVI")
    ds = None
    header = open(base + ".hdr").read().rstrip("\n")
    values = open(base + ".sli", "rb").read()
    library = header.replace("file type = ENVI Standard", "file type = ENVI Spectral Library")
    open(f"{out}/gdal_envi_{name}", "wb").write(library.encode() + b"\n#SLI#\n" + values)
    open(base + ".hdr", "w").write(library + "\n")
    if name == "f32_5ch_3classes":
        open(f"{out}/gdal_envi_standard_image_f32", "wb").write(header.encode() + b"\n#SLI#\n" + values)

srs = osr.SpatialReference()
srs.ImportFromEPSG(32633)
classes = np.zeros((20, 30), np.uint8)
classes[2:9, 2:12], classes[11:18, 3:14], classes[4:16, 17:27] = 1, 2, 3
for path, bands, gdal_type in ((f"{work}/scene.tif", 3, gdal.GDT_UInt16), (f"{work}/classes.tif", 1, gdal.GDT_Byte)):
    ds = gdal.GetDriverByName("GTiff").Create(path, 30, 20, bands, gdal_type)
    ds.SetGeoTransform((500000, 10, 0, 4100000, 0, -10))
    ds.SetProjection(srs.ExportToWkt())
    for b in range(bands):
        band = ds.GetRasterBand(b + 1)
        if bands == 1:
            band.WriteArray(classes)
            band.SetCategoryNames(["", "meadow", "pine (old)", "gravel pit"])
        else:
            band.WriteArray((300 + 120 * classes * (b + 1) + rng.normal(0, 12, classes.shape)).astype(np.uint16))
        band.SetNoDataValue(0)
    ds = None
EOF

# Native: the GRASS and ENVI files above as `sigarbor convert` writes them,
# and the signatures `sigarbor train` computes from the image.
native=$corpus/fuzz_native_reader
for name in grass82_1band_4classes grass82_7bands_4classes grass82_4bands_2classes_semantic_labels; do
  "$sigarbor" convert "$work/grass/$name.sig" "$native/from_$name.qsig"
done
"$sigarbor" convert "$work/gdal_envi_u8_4ch_5spectra.hdr" "$native/from_gdal_envi_u8.qsig"
"$sigarbor" convert "$work/gdal_envi_f64_6ch_4spectra.hdr" "$native/from_gdal_envi_f64.qsig"
"$sigarbor" train "$work/scene.tif" "$work/classes.tif" -o "$native/trained_3bands_3classes.qsig" --quiet

# Commands and scripts from the window script.
/usr/bin/python3 "$here/seeds_from_script.py" "$root/ui/dendogram.qsl" "$corpus"
echo "seeds written to $corpus"
