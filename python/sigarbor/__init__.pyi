# Types of the sigarbor package, for editors and type checkers.
import os
from typing import Callable, Iterable, Iterator, Literal, Mapping, NamedTuple, Optional, Sequence, Tuple, Union, overload

import numpy as np
import numpy.typing as npt

LinkageMethod = Literal[
    "single", "complete", "average", "weighted", "centroid", "median", "ward", "ward.D", "centroid.D", "median.D"
]
Metric = Literal["euclidean", "sqeuclidean", "cityblock", "cosine", "correlation", "chebyshev"]
Measure = Literal[
    "euclidean", "normalmean", "scaledmean", "progressive", "divergence", "sam", "angle",
    "disteuclidean", "distnormalmean", "distscaledmean", "distprogressive", "distdivergence", "distsam",
]
SignatureFormat = Literal["native", "grass"]
PathLike = Union[str, os.PathLike[str]]

LINKAGE_METHODS: Tuple[str, ...]
METRICS: Tuple[str, ...]
MEASURES: Tuple[str, ...]

class Signature:
    name: str
    points: int
    mean: npt.NDArray[np.float64]
    covariance: Optional[npt.NDArray[np.float64]]
    inverse: Optional[npt.NDArray[np.float64]]
    colour: Optional[Tuple[float, float, float]]
    def __init__(
        self,
        name: str,
        points: int,
        mean: npt.ArrayLike,
        covariance: Optional[npt.ArrayLike] = ...,
        inverse: Union[npt.ArrayLike, None, "ellipsis"] = ...,
        colour: Optional[Tuple[float, float, float]] = ...,
    ) -> None: ...

class SignatureSet(Sequence[Signature]):
    signatures: list[Signature]
    band_names: Optional[list[str]]
    title: Optional[str]
    notes: list[str]
    def __init__(
        self,
        signatures: list[Signature],
        band_names: Optional[list[str]] = ...,
        title: Optional[str] = ...,
        notes: list[str] = ...,
    ) -> None: ...
    @property
    def band_count(self) -> int: ...
    @property
    def names(self) -> list[str]: ...
    def __len__(self) -> int: ...
    @overload
    def __getitem__(self, index: int) -> Signature: ...
    @overload
    def __getitem__(self, index: slice) -> list[Signature]: ...
    def __iter__(self) -> Iterator[Signature]: ...

class Separability(NamedTuple):
    names: list[str]
    divergence: npt.NDArray[np.float64]
    transformed_divergence: npt.NDArray[np.float64]
    bhattacharyya: npt.NDArray[np.float64]
    jeffries_matusita: npt.NDArray[np.float64]

SignaturesLike = Union[SignatureSet, Iterable[Signature]]

def linkage(
    y: npt.ArrayLike,
    method: LinkageMethod = ...,
    metric: Metric = ...,
    optimal_ordering: bool = ...,
    checks: bool = ...,
    threads: Optional[int] = ...,
) -> npt.NDArray[np.float64]: ...
def read_signatures(path: PathLike) -> SignatureSet: ...
def write_signatures(path: PathLike, sigs: SignaturesLike, format: SignatureFormat = ...) -> None: ...
def distances(
    sigs: SignaturesLike, measure: Measure = ..., threads: Optional[int] = ...
) -> npt.NDArray[np.float64]: ...
def separability(sigs: SignaturesLike) -> Separability: ...
def cut(Z: npt.ArrayLike, k: Optional[int] = ..., height: Optional[float] = ...) -> npt.NDArray[np.int32]: ...
def train(
    image: PathLike,
    training: PathLike,
    class_field: Optional[str] = ...,
    name_field: Optional[str] = ...,
    all_touched: bool = ...,
    threads: int = ...,
    progress: Optional[Callable[[int, int], object]] = ...,
) -> SignatureSet: ...
def merge(
    sigs: SignaturesLike,
    groups: Union[str, Mapping[str, Sequence[Union[str, int]]], Sequence[Sequence[Union[str, int]]]],
) -> SignatureSet: ...
