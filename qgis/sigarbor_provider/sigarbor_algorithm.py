"""What every sigarbor algorithm shares: its group, the command it runs and
how the command's failures become Processing errors."""
from qgis.core import QgsProcessingAlgorithm, QgsProcessingException, QgsProcessingParameterEnum

from . import sigarbor_command
from .choices import LINKAGES, MEASURES

EXECUTABLE_SETTING = 'SIGARBOR_EXECUTABLE'


def configured_executable():
    """The provider setting, '' when unset (or Processing has no settings)."""
    try:
        from processing.core.ProcessingConfig import ProcessingConfig
        return ProcessingConfig.getSetting(EXECUTABLE_SETTING) or ''
    except Exception:  # noqa: BLE001 (a provider without Processing's settings still runs)
        return ''


class SigarborAlgorithm(QgsProcessingAlgorithm):
    """Subclasses set NAME, DISPLAY_NAME and HELP and define their parameters."""
    NAME = ''
    DISPLAY_NAME = ''
    HELP = ''

    def name(self):
        return self.NAME

    def displayName(self):  # noqa: N802
        return self.DISPLAY_NAME

    def group(self):
        return 'Spectral signatures'

    def groupId(self):  # noqa: N802
        return 'signatures'

    def shortHelpString(self):  # noqa: N802
        return self.HELP

    def createInstance(self):  # noqa: N802
        return type(self)()

    def sigarbor(self, arguments, feedback):
        """Runs `sigarbor arguments...`; its standard output, or a Processing
        error with sigarbor's own message."""
        executable = sigarbor_command.find_executable(configured_executable())
        feedback.pushCommandInfo(' '.join([executable or 'sigarbor'] + [str(a) for a in arguments]))
        try:
            return sigarbor_command.run(executable, [str(a) for a in arguments], feedback)
        except (sigarbor_command.SigarborError, sigarbor_command.SigarborCanceled) as e:
            raise QgsProcessingException(str(e)) from e


def measure_parameter(name='DISTANCE', description='Distance measure'):
    return QgsProcessingParameterEnum(name, description, options=[label for _, label in MEASURES], defaultValue=0)


def linkage_parameter(name='LINKAGE', description='Linkage'):
    return QgsProcessingParameterEnum(name, description, options=[label for _, label in LINKAGES], defaultValue=0)
