"""train() and merge() against the command line's files and independent
numpy statistics, and their error cases."""
import numpy as np
import pytest

import sigarbor
from conftest import GRASS_SAMPLE, run_cli
from test_signatures import assert_same_sets

gdal = pytest.importorskip("osgeo.gdal")


@pytest.fixture
def image_and_classes(tmp_path):
    """A 3-band Float32 image with nodata, and a class raster of classes 1..3
    (0 is no training); returns the paths and the arrays."""
    rng = np.random.default_rng(7)
    height, width, bands = 40, 50, 3
    pixels = rng.normal(100.0, 15.0, size=(bands, height, width)).astype(np.float32)
    classes = np.zeros((height, width), dtype=np.uint8)
    classes[2:15, 3:20] = 1
    classes[20:38, 5:45] = 2
    classes[5:18, 30:48] = 3
    pixels[1, 25, 10] = -9999.0  # nodata inside class 2
    driver = gdal.GetDriverByName("GTiff")
    image = driver.Create(str(tmp_path / "image.tif"), width, height, bands, gdal.GDT_Float32)
    image.SetGeoTransform([0, 1, 0, 0, 0, -1])
    for b in range(bands):
        band = image.GetRasterBand(b + 1)
        band.SetNoDataValue(-9999.0)
        band.WriteArray(pixels[b])
    image = None
    training = driver.Create(str(tmp_path / "classes.tif"), width, height, 1, gdal.GDT_Byte)
    training.SetGeoTransform([0, 1, 0, 0, 0, -1])
    training.GetRasterBand(1).WriteArray(classes)
    training = None
    return tmp_path / "image.tif", tmp_path / "classes.tif", pixels, classes


def test_train_equals_numpy_and_the_command_line(tmp_path, image_and_classes):
    image, classes_path, pixels, classes = image_and_classes
    sigs = sigarbor.train(image, classes_path, threads=2)
    assert len(sigs) == 3 and sigs.notes == []
    valid = np.all(pixels != -9999.0, axis=0)
    for c, s in zip((1, 2, 3), sigs):
        x = pixels[:, (classes == c) & valid].astype(np.float64)
        assert s.points == x.shape[1]
        np.testing.assert_allclose(s.mean, x.mean(axis=1), rtol=1e-12)
        np.testing.assert_allclose(s.covariance, np.cov(x), rtol=1e-10)
        np.testing.assert_allclose(s.inverse, np.linalg.inv(s.covariance), rtol=1e-9)
    run_cli("train", image, classes_path, "-o", tmp_path / "cli.qsig")
    assert_same_sets(sigs, sigarbor.read_signatures(tmp_path / "cli.qsig"))


def test_train_errors(tmp_path, image_and_classes):
    image, classes_path, _, _ = image_and_classes
    with pytest.raises(FileNotFoundError, match="nothing.tif"):
        sigarbor.train(tmp_path / "nothing.tif", classes_path)
    (tmp_path / "junk.tif").write_text("not an image")
    with pytest.raises(ValueError, match="junk.tif"):
        sigarbor.train(tmp_path / "junk.tif", classes_path)


def test_train_reports_progress(image_and_classes):
    image, classes_path, _, _ = image_and_classes
    calls = []
    sigs = sigarbor.train(image, classes_path, progress=lambda done, total: calls.append((done, total)))
    assert len(sigs) == 3 and calls and calls[-1][0] == calls[-1][1] > 0
    assert all(0 <= done <= total for done, total in calls)
    with pytest.raises(TypeError, match="progress must be callable"):
        sigarbor.train(image, classes_path, progress=3)


class Stop(Exception):
    pass


def test_an_exception_in_progress_cancels_training(tmp_path):
    # Many windows on one thread: the first report comes before the last.
    height, width = 1200, 600
    driver = gdal.GetDriverByName("GTiff")
    image = driver.Create(str(tmp_path / "big.tif"), width, height, 1, gdal.GDT_Float32)
    image.GetRasterBand(1).WriteArray(np.random.default_rng(1).normal(size=(height, width)).astype(np.float32))
    image = None
    training = driver.Create(str(tmp_path / "classes.tif"), width, height, 1, gdal.GDT_Byte)
    training.GetRasterBand(1).WriteArray(np.ones((height, width), dtype=np.uint8))
    training = None
    calls = []

    def stop(done, total):
        calls.append((done, total))
        raise Stop("enough")

    with pytest.raises(Stop, match="enough"):
        sigarbor.train(tmp_path / "big.tif", tmp_path / "classes.tif", threads=1, progress=stop)
    assert len(calls) == 1  # never called again once it raised
    assert sigarbor.train(tmp_path / "big.tif", tmp_path / "classes.tif")[0].points == height * width


def pooled(members):
    """The pooled statistics of classes from their own: n, mean, covariance."""
    n = sum(s.points for s in members)
    mean = sum(s.points * s.mean for s in members) / n
    scatter = sum((s.points - 1) * s.covariance + s.points * np.outer(s.mean - mean, s.mean - mean)
                  for s in members)
    return n, mean, scatter / (n - 1)


@pytest.mark.parametrize("groups", [
    "water,forest;built=urban,bare soil",
    {"water+forest": ["water", "forest"], "built": ["urban", 4]},
    [[0, "forest"], ("urban", "bare soil")],
])
def test_merge_equals_pooled_statistics_and_the_command_line(tmp_path, groups):
    sigs = sigarbor.read_signatures(GRASS_SAMPLE)
    merged = sigarbor.merge(sigs, groups)
    assert merged.names[0] == "water+forest" and merged.names[2] in ("built", "urban+bare soil")
    assert [s.name for s in merged][1] == "grassland" and len(merged) == 4
    for row, members in ((0, sigs[0:2]), (2, sigs[3:5])):
        n, mean, covariance = pooled(members)
        assert merged[row].points == n
        np.testing.assert_allclose(merged[row].mean, mean, rtol=1e-12)
        np.testing.assert_allclose(merged[row].covariance, covariance, rtol=1e-12)
    run_cli("merge", GRASS_SAMPLE, "--groups", "water,forest;built=urban,bare soil", "-o", tmp_path / "cli.qsig")
    cli = sigarbor.read_signatures(tmp_path / "cli.qsig")
    for ours, theirs in zip(merged, cli):
        np.testing.assert_array_equal(ours.mean, theirs.mean)
        np.testing.assert_array_equal(ours.covariance, theirs.covariance)


@pytest.mark.parametrize("groups, message", [
    ("water,lake", "lake"),
    ([["water"]], "group of one"),
    ([["water", "forest"], ["forest", "urban"]], "forest"),
    ([["water", "nowhere"]], "no class named 'nowhere'"),
])
def test_merge_errors(groups, message):
    with pytest.raises(ValueError, match=message):
        sigarbor.merge(sigarbor.read_signatures(GRASS_SAMPLE), groups)
