"""The package as users meet it: no Qt inside, loading beside matplotlib and
beside another Qt, help texts and the type stub, the installed copy."""
import ast
import inspect
import os
import pathlib
import shutil
import subprocess
import sys

import pytest

import sigarbor
from conftest import BINARY_DIR, GRASS_SAMPLE, SOURCE_DIR

PUBLIC_FUNCTIONS = ["linkage", "read_signatures", "write_signatures", "distances", "separability", "cut", "train",
                    "merge"]
NATIVE = pathlib.Path(sigarbor._sigarbor.__file__)


def run_python(code, env_extra=None, **kwargs):
    env = {k: v for k, v in os.environ.items() if not k.startswith("QT_")}
    env.update(env_extra or {})
    done = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True, env=env, **kwargs)
    assert done.returncode == 0, done.stderr
    return done.stdout


def test_native_module_links_no_qt():
    libraries = subprocess.run(["ldd", str(NATIVE)], capture_output=True, text=True, check=True).stdout
    assert "liborvix" in libraries and "Qt" not in libraries
    undefined = subprocess.run(["nm", "-D", "--undefined-only", str(NATIVE)], capture_output=True, text=True,
                               check=True).stdout
    assert "Qt" not in undefined and "qgui_" not in undefined


# Maps of the process after it has drawn: which shared libraries it loaded.
CHECK_MAPS = """
maps = open('/proc/self/maps').read()
print('Qt6' in maps, 'Qt5' in maps)
"""


def test_loads_beside_matplotlib_agg(tmp_path):
    out = run_python(f"""
import matplotlib
matplotlib.use('Agg')
import matplotlib.pyplot as plt
import numpy as np
import sigarbor
from scipy.cluster.hierarchy import dendrogram
sigs = sigarbor.read_signatures({str(GRASS_SAMPLE)!r})
z = sigarbor.linkage(sigarbor.distances(sigs, 'divergence'), 'average')
dendrogram(z, labels=sigs.names, orientation='right')
plt.savefig({str(tmp_path / 'tree.png')!r})
import sys
assert not [m for m in sys.modules if 'Qt' in m], [m for m in sys.modules if 'Qt' in m]
{CHECK_MAPS}""")
    assert out.split() == ["False", "False"]
    assert (tmp_path / "tree.png").stat().st_size > 1000


def test_loads_into_a_process_that_runs_another_qt(tmp_path):
    pytest.importorskip("PyQt5.QtWidgets")
    out = run_python(f"""
from PyQt5.QtWidgets import QApplication, QLabel
app = QApplication(['x'])
import sigarbor
sigs = sigarbor.read_signatures({str(GRASS_SAMPLE)!r})
label = QLabel(' '.join(sigs.names))
label.show()
app.processEvents()
print(sigarbor.linkage(sigarbor.distances(sigs), 'ward').shape)
{CHECK_MAPS}""", {"QT_QPA_PLATFORM": "offscreen", "XDG_RUNTIME_DIR": str(tmp_path)})
    assert out.split() == ["(5,", "4)", "False", "True"]


@pytest.mark.parametrize("name", PUBLIC_FUNCTIONS + ["Signature", "SignatureSet", "Separability"])
def test_every_public_name_is_documented_and_in_the_stub(name):
    doc = inspect.getdoc(getattr(sigarbor, name))
    assert doc and len(doc) > 80, name
    stub = pathlib.Path(sigarbor.__file__).with_suffix(".pyi")
    tree = ast.parse(stub.read_text())
    stubbed = {node.name for node in tree.body if isinstance(node, (ast.FunctionDef, ast.ClassDef))}
    assert name in stubbed
    if name in PUBLIC_FUNCTIONS:
        stub_args = next(n for n in tree.body if getattr(n, "name", None) == name).args
        assert [a.arg for a in stub_args.args] == list(inspect.signature(getattr(sigarbor, name)).parameters)


def test_help_shows_scipys_names():
    text = run_python("import sigarbor; help(sigarbor.linkage)")
    for method in ["single", "complete", "average", "weighted", "centroid", "median", "ward", "ward.D"]:
        assert f'"{method}"' in text


def test_installed_package_imports_without_the_build_tree(tmp_path):
    cmake = shutil.which("cmake")
    if not cmake:
        pytest.skip("cmake is not on PATH")
    subprocess.run([cmake, "--install", str(BINARY_DIR), "--prefix", str(tmp_path / "prefix"),
                    "--component", "Unspecified"], check=True, capture_output=True)
    package = tmp_path / "prefix" / "lib" / "python3" / "dist-packages" / "sigarbor"
    assert (package / "__init__.pyi").exists() and (package / "py.typed").exists()
    # The copy finds orvix beside it, not in the build tree.
    shutil.move(str(tmp_path / "prefix"), str(tmp_path / "moved"))
    env = {"PYTHONPATH": str(tmp_path / "moved" / "lib" / "python3" / "dist-packages")}
    out = run_python(f"""
import sigarbor
print(sigarbor.__file__)
print(sigarbor.linkage([1.0, 2.0, 3.0], 'average').tolist())
print(open('/proc/self/maps').read().count({str(BINARY_DIR)!r}))
""", env, cwd=str(tmp_path))
    lines = out.splitlines()
    assert lines[0].startswith(str(tmp_path / "moved"))
    assert lines[1] == "[[0.0, 1.0, 1.0, 2.0], [2.0, 3.0, 2.5, 3.0]]"
    assert lines[2] == "0"


def test_worked_example_in_the_docs_runs(tmp_path):
    text = (SOURCE_DIR / "docs" / "python.md").read_text()
    example = text.split("```python\n", 1)[1].split("```", 1)[0]
    (tmp_path / "samples").mkdir()
    shutil.copytree(SOURCE_DIR / "samples" / "grass", tmp_path / "samples" / "grass")
    out = run_python(example, cwd=str(tmp_path))
    assert (tmp_path / "dendrogram.png").stat().st_size > 1000
    assert out.splitlines()[1].startswith("water [   0.")


def test_linkage_lets_other_threads_run():
    # With a switch interval far beyond the run, the interpreter never takes
    # the GIL from the clustering thread: the main thread can run during the
    # clustering only if the module lets go of it.
    import threading
    import numpy as np
    y = np.random.default_rng(1).uniform(1, 2, 5000 * 4999 // 2)
    started = threading.Event()

    def cluster():
        started.set()
        sigarbor.linkage(y, "average")

    interval = sys.getswitchinterval()
    sys.setswitchinterval(1000.0)
    try:
        worker = threading.Thread(target=cluster)
        worker.start()
        started.wait()
        saw_it_running = worker.is_alive()
        worker.join()
    finally:
        sys.setswitchinterval(interval)
    assert saw_it_running
