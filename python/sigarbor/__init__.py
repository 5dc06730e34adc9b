"""sigarbor: spectral signatures, their distances and their clustering.

The engine of the sigarbor dendrogram tool for Python, without its window:

- ``linkage`` clusters a condensed distance vector or observations and
  returns SciPy's linkage matrix, equal to ``scipy.cluster.hierarchy.linkage``
  for the seven SciPy methods, so that ``dendrogram``, ``fcluster`` and
  ``cophenet`` take it unchanged;
- ``read_signatures`` and ``write_signatures`` read sigarbor's native files,
  GRASS GIS ``i.gensig`` files and ENVI spectral libraries, and write the
  native and the GRASS format;
- ``distances`` gives the six class distances of the tool, ``separability``
  the divergence, transformed divergence, Bhattacharyya and
  Jeffries-Matusita tables, ``cut`` the memberships at a cut of the tree;
- ``train`` makes signatures from an image and its training areas (GDAL),
  ``merge`` pools classes into one signature each.

Nothing prints to the terminal: failures raise ``OSError`` (a file that
cannot be opened or written) or ``ValueError`` (anything else), with
sigarbor's message. Long computations release the GIL.
"""

from __future__ import annotations

import dataclasses
import errno
import os
from typing import Callable, Iterable, Iterator, NamedTuple, Optional, Sequence, Tuple, Union

import numpy as np

from . import _sigarbor

__all__ = [
    "Signature",
    "SignatureSet",
    "Separability",
    "linkage",
    "read_signatures",
    "write_signatures",
    "distances",
    "separability",
    "cut",
    "train",
    "merge",
    "LINKAGE_METHODS",
    "METRICS",
    "MEASURES",
]

#: Names ``linkage`` accepts as ``method``.
LINKAGE_METHODS: Tuple[str, ...] = tuple(_sigarbor.LINKAGE_METHODS)
#: Names ``linkage`` accepts as ``metric`` for observations.
METRICS: Tuple[str, ...] = tuple(_sigarbor.OBSERVATION_METRICS)
#: Names ``distances`` accepts as ``measure``.
MEASURES: Tuple[str, ...] = tuple(_sigarbor.MEASURES)


@dataclasses.dataclass(eq=False)
class Signature:
    """One class: its name, training pixel count, per-band means and, where
    known, the covariance, its inverse and the class colour.

    ``mean`` has one value per band; ``covariance`` and ``inverse`` are
    bands x bands arrays or ``None``. ``inverse=...`` (what
    ``read_signatures`` gives where the file holds no inverse) means: computed
    from ``covariance`` when first read, and kept; ``None`` when the
    covariance is not positive definite. ``colour`` is ``(red, green, blue)``
    from 0 to 1, or ``None``.
    """

    name: str
    points: int
    mean: np.ndarray
    covariance: Optional[np.ndarray] = None
    inverse: Optional[np.ndarray] = None
    colour: Optional[Tuple[float, float, float]] = None


def _get_inverse(self):
    # Inverting costs bands^3 and most measures never need it.
    if self._inverse is ...:
        self._inverse = None if self.covariance is None else _sigarbor.inverse_of(self.covariance)
    return self._inverse


def _set_inverse(self, value):
    self._inverse = value


Signature.inverse = property(_get_inverse, _set_inverse, doc="The inverse covariance, or None.")


def _compute_inverses(sigs: "SignatureSet") -> "SignatureSet":
    """Computes the pending inverses once, in the objects, for what needs them."""
    for s in sigs:
        s.inverse  # noqa: B018 (the property computes and keeps it)
    return sigs


@dataclasses.dataclass(eq=False)
class SignatureSet(Sequence[Signature]):
    """A sequence of ``Signature`` with the set's ``band_names`` (``None``
    when the file names no bands) and ``title`` (``None`` when it has none).
    Indexing, ``len`` and iteration reach the signatures."""

    signatures: list
    band_names: Optional[list] = None
    title: Optional[str] = None
    #: What ``train`` left out or could not compute, one line each (classes
    #: with fewer than two pixels, singular covariances); empty otherwise.
    notes: list = dataclasses.field(default_factory=list)

    @property
    def band_count(self) -> int:
        """Bands of every signature: from the band names, else the first mean."""
        if self.band_names is not None:
            return len(self.band_names)
        return len(self.signatures[0].mean) if self.signatures else 0

    @property
    def names(self) -> list:
        """The class names in set order."""
        return [s.name for s in self.signatures]

    def __len__(self) -> int:
        return len(self.signatures)

    def __getitem__(self, index):
        return self.signatures[index]

    def __iter__(self) -> Iterator[Signature]:
        return iter(self.signatures)


