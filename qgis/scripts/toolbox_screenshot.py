#!/usr/bin/python3
"""Draws the Processing toolbox of QGIS with the sigarbor provider loaded,
filtered on "sigarbor", into a PNG (docs/qgis_toolbox.png).

    QT_QPA_PLATFORM=offscreen /usr/bin/python3 qgis/scripts/toolbox_screenshot.py \
        build/default/share/sigarbor/qgis docs/qgis_toolbox.png

The first argument is the folder that holds sigarbor_provider (the build's
or the install's share/sigarbor/qgis). The toolbox is QGIS's own tree view
and search field, drawn offscreen; no display is needed.
"""
import os
import sys


def main(plugins, output):
    os.environ.setdefault('QT_QPA_PLATFORM', 'offscreen')
    from qgis.core import QgsApplication
    from qgis.gui import QgsFilterLineEdit, QgsProcessingToolboxTreeView
    from qgis.PyQt.QtWidgets import QVBoxLayout, QWidget

    app = QgsApplication([], True)
    app.initQgis()
    sys.path.insert(0, os.path.join(QgsApplication.pkgDataPath(), 'python', 'plugins'))
    from processing.core.Processing import Processing
    Processing.initialize()
    sys.path.insert(0, plugins)
    import sigarbor_provider
    plugin = sigarbor_provider.classFactory(None)
    plugin.initProcessing()

    window = QWidget()
    window.setWindowTitle('Processing Toolbox')
    layout = QVBoxLayout(window)
    search = QgsFilterLineEdit()
    search.setShowSearchIcon(True)
    search.setText('sigarbor')
    view = QgsProcessingToolboxTreeView(window, QgsApplication.processingRegistry())
    view.setFilterString('sigarbor')
    view.setHeaderHidden(True)
    layout.addWidget(search)
    layout.addWidget(view)
    window.resize(420, 220)
    window.show()
    view.expandAll()
    view.clearSelection()
    app.processEvents()
    ok = window.grab().save(output)
    plugin.unload()
    Processing.deinitialize()
    app.exitQgis()
    return 0 if ok else 1


if __name__ == '__main__':
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    sys.exit(main(sys.argv[1], sys.argv[2]))
