#!/usr/bin/python3
"""sigarbor.linkage against fastcluster.linkage and SciPy's linkage on the
same condensed matrices, every method, in one run.

    PYTHONPATH=build/default/python bench/python_linkage.py [--sizes 2000,5000,10000] [--repeat 3] [--threads N]

Each cell is the median wall time of --repeat runs (the machine is shared:
compare the ratios, not the seconds). Every result is also checked: the same
merges as SciPy's. --threads N is sigarbor's threads= (default: every core);
the peers use one."""
import argparse
import statistics
import time

import numpy as np
import scipy.cluster.hierarchy as sch
from scipy.spatial.distance import pdist

import sigarbor

try:
    import fastcluster
except ImportError:  # python3-fastcluster
    fastcluster = None

METHODS = ["single", "complete", "average", "weighted", "centroid", "median", "ward"]


def median_time(function, repeat):
    times = []
    for _ in range(repeat):
        start = time.perf_counter()
        result = function()
        times.append(time.perf_counter() - start)
    return statistics.median(times), result


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--sizes", default="2000,5000,10000")
    parser.add_argument("--repeat", type=int, default=3)
    parser.add_argument("--methods", default=",".join(METHODS))
    parser.add_argument("--bands", type=int, default=8)
    parser.add_argument("--threads", type=int, default=None, help="sigarbor's threads (default: every core)")
    args = parser.parse_args()
    print(f"{'n':>6} {'method':>9} {'sigarbor s':>11} {'fastcluster s':>14} {'scipy s':>9}"
          f" {'fastcluster/sigarbor':>21} {'scipy/sigarbor':>15}  same merges")
    for n in map(int, args.sizes.split(",")):
        y = pdist(np.random.default_rng(n).normal(size=(n, args.bands)))
        for method in args.methods.split(","):
            ours, z = median_time(lambda: sigarbor.linkage(y, method, threads=args.threads), args.repeat)
            theirs, want = median_time(lambda: sch.linkage(y, method), args.repeat)
            fast = float("nan")
            if fastcluster is not None:
                fast, _ = median_time(lambda: fastcluster.linkage(y, method), args.repeat)
            same = np.array_equal(z[:, [0, 1, 3]], want[:, [0, 1, 3]])
            print(f"{n:>6} {method:>9} {ours:>11.3f} {fast:>14.3f} {theirs:>9.3f}"
                  f" {fast / ours:>21.2f} {theirs / ours:>15.2f}  {'yes' if same else 'NO'}", flush=True)


if __name__ == "__main__":
    main()
