"""The QGIS Processing provider run by qgis_process, as a server or a batch
user runs it: the algorithms are listed, each gives the same files as the
sigarbor command it wraps, a failing run ends with sigarbor's message and no
output, and a canceled run stops the child process.

The inputs (a small GeoTIFF, its class raster and a GeoPackage of training
polygons) are made here with GDAL. Run by ctest; every test that needs
qgis_process skips when it is not installed.
"""
import os
import re
import shutil
import signal
import subprocess
import sys

import pytest

SOURCE = os.environ.get('SIGARBOR_SOURCE_DIR', os.path.join(os.path.dirname(__file__), '..', '..'))
BINARY = os.environ.get('SIGARBOR_BINARY_DIR', os.path.join(SOURCE, 'build', 'default'))
SIGARBOR = os.path.join(BINARY, 'bin', 'sigarbor')
PLUGINS = os.path.join(BINARY, 'share', 'sigarbor', 'qgis')
QGIS_PROCESS = '/usr/bin/qgis_process.bin'
SAMPLES = os.path.join(SOURCE, 'samples')

sys.path.insert(0, PLUGINS)
from sigarbor_provider import sigarbor_command  # noqa: E402 (pure Python: no QGIS needed)
from sigarbor_provider.choices import LINKAGES, MEASURES  # noqa: E402

needs_qgis = pytest.mark.skipif(not os.access(QGIS_PROCESS, os.X_OK), reason='qgis_process is not installed')


def sigarbor(*arguments):
    """Runs the command itself; its standard output (bytes)."""
    run = subprocess.run([SIGARBOR] + [str(a) for a in arguments], capture_output=True, check=False)
    assert run.returncode == 0, run.stderr.decode()
    return run.stdout


def has_train():
    return subprocess.run([SIGARBOR, 'train', '--help'], capture_output=True, check=False).returncode == 0


@pytest.fixture
def qgis(tmp_path):
    """Runs qgis_process with a profile of its own in which the plug-in,
    found on QGIS_PLUGINPATH, is enabled; PATH holds no sigarbor, so the
    provider finds the command through the prefix it was installed with."""
    home = tmp_path / 'home'
    profile = home / '.local/share/QGIS/QGIS3/profiles/default/QGIS'
    profile.mkdir(parents=True)
    (profile / 'QGIS3.ini').write_text('[PythonPlugins]\nsigarbor_provider=true\n')
    runtime = tmp_path / 'runtime'
    runtime.mkdir(mode=0o700)
    env = {'HOME': str(home), 'XDG_RUNTIME_DIR': str(runtime), 'QT_QPA_PLATFORM': 'offscreen',
           'QGIS_PLUGINPATH': PLUGINS, 'PATH': '/usr/bin:/bin', 'LANG': 'C.UTF-8'}
    # A sanitizer build of sigarbor reads its options (suppressions) from here.
    env.update({k: v for k, v in os.environ.items() if k.endswith('SAN_OPTIONS')})

    def run(*arguments):
        return subprocess.run([QGIS_PROCESS] + list(arguments), capture_output=True, text=True, env=env,
                              check=False, timeout=600)
    return run


def run_algorithm(qgis, algorithm, **parameters):
    return qgis('run', 'sigarbor:' + algorithm, '--', *['{}={}'.format(k, v) for k, v in parameters.items()])


def assert_ran(result):
    assert result.returncode == 0, result.stdout + result.stderr


def make_training_inputs(folder):
    """A 3-band UInt16 GeoTIFF, 40 x 30, in four class blocks with noise; the
    class raster on its grid (names in its categories); the same classes as
    GeoPackage polygons with an integer 'class' field; and a class raster on
    another grid."""
    from osgeo import gdal, ogr, osr
    import numpy
    gdal.UseExceptions()
    random = numpy.random.default_rng(5)
    width, height = 40, 30
    classes = numpy.zeros((height, width), dtype=numpy.uint8)
    classes[2:12, 3:18], classes[2:12, 22:37], classes[16:28, 3:18], classes[16:28, 22:37] = 1, 2, 3, 4
    srs = osr.SpatialReference()
    srs.ImportFromEPSG(32632)
    transform = (500000.0, 30.0, 0.0, 4500000.0, 0.0, -30.0)

    def raster(name, array_of_bands, data_type, geotransform=transform):
        path = os.path.join(folder, name)
        ds = gdal.GetDriverByName('GTiff').Create(path, array_of_bands[0].shape[1], array_of_bands[0].shape[0],
                                                  len(array_of_bands), data_type)
        ds.SetGeoTransform(geotransform)
        ds.SetProjection(srs.ExportToWkt())
        for b, array in enumerate(array_of_bands):
            ds.GetRasterBand(b + 1).WriteArray(array)
        return path, ds

    centres = numpy.array([[0, 0, 0], [300, 500, 200], [320, 480, 260], [900, 700, 1500], [1200, 1300, 1100]])
    bands = [(centres[classes, b] + random.normal(0, 20, classes.shape) + 1000).astype(numpy.uint16)
             for b in range(3)]
    image, ds = raster('image.tif', bands, gdal.GDT_UInt16)
    ds = None
    class_raster, ds = raster('classes.tif', [classes], gdal.GDT_Byte)
    ds.GetRasterBand(1).SetCategoryNames(['', 'water', 'lake', 'forest', 'urban'])
    polygons = os.path.join(folder, 'training.gpkg')
    vector = ogr.GetDriverByName('GPKG').CreateDataSource(polygons)
    layer = vector.CreateLayer('training', srs, ogr.wkbPolygon)
    layer.CreateField(ogr.FieldDefn('class', ogr.OFTInteger))
    gdal.Polygonize(ds.GetRasterBand(1), ds.GetRasterBand(1), layer, 0)
    vector = ds = None
    other, ds = raster('classes-other-grid.tif', [classes], gdal.GDT_Byte,
                       (500015.0, 30.0, 0.0, 4500000.0, 0.0, -30.0))
    ds = None
    return image, class_raster, polygons, other


