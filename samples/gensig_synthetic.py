#!/usr/bin/python3
"""Synthetic multispectral imagery and its class signatures, made with GRASS GIS.

Runs inside a GRASS session (see make_samples.sh). Builds a training map of
rectangular blocks, one block per class, and one raster per band whose value
is the class's mean spectrum plus a band-correlated noise term, a smooth
texture and independent noise; then i.gensig computes the signatures (means
and covariances) from the training cells exactly as for real imagery.

Classes are named FAMILY_VARIANT; the variants of a family share a base
spectrum, so the dendrogram shows families as clusters.
"""
import argparse
import math
import os
import random
import shutil
import tempfile

import grass.script as gs

# Base spectra (6 bands: blue, green, red, NIR, SWIR1, SWIR2 reflectance x 1000 / 4).
FAMILIES = {
    "water": [40, 35, 25, 12, 6, 4],
    "forest": [25, 40, 28, 150, 70, 32],
    "grassland": [35, 55, 45, 120, 95, 55],
    "cropland": [40, 60, 50, 135, 110, 70],
    "urban": [80, 85, 90, 95, 105, 100],
    "baresoil": [70, 85, 100, 115, 140, 125],
    "wetland": [30, 45, 35, 80, 45, 25],
    "shrubland": [45, 60, 60, 100, 115, 85],
}
# Display colours of the families (0..1), as a map legend would use them.
COLOURS = {
    "water": (0.12, 0.35, 0.85),
    "forest": (0.10, 0.45, 0.15),
    "grassland": (0.55, 0.80, 0.30),
    "cropland": (0.90, 0.80, 0.30),
    "urban": (0.80, 0.15, 0.15),
    "baresoil": (0.70, 0.50, 0.30),
    "wetland": (0.30, 0.60, 0.70),
    "shrubland": (0.50, 0.55, 0.25),
}
NAMED_VARIANTS = {
    "water": ["deep", "shallow", "turbid", "lake", "river"],
    "forest": ["conifer", "broadleaf", "mixed", "young", "riparian"],
    "grassland": ["dry", "wet", "pasture", "alpine", "steppe"],
    "cropland": ["wheat", "maize", "rice", "fallow", "orchard"],
    "urban": ["dense", "residential", "industrial", "roads", "roofs"],
    "baresoil": ["sand", "clay", "rock", "quarry", "dunes"],
    "wetland": ["marsh", "bog", "reeds", "mudflat", "fen"],
    "shrubland": ["heath", "scrub", "maquis", "savanna", "burnt"],
}


def class_names(count):
    families = list(FAMILIES)
    names = []
    for k in range(count):
        family = families[k % len(families)]
        variant = k // len(families)
        named = NAMED_VARIANTS[family]
        if count <= len(families) * len(named):
            names.append(f"{family}_{named[variant]}")
        else:
            names.append(f"{family}_{variant + 1:04d}")
    return names


def class_means(names, bands, rng):
    means = []
    for name in names:
        base = FAMILIES[name.split("_")[0]]
        shift = [rng.gauss(0.0, 6.0) for _ in range(bands)]
        scale = rng.uniform(0.85, 1.15)
        means.append([max(1.0, base[b % len(base)] * scale + shift[b]) for b in range(bands)])
    return means


