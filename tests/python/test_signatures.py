"""Signature files, the six distances, separability and cuts, against the
command line's output and independent numpy formulas; the error cases."""
import csv
import io
import os

import numpy as np
import pytest
import scipy.cluster.hierarchy as sch
from scipy.spatial.distance import pdist, squareform

import sigarbor
from conftest import ENVI_SAMPLE, GRASS_SAMPLE, SAMPLES, run_cli

SINGULAR_SAMPLE = SAMPLES / "singular-8.qsig"


def assert_same_sets(a, b):
    assert (a.title, a.band_names, a.band_count, a.names) == (b.title, b.band_names, b.band_count, b.names)
    for s, t in zip(a, b):
        assert (s.points, s.colour) == (t.points, t.colour), s.name
        for field in ("mean", "covariance", "inverse"):
            u, v = getattr(s, field), getattr(t, field)
            assert (u is None) == (v is None), (s.name, field)
            if u is not None:
                np.testing.assert_array_equal(u, v, err_msg=f"{s.name} {field}")


def test_grass_file_reads_as_the_command_line_converts_it(tmp_path):
    sigs = sigarbor.read_signatures(GRASS_SAMPLE)
    assert sigs.names == ["water", "forest", "grassland", "urban", "bare soil", "cropland"]
    assert sigs.band_names == ["a_b1", "a_b2", "a_b3", "a_b4"] and sigs.title is None
    water = sigs[0]
    assert water.points == 800 and water.colour is None
    np.testing.assert_array_equal(water.mean, [49.4916, 39.3842, 29.4529, 20.7992])
    assert water.covariance[3, 0] == water.covariance[0, 3] == -1.17369
    np.testing.assert_allclose(water.covariance @ water.inverse, np.eye(4), atol=1e-12)
    # Written by the module and by `sigarbor convert`: the same bytes.
    run_cli("convert", GRASS_SAMPLE, tmp_path / "cli.qsig")
    sigarbor.write_signatures(tmp_path / "module.qsig", sigs)
    assert (tmp_path / "module.qsig").read_bytes() == (tmp_path / "cli.qsig").read_bytes()


@pytest.mark.parametrize("source", [GRASS_SAMPLE, SAMPLES / "landcover-40.qsig", SINGULAR_SAMPLE, ENVI_SAMPLE])
def test_native_round_trip_keeps_every_bit(tmp_path, source):
    sigs = sigarbor.read_signatures(source)
    sigarbor.write_signatures(tmp_path / "out.qsig", sigs, format="native")
    assert_same_sets(sigarbor.read_signatures(tmp_path / "out.qsig"), sigs)


@pytest.mark.parametrize("source", [GRASS_SAMPLE, SAMPLES / "landcover-40.qsig"])
def test_grass_round_trip(tmp_path, source):
    sigs = sigarbor.read_signatures(source)
    sigarbor.write_signatures(tmp_path / "out.sig", sigs, format="grass")
    text = (tmp_path / "out.sig").read_text()
    assert text.startswith("1\n#")
    again = sigarbor.read_signatures(tmp_path / "out.sig")
    # GRASS files hold no inverse: the reader computes the same one again.
    assert_same_sets(again, sigs)
    run_cli("convert", tmp_path / "out.sig", tmp_path / "cli.qsig")
    assert_same_sets(sigarbor.read_signatures(tmp_path / "cli.qsig"), sigs)


def test_inverses_are_computed_when_first_read_and_kept(tmp_path):
    sigs = sigarbor.read_signatures(GRASS_SAMPLE)  # GRASS files hold no inverse
    sigarbor.distances(sigs, "euclidean")
    assert all(s._inverse is ... for s in sigs)  # nothing inverted yet
    inverse = sigs[0].inverse
    assert sigs[0].inverse is inverse
    # The readers' own inversion: the bits `sigarbor convert` stores.
    run_cli("convert", GRASS_SAMPLE, tmp_path / "cli.qsig")
    np.testing.assert_array_equal(inverse, sigarbor.read_signatures(tmp_path / "cli.qsig")[0].inverse)
    sigarbor.distances(sigs, "divergence")
    assert all(s._inverse is not ... for s in sigs)
    flat = sigarbor.Signature("flat", 5, [1.0, 2.0], np.ones((2, 2)), ...)
    assert flat.inverse is None  # singular: none, as the readers decide


