"""linkage() against SciPy's linkage, SciPy's functions on its result, the
tool's own rules against the command line, and the error cases."""
import numpy as np
import pytest
import scipy.cluster.hierarchy as sch
from scipy.spatial.distance import pdist

import sigarbor
from conftest import run_cli

SCIPY_METHODS = ["single", "complete", "average", "weighted", "centroid", "median", "ward"]
METRICS = ["euclidean", "sqeuclidean", "cityblock", "cosine", "correlation", "chebyshev"]
EUCLIDEAN_ONLY = {"centroid", "median", "ward"}


def assert_same_tree(got, want, what):
    """The same merges in the same rows, heights to 1e-12 relative."""
    assert got.dtype == np.float64 and got.shape == want.shape, what
    np.testing.assert_array_equal(got[:, [0, 1, 3]], want[:, [0, 1, 3]], err_msg=what)
    np.testing.assert_allclose(got[:, 2], want[:, 2], rtol=1e-12, atol=0, err_msg=what)


def random_condensed(n, seed):
    return np.random.default_rng(seed).uniform(0.5, 100.0, n * (n - 1) // 2)


def random_observations(n, m, seed):
    return np.random.default_rng(seed).normal(size=(n, m))


@pytest.mark.parametrize("method", SCIPY_METHODS)
@pytest.mark.parametrize("n", [2, 3, 17, 150, 600])
def test_condensed_equals_scipy(method, n):
    # Random reals: the distances and (nearly always) the merge heights have no ties.
    y = random_condensed(n, seed=n * 7 + len(method))
    assert_same_tree(sigarbor.linkage(y, method), sch.linkage(y, method), f"{method} n={n}")


@pytest.mark.parametrize("metric", METRICS)
@pytest.mark.parametrize("method", SCIPY_METHODS)
def test_observations_equal_scipy(method, metric):
    x = random_observations(120, 5, seed=len(metric) * 31 + len(method))
    if method in EUCLIDEAN_ONLY and metric != "euclidean":
        for f in (sigarbor.linkage, sch.linkage):
            with pytest.raises(ValueError, match="requires the distance metric to be Euclidean"):
                f(x, method, metric)
        return
    assert_same_tree(sigarbor.linkage(x, method, metric), sch.linkage(x, method, metric), f"{method} {metric}")


def test_default_method_is_scipys():
    y = random_condensed(40, seed=3)
    assert_same_tree(sigarbor.linkage(y), sch.linkage(y), "default method")


@pytest.mark.parametrize("method", SCIPY_METHODS)
def test_scipy_functions_accept_the_result(method):
    x = random_observations(60, 3, seed=11)
    y = pdist(x)
    z = sigarbor.linkage(y, method)
    want = sch.linkage(y, method)
    assert sch.is_valid_linkage(z, throw=True)
    np.testing.assert_allclose(sch.cophenet(z, y)[0], sch.cophenet(want, y)[0], rtol=1e-12)
    for k in (1, 2, 5, 60):
        np.testing.assert_array_equal(sch.fcluster(z, k, "maxclust"), sch.fcluster(want, k, "maxclust"))
    assert sch.dendrogram(z, no_plot=True)["ivl"] == sch.dendrogram(want, no_plot=True)["ivl"]
    ordered = sigarbor.linkage(y, method, optimal_ordering=True)
    assert_same_tree(ordered, sch.linkage(y, method, optimal_ordering=True), f"{method} optimal ordering")


def linkage_from_cli_merges(text, n):
    """The command line's 'lo,hi,distance' rows as a linkage matrix, numbered
    independently of the module: each row's clusters found from its leaves."""
    rows = [line.split(",") for line in text.splitlines()[1:]]
    cluster_of = list(range(n))  # leaf -> current cluster id
    z = np.zeros((n - 1, 4))
    size = {i: 1 for i in range(n)}
    for r, (lo, hi, h) in enumerate(rows):
        a, b = cluster_of[int(lo)], cluster_of[int(hi)]
        size[n + r] = size[a] + size[b]
        z[r] = [min(a, b), max(a, b), float(h), size[n + r]]
        cluster_of = [n + r if c in (a, b) else c for c in cluster_of]
    return z


@pytest.mark.parametrize("method, keyword", [("ward.D", "ward"), ("centroid.D", "centroid"),
                                             ("median.D", "median")])
def test_tool_rules_equal_the_command_line(tmp_path, method, keyword):
    n = 80
    y = random_condensed(n, seed=5)
    matrix = tmp_path / "d.bin"
    y.astype("<f8").tofile(matrix)
    want = linkage_from_cli_merges(run_cli("cluster", "--matrix", matrix, "--count", n, "--linkage", keyword), n)
    np.testing.assert_array_equal(sigarbor.linkage(y, method), want)


def test_ward_is_ward_D_on_squares():
    y = random_condensed(50, seed=8)
    squared = sigarbor.linkage(y * y, "ward.D")
    z = sigarbor.linkage(y, "ward")
    np.testing.assert_array_equal(z[:, [0, 1, 3]], squared[:, [0, 1, 3]])
    np.testing.assert_allclose(z[:, 2], np.sqrt(squared[:, 2]), rtol=1e-15)


def test_input_is_neither_changed_nor_required_in_one_layout():
    y = random_condensed(30, seed=9)
    kept = y.copy()
    z = sigarbor.linkage(y, "average")
    np.testing.assert_array_equal(y, kept)
    # Other layouts and types are converted first.
    np.testing.assert_array_equal(sigarbor.linkage(list(y), "average"), z)
    strided = np.empty(2 * y.size)
    strided[::2] = y
    np.testing.assert_array_equal(sigarbor.linkage(strided[::2], "average"), z)
    x = np.random.default_rng(2).integers(0, 1000, size=(25, 4))
    assert_same_tree(sigarbor.linkage(x, "complete", "cityblock"), sch.linkage(x, "complete", "cityblock"), "ints")
    assert_same_tree(sigarbor.linkage(np.asfortranarray(x.astype(float)), "ward"), sch.linkage(x, "ward"), "F order")


NOT_FINITE = [np.nan, np.inf, -np.inf]


@pytest.mark.parametrize("bad", NOT_FINITE)
def test_not_finite_is_refused_unless_checks_is_false(bad):
    y = random_condensed(6, seed=1)
    y[4] = bad
    with pytest.raises(ValueError, match="not finite"):
        sigarbor.linkage(y, "average")
    with pytest.raises(ValueError):
        sch.linkage(y, "average")
    x = random_observations(6, 2, seed=1)
    x[2, 1] = bad
    with pytest.raises(ValueError, match="not finite"):
        sigarbor.linkage(x, "single")
    z = sigarbor.linkage(y, "average", checks=False)
    assert z.shape == (5, 4) and z[-1, 3] == 6


@pytest.mark.parametrize("method", ["single", "average", "centroid"])
def test_the_first_entry_not_finite_is_the_one_reported(method):
    # Single linkage checks the entries as its tree reads them: in every
    # place, the row read last included.
    n = 9
    base = random_condensed(n, seed=5)
    for entry in range(base.size):
        y = base.copy()
        y[entry] = np.nan
        y[-1] = np.inf if entry + 1 < base.size else y[-1]
        with pytest.raises(ValueError, match=f"at entry {entry};"):
            sigarbor.linkage(y, method)
    # Single linkage's tree is found other ways beyond 2100 items: on a team
    # of threads, and beyond 2600 on one.
    big = random_condensed(2700, seed=6)
    for entry in (0, big.size // 2, big.size - 1):
        y = big.copy()
        y[entry] = -np.inf
        for threads in (1, 4):
            with pytest.raises(ValueError, match=f"at entry {entry};"):
                sigarbor.linkage(y, method, threads=threads)


def test_without_checks_undefined_distances_join_last():
    y = np.array([1.0, np.nan, 2.0, np.nan, 3.0, np.nan])  # leaf 2 is at no defined distance
    z = sigarbor.linkage(y, "single", checks=False)
    np.testing.assert_array_equal(z, [[0, 1, 1, 2], [3, 4, 2, 3], [2, 5, np.inf, 4]])


@pytest.mark.parametrize("y, kwargs, message", [
    (np.ones(4), {}, "n\\(n-1\\)/2 entries"),
    (np.ones(0), {}, "n\\(n-1\\)/2 entries"),
    (np.ones((2, 2, 2)), {}, "1 or 2 dimensional"),
    (np.ones(3), {"method": "Ward"}, "Invalid method: Ward"),
    (np.ones(3), {"method": "wards"}, "Invalid method"),
    (np.ones((4, 2)), {"metric": "minkowski"}, "unknown metric 'minkowski'"),
    (np.ones((4, 2)), {"metric": len}, "metric must be one of"),
    (np.ones((1, 3)), {}, "at least two observations"),
    (np.ones((4, 2)), {"method": "median", "metric": "cosine"}, "requires the distance metric to be Euclidean"),
])
def test_errors(y, kwargs, message):
    with pytest.raises(ValueError, match=message):
        sigarbor.linkage(y, **kwargs)


def test_tool_rules_take_any_metric():
    x = random_observations(30, 3, seed=4)
    want = sigarbor.linkage(pdist(x, "cityblock"), "ward.D")
    np.testing.assert_array_equal(sigarbor.linkage(x, "ward.D", "cityblock"), want)


@pytest.mark.parametrize("metric", METRICS)
@pytest.mark.parametrize("n, m", [(2, 1), (9, 3), (700, 10)])  # the last is shared among threads
def test_observation_distances_equal_pdist(metric, n, m):
    x = random_observations(n, m, seed=n + len(metric))
    np.testing.assert_allclose(sigarbor._sigarbor.observation_distances(x, metric, 0), pdist(x, metric),
                               rtol=1e-13, atol=1e-15)


ALL_METHODS = SCIPY_METHODS + ["ward.D", "centroid.D", "median.D"]


@pytest.mark.parametrize("method", ALL_METHODS)
def test_ties_and_infinities_give_valid_trees(method):
    # Whole numbers 1..4 tie everywhere; SciPy's order among equal merges is
    # not promised, a valid tree is, and single linkage's heights are unique.
    rng = np.random.default_rng(3)
    ties = rng.integers(1, 5, 120 * 119 // 2).astype(float)
    infinite = ties.copy()
    infinite[rng.random(ties.size) < 0.3] = np.inf
    for y in (ties, infinite, np.full(ties.size, np.inf)):
        z = sigarbor.linkage(y, method, checks=False)
        assert sch.is_valid_linkage(z), method
        if method not in ("centroid", "median") and not method.endswith(".D"):
            assert np.all(z[1:, 2] >= z[:-1, 2]), method
    if method == "single":
        np.testing.assert_array_equal(sch.cophenet(sigarbor.linkage(ties, method)),
                                      sch.cophenet(sch.linkage(ties, method)))
    for n in (2, 3):
        y = np.ones(n * (n - 1) // 2)
        assert sch.is_valid_linkage(sigarbor.linkage(y, method)), (method, n)


@pytest.mark.parametrize("method", ALL_METHODS)
def test_any_number_of_threads_gives_the_same_result(method):
    y = random_condensed(400, seed=11)
    x = random_observations(300, 5, seed=12)
    for data in (y, x):
        one = sigarbor.linkage(data, method, threads=1)
        for threads in (2, 5):
            np.testing.assert_array_equal(sigarbor.linkage(data, method, threads=threads), one)


@pytest.mark.parametrize("threads, error", [(0, ValueError), (-3, ValueError), (1.5, TypeError),
                                            ("2", TypeError), (True, TypeError)])
def test_threads_must_be_a_positive_integer(threads, error):
    with pytest.raises(error, match="threads"):
        sigarbor.linkage(np.ones(3), "average", threads=threads)


@pytest.mark.parametrize("method", ["complete", "average", "weighted", "ward"])
def test_condensed_working_copy_when_the_square_one_does_not_fit(monkeypatch, method):
    # 300 items: the square working matrix takes 720 kB, more than half of
    # this budget; the condensed one (359 kB) fits and gives the same tree.
    y = random_condensed(300, seed=5)
    monkeypatch.setenv("SIGARBOR_MEMORY_BUDGET", "1M")
    assert_same_tree(sigarbor.linkage(y, method), sch.linkage(y, method), method)
    monkeypatch.setenv("SIGARBOR_MEMORY_BUDGET", "300k")
    with pytest.raises(MemoryError):
        sigarbor.linkage(y, method)