@needs_qgis
def test_qgis_process_lists_the_four_algorithms(qgis):
    result = qgis('list')
    assert_ran(result)
    listed = re.findall(r'^\s*(sigarbor:\w+)\t(.+)$', result.stdout, re.M)
    assert sorted(listed) == [('sigarbor:dendrogram', 'Dendrogram'), ('sigarbor:merge', 'Merge classes'),
                              ('sigarbor:separability', 'Class separability'),
                              ('sigarbor:train', 'Signatures from training data')]


@needs_qgis
@pytest.mark.skipif(not has_train(), reason='this sigarbor has no train sub-command')
def test_train_gives_the_file_of_the_command(qgis, tmp_path):
    image, class_raster, polygons, _ = make_training_inputs(str(tmp_path))
    polygon_parameters = {'TRAINING': polygons, 'CLASS_FIELD': 'class'}
    cases = [
        (dict(polygon_parameters, FORMAT=0), 'q.qsig', [polygons, '--class-field', 'class']),
        (dict(polygon_parameters, FORMAT=1, ALL_TOUCHED='true'), 'q.sig',
         [polygons, '--class-field', 'class', '--format', 'grass', '--all-touched']),
        ({'CLASS_RASTER': class_raster}, 'r.qsig', [class_raster]),
    ]
    for parameters, name, options in cases:
        out = tmp_path / name
        assert_ran(run_algorithm(qgis, 'train', INPUT=image, OUTPUT=out, **parameters))
        expected = tmp_path / ('expected-' + name)
        sigarbor('train', image, *options, '-o', expected)
        assert out.read_bytes() == expected.read_bytes(), name
    assert b'class water' in (tmp_path / 'r.qsig').read_bytes(), 'the class raster names its classes'


@needs_qgis
def test_separability_gives_the_table_of_the_command_and_marks_confused_pairs(qgis, tmp_path):
    signatures = os.path.join(SAMPLES, 'landcover-6.qsig')
    table, report = tmp_path / 'table.csv', tmp_path / 'report.html'
    assert_ran(run_algorithm(qgis, 'separability', INPUT=signatures, OUTPUT=table, REPORT=report))
    expected = sigarbor('separability', signatures, '--format', 'csv')
    assert table.read_bytes() == expected
    rows = [line.split(',') for line in expected.decode().splitlines()[1:]]
    confused = [r for r in rows if float(r[5]) < 1700]
    assert confused, 'the sample has pairs below 1700'
    page = report.read_text()
    assert page.count('<tr class="low">') == len(confused)
    for r in confused:
        assert '<td>*</td><td>{}</td><td>{}</td>'.format(r[1], r[3]) in page


def without_dates(pdf):
    return re.sub(rb'/CreationDate \(D:\d+Z?\)', b'', pdf)


@needs_qgis
def test_dendrogram_and_memberships_are_those_of_render_and_cluster(qgis, tmp_path):
    signatures = os.path.join(SAMPLES, 'landcover-40.qsig')
    picture, memberships = tmp_path / 'tree.pdf', tmp_path / 'members.csv'
    ward = [k for k, _ in LINKAGES].index('agglomwards')
    assert_ran(run_algorithm(qgis, 'dendrogram', INPUT=signatures, DISTANCE=0, LINKAGE=ward, CUT_COUNT=8,
                             OUTPUT=picture, MEMBERSHIPS=memberships))
    tree = ['--distance', 'disteuclidean', '--linkage', 'agglomwards', '--cut-count', '8']
    expected = tmp_path / 'expected.pdf'
    sigarbor('render', signatures, *tree, '--pdf', expected)
    assert without_dates(picture.read_bytes()) == without_dates(expected.read_bytes())
    assert memberships.read_bytes() == sigarbor('cluster', signatures, *tree)