def test_signatures_made_in_python_are_written(tmp_path):
    cov = np.array([[2.0, 0.5], [0.5, 1.0]])
    sigs = sigarbor.SignatureSet(
        [sigarbor.Signature("a b", 10, np.array([1.0, 2.0]), cov, np.linalg.inv(cov), (1.0, 0.5, 0.0)),
         sigarbor.Signature("c", 3, [4, 5.5])],
        band_names=["red", "nir"], title="made here")
    sigarbor.write_signatures(tmp_path / "s.qsig", sigs)
    again = sigarbor.read_signatures(tmp_path / "s.qsig")
    assert again.title == "made here" and again.names == ["a b", "c"] and again[0].colour == (1.0, 0.5, 0.0)
    np.testing.assert_array_equal(again[1].mean, [4, 5.5])
    assert again[1].covariance is None and again[1].inverse is None
    # A plain list of signatures is a set too.
    np.testing.assert_array_equal(sigarbor.distances(list(sigs)), [np.hypot(3, 3.5)])


def normal_mean(a, b):
    return np.sqrt(np.sum((a - a.sum() - b - b.sum()) ** 2))


def scaled_mean(a, b):
    return np.sqrt(np.sum((a - a.sum() / b.sum() * b) ** 2))


def progressive(a, b):
    return np.sqrt(np.sum((a[:-1] - a[1:] - b[:-1] - b[1:]) ** 2))


def spectral_angle(a, b):
    return np.arccos(np.clip(a @ b / (np.linalg.norm(b) * np.linalg.norm(a)), -1, 1))


def divergence(sigs):
    return squareform(sigarbor.separability(sigs).divergence, checks=False)


MEASURES = [
    ("euclidean", lambda m, s: pdist(m)),
    ("normalmean", lambda m, s: pdist(m, normal_mean)),
    ("scaledmean", lambda m, s: pdist(m, scaled_mean)),
    ("progressive", lambda m, s: pdist(m, progressive)),
    ("divergence", lambda m, s: divergence(s)),
    ("sam", lambda m, s: pdist(m, spectral_angle)),
]


