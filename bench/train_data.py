"""Writes the benchmark's image and class raster for bench/train.sh.

image.tif: SIZE x SIZE pixels, 6 UInt16 bands, 256 x 256 tiles, no
compression (1.2 GB at 10000). classes.tif: Byte, 10 classes on half of
the image (a checkerboard of square fields), 0 elsewhere.
"""
import sys

import numpy as np
from osgeo import gdal, osr

out, size = sys.argv[1], int(sys.argv[2])
bands, field, rows = 6, max(size // 10, 1), 256
srs = osr.SpatialReference()
srs.ImportFromEPSG(32633)
transform = [400000.0, 10.0, 0.0, 5000000.0, 0.0, -10.0]
options = ["TILED=YES", "BLOCKXSIZE=256", "BLOCKYSIZE=256", "BIGTIFF=IF_SAFER"]
driver = gdal.GetDriverByName("GTiff")
image = driver.Create(out + "/image.tif", size, size, bands, gdal.GDT_UInt16, options)
classes = driver.Create(out + "/classes.tif", size, size, 1, gdal.GDT_Byte, options)
for ds in (image, classes):
    ds.SetGeoTransform(transform)
    ds.SetProjection(srs.ExportToWkt())
rng = np.random.default_rng(12)
centres = rng.uniform(2000, 40000, (11, bands))
for top in range(0, size, rows):
    height = min(rows, size - top)
    y, x = np.mgrid[top:top + height, 0:size]
    fy, fx = y // field, x // field
    cls = np.where((fy + fx) % 2 == 0, (fy * 10 + fx) // 2 % 10 + 1, 0).astype(np.uint8)
    classes.GetRasterBand(1).WriteArray(cls, 0, top)
    for b in range(bands):
        noise = rng.normal(0.0, 800.0, cls.shape)
        value = np.clip(centres[cls, b] + noise, 0, 65535).astype(np.uint16)
        image.GetRasterBand(b + 1).WriteArray(value, 0, top)
image = None
classes = None
