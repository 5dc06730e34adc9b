"""The plug-in's life: register the provider, in the desktop and in qgis_process."""
from qgis.core import QgsApplication

from .provider import SigarborProvider


class SigarborPlugin:
    def __init__(self, iface):
        self.iface = iface
        self.provider = None

    # qgis_process calls this alone; the desktop calls it through initGui.
    def initProcessing(self):  # noqa: N802
        if self.provider is None:
            self.provider = SigarborProvider()
            QgsApplication.processingRegistry().addProvider(self.provider)

    def initGui(self):  # noqa: N802
        self.initProcessing()

    def unload(self):
        if self.provider is not None:
            QgsApplication.processingRegistry().removeProvider(self.provider)
            self.provider = None