class Separability(NamedTuple):
    """Square tables (n x n, zero diagonal, symmetric) of every pair of
    classes; NaN where a class has no usable covariance (or, for the
    divergence, no inverse)."""

    names: list
    divergence: np.ndarray
    transformed_divergence: np.ndarray
    bhattacharyya: np.ndarray
    jeffries_matusita: np.ndarray


SignaturesLike = Union[SignatureSet, Iterable[Signature]]


def _from_native(row) -> SignatureSet:
    title, band_names, _bands, signatures = row
    return SignatureSet([Signature(*s) for s in signatures], band_names, title)


def _as_set(sigs: SignaturesLike) -> SignatureSet:
    if isinstance(sigs, SignatureSet):
        return sigs
    signatures = list(sigs)
    for s in signatures:
        if not isinstance(s, Signature):
            raise TypeError(f"expected a SignatureSet or Signature objects, found {type(s).__name__}")
    return SignatureSet(signatures)


def _threads(threads) -> int:
    """The engine's thread count for a ``threads=`` argument: 0 (its default)
    for None."""
    if threads is None:
        return 0
    if isinstance(threads, bool) or not isinstance(threads, (int, np.integer)):
        raise TypeError(f"threads must be an integer, not {type(threads).__name__}")
    if threads < 1:
        raise ValueError(f"threads must be at least 1, not {threads}")
    return int(threads)


def linkage(y, method: str = "single", metric: str = "euclidean", optimal_ordering: bool = False,
            checks: bool = True, threads: Optional[int] = None) -> np.ndarray:
    """Hierarchical clustering, a drop-in for ``scipy.cluster.hierarchy.linkage``.

    Parameters
    ----------
    y : array_like
        A condensed distance vector of n(n-1)/2 values in SciPy's order
        (pairs (i, j), i < j, row by row, as ``pdist`` gives them), or an
        n x m array of n observations, compared with ``metric``.
    method : str
        SciPy's names: ``"single"``, ``"complete"``, ``"average"``,
        ``"weighted"``, ``"centroid"``, ``"median"``, ``"ward"``. As in SciPy,
        centroid, median and ward act on Euclidean distances with the squares
        inside (the distances are squared, clustered, and the heights are the
        square roots); with observations they need ``metric="euclidean"``.
        ``"ward.D"``, ``"centroid.D"`` and ``"median.D"`` are the dendrogram
        tool's own rules on the distances as given, in the tool's merge order
        (the tool's centroid and median repair their nearest neighbours only
        where the merged pair was involved, so their trees can differ).
    metric : str
        For observations: ``"euclidean"``, ``"sqeuclidean"``,
        ``"cityblock"``, ``"cosine"``, ``"correlation"`` or ``"chebyshev"``.
    optimal_ordering : bool
        Reorder the rows with SciPy's ``optimal_leaf_ordering`` (needs SciPy).
    checks : bool
        With ``True`` (the default) a NaN or infinite distance raises
        ``ValueError``, as in SciPy. With ``False`` such distances count as
        larger than every number: the tree is still complete, and clusters
        at no finite distance join last at height ``inf``.
    threads : int, optional
        The most threads for the parts that are shared (copying and checking
        the input, the observations' distances, the ``.D`` rules; fewer for
        small inputs); at least 1.
        ``None`` (the default): ``SIGARBOR_THREADS`` from the environment,
        else every core the process may run on. The result does not depend
        on it.

    Returns
    -------
    numpy.ndarray
        The (n-1) x 4 float64 linkage matrix: row i joins clusters ``Z[i, 0]``
        < ``Z[i, 1]`` (leaves are 0..n-1, the cluster made by row i is
        n + i) at height ``Z[i, 2]`` into a cluster of ``Z[i, 3]``
        observations. Rows are in ascending height for the methods whose
        heights never decrease, in merge order for centroid and median, as
        SciPy orders them. On input without ties the result equals SciPy's:
        the same merges, heights within rounding.

    The default method is SciPy's ``"single"``, so that ``linkage(y)`` means
    what it means in SciPy. The algorithms are those suited to each method:
    a minimum spanning tree for single, the nearest-neighbour chain for
    complete, average, weighted and ward, and the generic algorithm (the
    closest pair of all clusters at every step) for centroid and median. The
    GIL is released while clustering.
    """
    if method not in LINKAGE_METHODS:
        raise ValueError(f"Invalid method: {method} (expected one of {', '.join(LINKAGE_METHODS)})")
    threads = _threads(threads)
    y = np.asarray(y, order="C", dtype=np.float64)
    if y.ndim == 1:
        z = _sigarbor.linkage_condensed(y, method, bool(checks), threads)
    elif y.ndim == 2:
        if not isinstance(metric, str):
            raise ValueError(f"metric must be one of {', '.join(METRICS)}")
        z = _sigarbor.linkage_observations(y, method, metric, bool(checks), threads)
    else:
        raise ValueError("`y` must be 1 or 2 dimensional.")
    if optimal_ordering:
        from scipy.cluster.hierarchy import optimal_leaf_ordering
        z = optimal_leaf_ordering(z, y, metric=metric)
    return z