@needs_qgis
def test_merge_gives_the_file_of_the_command(qgis, tmp_path):
    signatures = os.path.join(SAMPLES, 'landcover-40.qsig')
    average = [k for k, _ in LINKAGES].index('agglomaverage')
    cases = [({'METHOD': 0, 'CUT_COUNT': 8, 'LINKAGE': average}, ['--cut-count', '8', '--linkage', 'agglomaverage']),
             ({'METHOD': 2, 'GROUPS': 'still water=water_shallow,water_lake;water_turbid,water_river', 'FORMAT': 1},
              ['--groups', 'still water=water_shallow,water_lake;water_turbid,water_river', '--format', 'grass'])]
    for i, (parameters, options) in enumerate(cases):
        out, expected = tmp_path / 'merged{}.sig'.format(i), tmp_path / 'expected{}.sig'.format(i)
        assert_ran(run_algorithm(qgis, 'merge', INPUT=signatures, OUTPUT=out, **parameters))
        sigarbor('merge', signatures, *options, '-o', expected)
        assert out.read_bytes() == expected.read_bytes(), options


@needs_qgis
def test_a_failing_run_ends_with_sigarbors_message_and_no_output(qgis, tmp_path):
    out = tmp_path / 'table.csv'
    readme = os.path.join(SAMPLES, 'README.md')
    result = run_algorithm(qgis, 'separability', INPUT=readme, OUTPUT=out, REPORT=tmp_path / 'r.html')
    assert result.returncode != 0
    assert "sigarbor separability: cannot read '{}'".format(readme) in result.stdout + result.stderr
    assert not out.exists() and not (tmp_path / 'r.html').exists()
    if has_train():
        image, _, _, other = make_training_inputs(str(tmp_path))
        signatures = tmp_path / 'out.qsig'
        result = run_algorithm(qgis, 'train', INPUT=image, CLASS_RASTER=other, OUTPUT=signatures)
        assert result.returncode != 0
        assert re.search(r'sigarbor train: .*grid', result.stdout + result.stderr), result.stdout + result.stderr
        assert not signatures.exists()


class Feedback:
    """What the runner asks of QgsProcessingFeedback."""

    def __init__(self):
        self.canceled, self.progress, self.info = False, [], []

    def isCanceled(self):  # noqa: N802
        return self.canceled

    def setProgress(self, percent):  # noqa: N802
        self.progress.append(percent)

    def pushInfo(self, text):  # noqa: N802
        self.info.append(text)


@pytest.mark.skipif(not has_train(), reason='this sigarbor has no train sub-command')
def test_cancel_terminates_the_child_and_progress_comes_from_its_bar(tmp_path):
    # An image that is a named pipe nobody writes: the child waits in its
    # read until it is stopped, so it is certainly running when canceled.
    fifo = tmp_path / 'pipe.tif'
    os.mkfifo(fifo)
    feedback, started = Feedback(), []

    def cancel_once_running(process):
        started.append(process)
        feedback.canceled = True
    with pytest.raises(sigarbor_command.SigarborCanceled):
        sigarbor_command.run(SIGARBOR, ['train', str(fifo), str(fifo), '-o', str(tmp_path / 'out.qsig')], feedback,
                             on_start=cancel_once_running)
    assert started[0].returncode == -signal.SIGTERM
    assert not (tmp_path / 'out.qsig').exists()

    image, class_raster, _, _ = make_training_inputs(str(tmp_path))
    feedback = Feedback()
    sigarbor_command.run(SIGARBOR, ['train', image, class_raster, '-o', str(tmp_path / 'out.qsig')], feedback)
    assert feedback.progress and feedback.progress[-1] == 100.0
    assert not any('[' in line for line in feedback.info), 'the bar was taken for a message'


def test_failure_raises_sigarbors_message_and_the_command_is_found_in_order(tmp_path):
    with pytest.raises(sigarbor_command.SigarborError, match="^sigarbor merge: no class is named 'x'$"):
        sigarbor_command.run(SIGARBOR, ['merge', os.path.join(SAMPLES, 'landcover-6.qsig'), '--groups', 'x,y',
                                        '-o', str(tmp_path / 'm.qsig')], Feedback())
    bin_dir = tmp_path / 'path'
    bin_dir.mkdir()
    on_path = bin_dir / 'sigarbor'
    shutil.copy(SIGARBOR, on_path)
    plugin = tmp_path / 'plugin'
    plugin.mkdir()
    assert sigarbor_command.find_executable('', str(tmp_path / 'empty'), str(plugin)) is None
    (plugin / sigarbor_command.PREFIX_FILE).write_text(BINARY + '\n')
    assert sigarbor_command.find_executable('', str(tmp_path / 'empty'), str(plugin)) == SIGARBOR
    assert sigarbor_command.find_executable('', str(bin_dir), str(plugin)) == str(on_path)
    assert sigarbor_command.find_executable('/opt/x/sigarbor', str(bin_dir), str(plugin)) == '/opt/x/sigarbor'
    env = sigarbor_command.child_environment({'QT_PLUGIN_PATH': '/usr/lib/qt5/plugins', 'HOME': '/h'})
    assert env == {'HOME': '/h', 'QT_QPA_PLATFORM': 'offscreen'}


def test_choices_are_those_of_the_command_line():
    text = sigarbor('cluster', '--help').decode()
    for rows in (MEASURES, LINKAGES):
        found = [(m.group(2), m.group(1).strip()) for m in
                 re.finditer(r'^      (\S.*?)\s{2,}(\w+)[,\s]', text, re.M) if m.group(2) in dict(rows)]
        assert found == rows
