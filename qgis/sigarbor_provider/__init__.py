"""The sigarbor Processing provider: the algorithms run the `sigarbor` command."""


def classFactory(iface):  # noqa: N802 (QGIS's name)
    from .plugin import SigarborPlugin
    return SigarborPlugin(iface)