def read_signatures(path: Union[str, os.PathLike]) -> SignatureSet:
    """Reads a signature file of any format sigarbor knows, told from its
    content: the native format, GRASS ``i.gensig`` files (format version 1)
    and ENVI spectral libraries (the ``.sli`` or its ``.hdr``; means only).

    Inverse covariances are computed where the file gives none and the
    covariance is positive definite, when first read (``Signature.inverse``). Raises ``OSError`` (``FileNotFoundError``,
    ``PermissionError``, ...) when the file cannot be opened and ``ValueError``
    when it does not hold signatures; the message names the file and line.
    """
    return _from_native(_sigarbor.read_signatures(os.fspath(path)))


def write_signatures(path: Union[str, os.PathLike], sigs: SignaturesLike, format: str = "native") -> None:
    """Writes signatures to ``path``, replacing it.

    ``format="native"`` writes sigarbor's own text format (every value reads
    back to the same bits, inverses included); ``format="grass"`` a GRASS GIS
    signature file of format version 1 exactly as ``i.gensig`` writes it
    (numbers with 6 significant digits, blanks in band names written as
    ``_``; every class needs a covariance; inverses are not stored, readers
    compute them). A set that cannot be written (non-finite values, sizes that differ
    from the band count, duplicate band names) raises ``ValueError`` before
    the file is touched; a file that cannot be written raises ``OSError``.
    """
    sigs = _as_set(sigs)
    if format == "native":
        _compute_inverses(sigs)
    _sigarbor.write_signatures(os.fspath(path), sigs, format)


def distances(sigs: SignaturesLike, measure: str = "euclidean", threads: Optional[int] = None) -> np.ndarray:
    """The tool's distance of every pair of signatures, as a condensed vector
    in SciPy's order (``linkage`` and ``scipy.spatial.distance.squareform``
    take it).

    ``measure`` is one of the tool's six: ``"euclidean"``, ``"normalmean"``,
    ``"scaledmean"``, ``"progressive"``, ``"divergence"`` and ``"sam"``
    (spectral angle, also ``"angle"``); the tool's keywords
    (``"disteuclidean"``, ..., ``"distsam"``) are accepted too. The divergence
    needs an inverse covariance in every signature and raises ``ValueError``
    ("Divergence requires all signatures to have inverse covariance")
    otherwise. The values are bit for bit those of the dendrogram tool, on
    any number of ``threads`` (at least 1; ``None``, the default:
    ``SIGARBOR_THREADS``, else every core).
    """
    sigs = _as_set(sigs)
    if measure in ("divergence", "distdivergence"):
        _compute_inverses(sigs)
    return _sigarbor.distances(sigs, measure, _threads(threads))


def separability(sigs: SignaturesLike) -> Separability:
    """Divergence, transformed divergence (2000 (1 - exp(-D/8))),
    Bhattacharyya distance and Jeffries-Matusita distance (2 (1 - exp(-B)))
    of every pair of classes, as square tables with the class names; the same
    values as ``sigarbor separability FILE --format csv``. NaN marks a pair
    with a class that has no usable covariance (or no inverse, for the
    divergence)."""
    names, d, td, b, jm = _sigarbor.separability(_compute_inverses(_as_set(sigs)))
    return Separability(names, d, td, b, jm)