def write_rules(path, values):
    with open(path, "w") as f:
        for cat, value in enumerate(values, start=1):
            f.write(f"{cat}:{cat}:{value:.6f}:{value:.6f}\n")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--classes", type=int, required=True)
    parser.add_argument("--bands", type=int, default=6)
    parser.add_argument("--block", type=int, nargs=2, default=[40, 40], help="rows cols per class block")
    parser.add_argument("--per-row", type=int, default=8, help="class blocks per row of the image")
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--saturate", default="", help="CLASS:BAND whose band is clipped at 255 (no inverse)")
    parser.add_argument("--colours", action="store_true", help="add each class's family colour")
    parser.add_argument("--out", required=True)
    a = parser.parse_args()

    rng = random.Random(a.seed)
    names = class_names(a.classes)
    means = class_means(names, a.bands, rng)
    spreads = [rng.uniform(1.5, 5.0) for _ in names]
    block_rows, block_cols = a.block
    grid_rows = math.ceil(a.classes / a.per_row)
    rows, cols = grid_rows * block_rows, a.per_row * block_cols
    gs.run_command("g.region", n=rows, s=0, e=cols, w=0, rows=rows, cols=cols, quiet=True)

    gs.mapcalc(f"training = if(int((row() - 1) / {block_rows}) * {a.per_row} + int((col() - 1) / {block_cols}) "
               f"< {a.classes}, int((row() - 1) / {block_rows}) * {a.per_row} + int((col() - 1) / {block_cols}) + 1, "
               f"null())", quiet=True)
    work = tempfile.mkdtemp()
    labels = os.path.join(work, "labels")
    with open(labels, "w") as f:
        for cat, name in enumerate(names, start=1):
            f.write(f"{cat}:{name}\n")
    gs.run_command("r.category", map="training", separator=":", rules=labels, quiet=True)

    rules = os.path.join(work, "rules")
    write_rules(rules, spreads)
    gs.run_command("r.recode", flags="d", input="training", output="spread", rules=rules, quiet=True)
    gs.mapcalc("common = rand(-1.0, 1.0)", seed=a.seed, quiet=True)
    saturated_class, saturated_band = (a.saturate.split(":") + [""])[:2] if a.saturate else ("", "")
    bands = []
    for b in range(a.bands):
        write_rules(rules, [m[b] for m in means])
        gs.run_command("r.recode", flags="d", input="training", output=f"mean{b + 1}", rules=rules, quiet=True)
        weight = 0.4 + 0.1 * b
        value = (f"mean{b + 1} + spread * ({weight} * common + rand(-1.0, 1.0) + "
                 f"0.5 * sin(row() * {7 + b}) * cos(col() * {11 + 2 * b}))")
        if saturated_class and int(saturated_band) == b + 1:
            cat = names.index(saturated_class) + 1
            value = f"if(training == {cat}, 255.0, {value})"
        gs.mapcalc(f"band{b + 1} = {value}", seed=a.seed + b + 1, quiet=True)
        bands.append(f"band{b + 1}")

    gs.run_command("i.group", group="synthetic", subgroup="synthetic", input=",".join(bands), quiet=True)
    gs.run_command("i.gensig", trainingmap="training", group="synthetic", subgroup="synthetic",
                   signaturefile="synthetic", quiet=True)
    env = gs.gisenv()
    mapset = os.path.join(env["GISDBASE"], env["LOCATION_NAME"], env["MAPSET"])
    shutil.copyfile(os.path.join(mapset, "signatures", "sig", "synthetic", "sig"), a.out)
    shutil.rmtree(work)
    if saturated_class:
        insert_singular_class(a.out, names, saturated_class, bands)
    if a.colours:
        add_colours(a.out, len(bands))


def add_colours(path, bands):
    """Appends the optional 'r g b' line of GRASS signature files to every
    class: the family colour, darker for each further variant."""
    with open(path) as f:
        lines = f.read().splitlines()
    out, i = lines[:3], 3
    variant = {}
    while i < len(lines):
        name = lines[i][1:]
        family = name.split("_")[0]
        shade = 1.0 - 0.12 * variant.get(family, 0)
        variant[family] = variant.get(family, 0) + 1
        out += lines[i:i + 3 + bands]
        out.append(" ".join(f"{c * shade:.3f}" for c in COLOURS[family]))
        i += 3 + bands
    with open(path, "w") as f:
        f.write("\n".join(out) + "\n")


def singular_block(name, training, bands):
    """The signature block i.gensig would write for name, whose covariance is
    singular (i.gensig leaves such classes out of its file): the same
    statistics (n - 1 in the covariance), numbers in %g."""
    import numpy as np
    import grass.script.array as garray

    cat = training["cats"].index(name) + 1
    mask = training["map"] == cat
    values = np.array([garray.array(mapname=b)[mask] for b in bands], dtype=float)
    n = values.shape[1]
    mean = values.mean(axis=1)
    centred = values - mean[:, None]  # exact zeros for the clipped band
    cov = centred @ centred.T / (n - 1)
    lines = [f"#{name}", f"{n}", " ".join(f"{m:g}" for m in mean) + " "]
    for r in range(len(bands)):
        lines.append(" ".join(f"{cov[r, c]:g}" for c in range(r + 1)) + " ")
    return lines


def insert_singular_class(path, names, name, bands):
    import grass.script.array as garray

    training = {"map": garray.array(mapname="training"), "cats": names}
    block = singular_block(name, training, bands)
    with open(path) as f:
        lines = f.read().splitlines()
    # Insert before the block of the next class that i.gensig kept, so the file keeps class order.
    later = set(names[names.index(name) + 1:])
    at = next((i for i, line in enumerate(lines) if line.startswith("#") and line[1:] in later), len(lines))
    with open(path, "w") as f:
        f.write("\n".join(lines[:at] + block + lines[at:]) + "\n")


if __name__ == "__main__":
    main()
