"""The sigarbor provider of the Processing toolbox."""
import os

from qgis.core import QgsProcessingProvider
from qgis.PyQt.QtGui import QIcon

from .dendrogram_algorithm import DendrogramAlgorithm
from .merge_algorithm import MergeAlgorithm
from .separability_algorithm import SeparabilityAlgorithm
from .sigarbor_algorithm import EXECUTABLE_SETTING
from .train_algorithm import TrainAlgorithm

ALGORITHMS = [TrainAlgorithm, SeparabilityAlgorithm, DendrogramAlgorithm, MergeAlgorithm]


class SigarborProvider(QgsProcessingProvider):
    def load(self):
        try:
            from processing.core.ProcessingConfig import ProcessingConfig, Setting
            ProcessingConfig.settingIcons[self.name()] = self.icon()
            ProcessingConfig.addSetting(Setting(
                self.name(), EXECUTABLE_SETTING, 'sigarbor executable (empty: on PATH, else where the plug-in '
                'was installed)', '', valuetype=Setting.FILE))
            ProcessingConfig.readSettings()
        except ImportError:  # no Processing settings: PATH and the install prefix still work
            pass
        self.refreshAlgorithms()
        return True

    def unload(self):
        try:
            from processing.core.ProcessingConfig import ProcessingConfig
            ProcessingConfig.removeSetting(EXECUTABLE_SETTING)
        except ImportError:
            pass

    def id(self):
        return 'sigarbor'

    def name(self):
        return 'sigarbor'

    def longName(self):  # noqa: N802
        return 'sigarbor: spectral signatures, separability and dendrograms'

    def icon(self):
        return QIcon(os.path.join(os.path.dirname(__file__), 'icon.svg'))

    def loadAlgorithms(self):  # noqa: N802
        for algorithm in ALGORITHMS:
            self.addAlgorithm(algorithm())