@pytest.mark.parametrize("measure, oracle", MEASURES)
def test_distances_against_formulas_and_the_tool(measure, oracle):
    sigs = sigarbor.read_signatures(SAMPLES / "landcover-40.qsig")
    means = np.array([s.mean for s in sigs])
    d = sigarbor.distances(sigs, measure)
    assert d.shape == (40 * 39 // 2,) and d.flags.owndata is False  # handed over, not copied
    np.testing.assert_allclose(d, oracle(means, sigs), rtol=1e-12)
    # Clustered with the tool's rule, the command line's merges bit for bit.
    text = run_cli("cluster", SAMPLES / "landcover-40.qsig", "--distance", measure, "--linkage", "ward")
    heights = [float(line.split(",")[2]) for line in text.splitlines()[1:]]
    np.testing.assert_array_equal(sigarbor.linkage(d, "ward.D")[:, 2], heights)


def test_distances_on_any_number_of_threads():
    sigs = sigarbor.read_signatures(SAMPLES / "large-2048.qsig")  # enough pairs to share
    for measure in ("euclidean", "sam"):
        one = sigarbor.distances(sigs, measure, threads=1)
        np.testing.assert_array_equal(sigarbor.distances(sigs, measure, threads=4), one)
    with pytest.raises(ValueError, match="threads must be at least 1"):
        sigarbor.distances(sigs, threads=0)


def test_divergence_needs_every_inverse():
    sigs = sigarbor.read_signatures(SINGULAR_SAMPLE)
    with pytest.raises(ValueError, match="^Divergence requires all signatures to have inverse covariance$"):
        sigarbor.distances(sigs, "divergence")
    with pytest.raises(ValueError, match="unknown measure 'mahalanobis'"):
        sigarbor.distances(sigs, "mahalanobis")


@pytest.mark.parametrize("source", [GRASS_SAMPLE, SINGULAR_SAMPLE])
def test_separability_equals_the_command_line_csv(source):
    sep = sigarbor.separability(sigarbor.read_signatures(source))
    n = len(sep.names)
    rows = list(csv.DictReader(io.StringIO(run_cli("separability", source, "--format", "csv"))))
    assert len(rows) == n * (n - 1) // 2
    for table in ("divergence", "transformed_divergence", "bhattacharyya", "jeffries_matusita"):
        values = getattr(sep, table)
        assert values.shape == (n, n) and np.all(np.diag(values) == 0)
        np.testing.assert_array_equal(values, values.T)
        for row in rows:
            i, j = int(row["index_a"]), int(row["index_b"])
            assert (sep.names[i], sep.names[j]) == (row["name_a"], row["name_b"])
            want = np.nan if row[table] == "n/a" else float(row[table])
            np.testing.assert_array_equal(values[i, j], want, err_msg=f"{table} {i} {j}")


@pytest.mark.parametrize("method", ["single", "complete", "average", "weighted", "ward"])
def test_cut_equals_fcluster(method):
    x = np.random.default_rng(len(method)).normal(size=(40, 3))
    z = sigarbor.linkage(x, method)
    for k in range(1, 39):
        np.testing.assert_array_equal(sigarbor.cut(z, k=k), sch.fcluster(z, k, "maxclust"), err_msg=f"k={k}")
    for h in np.concatenate([z[:, 2], [0.0, z[-1, 2] * 2]]):
        np.testing.assert_array_equal(sigarbor.cut(z, height=h), sch.fcluster(z, h, "distance"))


def test_cut_where_it_differs_from_fcluster():
    # Three leaves at one distance: fcluster cannot make 2 clusters of them.
    z = sigarbor.linkage([1.0, 1.0, 1.0], "single")
    assert sch.fcluster(z, 2, "maxclust").max() == 1
    np.testing.assert_array_equal(sigarbor.cut(z, k=2), [1, 1, 2])
    # fcluster's maxclust never gives more than n - 2 clusters; cut gives k.
    z = sigarbor.linkage(np.random.default_rng(0).normal(size=(10, 2)), "average")
    assert [sch.fcluster(z, k, "maxclust").max() for k in (8, 9, 10)] == [8, 8, 8]
    assert [sigarbor.cut(z, k=k).max() for k in (8, 9, 10)] == [8, 9, 10]
    # The partition agrees with the command line's (which numbers by first leaf).
    path = SAMPLES / "landcover-40.qsig"
    z = sigarbor.linkage(sigarbor.distances(sigarbor.read_signatures(path)), "average")
    text = run_cli("cluster", path, "--linkage", "average", "--cut-count", 7)
    cli = [int(line.split(",")[-1]) for line in text.splitlines()[1:]]
    ours = sigarbor.cut(z, k=7)
    assert len(set(zip(cli, ours))) == 7


@pytest.mark.parametrize("kwargs, message", [
    ({}, "exactly one of k and height"),
    ({"k": 2, "height": 1.0}, "exactly one of k and height"),
    ({"k": 0}, "expected 1 to 4"),
    ({"k": 5}, "expected 1 to 4"),
    ({"height": np.nan}, "not NaN"),
])
def test_cut_errors(kwargs, message):
    z = sigarbor.linkage(np.arange(1.0, 7.0), "single")
    with pytest.raises(ValueError, match=message):
        sigarbor.cut(z, **kwargs)


@pytest.mark.parametrize("z, message", [
    (np.zeros((2, 3)), "expected an \\(n-1\\) x 4 array"),
    ([[0, 5, 1, 2], [1, 2, 1, 2]], "row 0 names cluster 5, which does not exist yet"),
    ([[0, 1, 1, 2], [0, 2, 1, 2]], "cluster 0 is merged twice"),
])
def test_cut_refuses_what_is_no_tree(z, message):
    with pytest.raises(ValueError, match="not a valid linkage matrix: " + message):
        sigarbor.cut(z, k=1)


def test_file_errors_carry_sigarbors_message(tmp_path, capfd):
    missing = tmp_path / "missing.sig"
    with pytest.raises(FileNotFoundError, match="missing.sig"):
        sigarbor.read_signatures(missing)
    bad = tmp_path / "bad.sig"
    bad.write_text("1\n#\nb1 b2\n#water\n12\n1 2 3\n")
    with pytest.raises(ValueError, match=r"bad\.sig': line 6: .*means"):
        sigarbor.read_signatures(bad)
    with pytest.raises(OSError, match="Cannot open"):
        sigarbor.write_signatures(tmp_path / "no" / "such" / "dir.qsig", sigarbor.read_signatures(GRASS_SAMPLE))
    means_only = sigarbor.read_signatures(ENVI_SAMPLE)
    with pytest.raises(ValueError, match="has no covariance, which a GRASS signature file must hold"):
        sigarbor.write_signatures(tmp_path / "x.sig", means_only, format="grass")
    assert not (tmp_path / "x.sig").exists()
    with pytest.raises(ValueError, match="unknown signature format 'envi'"):
        sigarbor.write_signatures(tmp_path / "x.sli", means_only, format="envi")
    wrong = sigarbor.SignatureSet([sigarbor.Signature("w", 1, [1.0, 2.0])], band_names=["a", "b", "c"])
    with pytest.raises(ValueError, match="mean must have 3 values"):
        sigarbor.distances(wrong)
    with pytest.raises(TypeError, match="expected a SignatureSet or Signature objects"):
        sigarbor.distances([1, 2])
    if os.geteuid() != 0:
        locked = tmp_path / "locked.sig"
        locked.write_text(GRASS_SAMPLE.read_text())
        locked.chmod(0)
        with pytest.raises(PermissionError):
            sigarbor.read_signatures(locked)
    # Nothing of the above reached the terminal.
    out, err = capfd.readouterr()
    assert out == "" and err == ""
