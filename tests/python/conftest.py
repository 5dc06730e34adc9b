# Where the build and the samples are: ctest passes the folders in the
# environment; run by hand, the test files find them from their own place.
import os
import pathlib
import subprocess

import pytest

SOURCE_DIR = pathlib.Path(os.environ.get("SIGARBOR_SOURCE_DIR", pathlib.Path(__file__).resolve().parents[2]))
BINARY_DIR = pathlib.Path(os.environ.get("SIGARBOR_BINARY_DIR", SOURCE_DIR / "build" / "default"))
SHARED_DIR = SOURCE_DIR / "tests" / "data" / "shared"
GRASS_SAMPLE = SHARED_DIR / "samples" / "grass" / "grass82_sig_4bands_6classes.sig"
ENVI_SAMPLE = SHARED_DIR / "samples" / "envi" / "envi_sli_6bands_12spectra_le_f32.sli"
SAMPLES = SOURCE_DIR / "samples"


def run_cli(*args):
    """The command line's standard output; a failing command fails the test."""
    done = subprocess.run([str(BINARY_DIR / "bin" / "sigarbor"), *map(str, args)], capture_output=True,
                          text=True, env={**os.environ, "QT_QPA_PLATFORM": "offscreen"})
    assert done.returncode == 0, done.stderr
    return done.stdout


@pytest.fixture
def cli():
    return run_cli