def cut(Z, k: Optional[int] = None, height: Optional[float] = None) -> np.ndarray:
    """Cluster memberships (1, 2, ...) of the n observations of linkage
    matrix ``Z``, numbered as ``scipy.cluster.hierarchy.fcluster`` numbers
    them.

    Give exactly one of ``k`` (the first n - k rows of ``Z`` are applied:
    exactly k clusters) or ``height`` (rows are applied in order while their
    height is at most ``height``; the cut stops at the first row above it).
    For trees whose heights never decrease and have no ties this equals
    ``fcluster(Z, k, "maxclust")`` and ``fcluster(Z, height, "distance")``.
    They differ where ``fcluster`` cannot give k clusters (tied heights at
    the cut: it gives fewer, ``cut`` splits the tie in row order) and for
    centroid and median trees with inversions (``fcluster`` goes by the
    largest height inside each subtree, ``cut`` by row order).
    """
    if (k is None) == (height is None):
        raise ValueError("give exactly one of k and height")
    return _sigarbor.cut(np.asarray(Z, order="C", dtype=np.float64), k, height)


def train(image: Union[str, os.PathLike], training: Union[str, os.PathLike], class_field: Optional[str] = None,
          name_field: Optional[str] = None, all_touched: bool = False, threads: int = 0,
          progress: Optional[Callable[[int, int], object]] = None) -> SignatureSet:
    """Signatures straight from imagery, as ``sigarbor train`` makes them.

    ``image`` is a raster GDAL opens, or ``"A,B,..."`` single-band rasters on
    one grid; ``training`` a class raster on the image's grid or a vector
    layer OGR opens. For a vector layer ``class_field`` names the integer or
    text attribute that gives the class (chosen when ``None``) and
    ``name_field`` the attribute of class names; for a class raster
    ``name_field`` is a column of its attribute table. ``all_touched`` counts
    every pixel a polygon touches, not only those whose centres it covers.
    ``threads`` is the number of worker threads (0: one per core).
    ``progress``, when given, is called as ``progress(done, total)`` (windows
    of the image read so and out of how many) about ten times a second while
    the image is read and once at the end, on the calling thread with the GIL
    held, from the same reports the command line's progress bar draws. An
    exception it raises cancels the training (the workers stop after their
    current window) and is raised by ``train``.

    Returns one signature per class with at least 2 valid pixels (count,
    band means, sample covariance with divisor n - 1, its inverse), in the
    order of the categories; what was left out is listed in the set's
    ``notes``. Nodata and masked pixels do not count. Raises
    ``FileNotFoundError`` for an input that does not exist and
    ``ValueError`` for any other failure, with sigarbor's one-line message.
    The GIL is released while the image is read.
    """
    image, training = os.fspath(image), os.fspath(training)
    if progress is not None and not callable(progress):
        raise TypeError(f"progress must be callable, not {type(progress).__name__}")
    try:
        row, notes = _sigarbor.train(image, training, class_field or "", name_field or "", bool(all_touched),
                                     int(threads), progress)
    except ValueError as error:
        missing = [p for p in [*image.split(","), training] if p and "://" not in p and not p.startswith("/vsi")
                   and not os.path.exists(p)]
        if missing:
            raise FileNotFoundError(errno.ENOENT, str(error), missing[0]) from None
        raise
    sigs = _from_native(row)
    sigs.notes = list(notes)
    return sigs


def merge(sigs: SignaturesLike, groups) -> SignatureSet:
    """Pools groups of classes into one signature each, as ``sigarbor merge``
    does: the statistics that training on the union of their pixels would
    give (counts added, means weighted by count, covariance pooled about the
    new mean; the inverse recomputed when first read).

    ``groups`` is one of:

    - a text in the command line's syntax, ``"water,wetland;urban=roads,roofs"``
      (groups separated by ``;``, ``NEW=`` names the pooled class);
    - a mapping ``{new_name: [member, ...]}``;
    - a sequence of groups ``[[member, ...], ...]``, each pooled class named
      by its members' names joined with ``+``;

    where a member is a class name or a row number (from 0). Each group is
    pooled in the place of its first row; classes in no group are copied
    unchanged; title and band names are kept. Raises ``ValueError`` for an
    unknown name, a row in two groups, or a group of one.
    """
    sigs = _as_set(sigs)
    if not isinstance(groups, str):
        items = groups.items() if hasattr(groups, "items") else (("", g) for g in groups)
        groups = [(name, [_row_of(sigs, m) for m in members]) for name, members in items]
    return _from_native(_sigarbor.merge(sigs, groups))


def _row_of(sigs: SignatureSet, member) -> int:
    if isinstance(member, str):
        rows = [i for i, name in enumerate(sigs.names) if name == member]
        if len(rows) != 1:
            raise ValueError(f"no class named {member!r}" if not rows else
                             f"{len(rows)} classes are named {member!r}: give the row number")
        return rows[0]
    return int(member)
