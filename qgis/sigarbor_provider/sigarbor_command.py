"""Finding and running the `sigarbor` command for the Processing algorithms.

Nothing here imports QGIS: the command runs in a child process of its own,
so that sigarbor's Qt 6 libraries never meet QGIS's Qt 5 in one process.
The feedback object is anything with isCanceled(), setProgress(percent) and
pushInfo(text), as QgsProcessingFeedback has.
"""
import os
import pty
import re
import selectors
import shutil
import signal
import subprocess

# The file cmake --install writes beside this module: the install prefix.
PREFIX_FILE = 'install_prefix.txt'

# "sigarbor train: [#####...] 42%", redrawn after a carriage return.
_PROGRESS = re.compile(r'^\S[^\[]*: \[[#.]*\]\s*(\d+)%$')


class SigarborError(Exception):
    """sigarbor ended with a non-zero status; the text is its own message."""


class SigarborCanceled(Exception):
    """The user canceled; the child process was terminated."""


def installed_executable(module_dir=None):
    """bin/sigarbor under the prefix the plug-in was installed with, or None."""
    module_dir = module_dir or os.path.dirname(os.path.abspath(__file__))
    try:
        with open(os.path.join(module_dir, PREFIX_FILE), encoding='utf-8') as f:
            prefix = f.read().strip()
    except OSError:
        return None
    candidate = os.path.join(prefix, 'bin', 'sigarbor')
    return candidate if os.access(candidate, os.X_OK) else None


def find_executable(setting='', search_path=None, module_dir=None):
    """The command to run: the provider setting when given, else `sigarbor`
    on the search path (PATH by default), else the install prefix's; None
    when there is none."""
    if setting:
        return setting
    found = shutil.which('sigarbor', path=search_path)
    return found or installed_executable(module_dir)


def child_environment(environment=None):
    """QGIS's environment less what would point a Qt 6 program at Qt 5's
    plug-ins; windows are drawn offscreen (render needs no display)."""
    env = dict(os.environ if environment is None else environment)
    for name in ('QT_PLUGIN_PATH', 'QT_QPA_PLATFORM_PLUGIN_PATH', 'QML2_IMPORT_PATH', 'QT_QPA_FONTDIR'):
        env.pop(name, None)
    env['QT_QPA_PLATFORM'] = 'offscreen'
    return env


def _message_lines(text):
    """stderr without the progress bar's redrawn lines."""
    lines = []
    for part in re.split(r'[\r\n]+', text):
        if part.strip() and not _PROGRESS.match(part.strip()):
            lines.append(part.rstrip())
    return lines


def _stop(process):
    """Terminates the child (and anything it started) and reaps it."""
    try:
        os.killpg(process.pid, signal.SIGTERM)
    except ProcessLookupError:
        pass
    try:
        process.wait(timeout=10)
    except subprocess.TimeoutExpired:
        os.killpg(process.pid, signal.SIGKILL)
        process.wait()


def run(executable, arguments, feedback, on_start=None):
    """Runs `executable arguments...` and returns its standard output (bytes).

    Standard error is a pseudo-terminal, so that sigarbor draws its progress
    bar, which goes to feedback.setProgress; the other lines of standard
    error go to feedback.pushInfo. A canceled feedback terminates the child
    and raises SigarborCanceled; a non-zero exit raises SigarborError with
    sigarbor's message. on_start(process) is called once the child runs.
    """
    if not executable:
        raise SigarborError('the sigarbor command was not found: set its path in the sigarbor provider\'s '
                            'settings, or put it on PATH')
    master, slave = pty.openpty()
    try:
        process = subprocess.Popen([executable] + list(arguments), stdin=subprocess.DEVNULL,
                                   stdout=subprocess.PIPE, stderr=slave, env=child_environment(),
                                   close_fds=True, start_new_session=True)
    except OSError as e:
        os.close(master)
        os.close(slave)
        raise SigarborError('cannot run {}: {}'.format(executable, e.strerror)) from e
    if on_start:
        on_start(process)
    output, errors = bytearray(), bytearray()
    shown = ''
    selector = selectors.DefaultSelector()
    selector.register(process.stdout, selectors.EVENT_READ, output)
    selector.register(master, selectors.EVENT_READ, errors)
    try:
        # The parent keeps the terminal's other end open until the child has
        # ended: a pty whose last slave closes may drop what was not read yet.
        while True:
            if feedback.isCanceled():
                _stop(process)
                raise SigarborCanceled('canceled: the sigarbor command was stopped')
            ended = process.poll() is not None
            ready = selector.select(timeout=0 if ended else 0.1)
            for key, _ in ready:
                chunk = os.read(key.fd, 65536)
                if not chunk:
                    selector.unregister(key.fileobj)
                    continue
                key.data.extend(chunk)
                if key.data is errors:
                    shown = _report_progress(errors, shown, feedback)
            if ended and not ready:
                break
        status = process.wait()
    finally:
        selector.close()
        os.close(master)
        os.close(slave)
        process.stdout.close()
        if process.poll() is None:
            _stop(process)
    text = errors.decode('utf-8', 'replace')
    lines = _message_lines(text)
    if status != 0:
        raise SigarborError('\n'.join(lines) or 'sigarbor ended with status {}'.format(status))
    for line in lines:
        feedback.pushInfo(line)
    return bytes(output)


def _report_progress(errors, shown, feedback):
    """The newest percentage of the bar, if it changed; returns it."""
    text = errors.decode('utf-8', 'replace')
    percents = [m for m in re.findall(r'\] *(\d+)%', text)]
    if percents and percents[-1] != shown:
        feedback.setProgress(float(percents[-1]))
        return percents[-1]
    return shown
