"""Dendrogram: `sigarbor render FILE --pdf|--svg|--png OUT`, and the
memberships of a cut from `sigarbor cluster FILE --cut-count K`."""
import os

from qgis.core import (QgsProcessingException, QgsProcessingParameterBoolean, QgsProcessingParameterFile,
                       QgsProcessingParameterFileDestination, QgsProcessingParameterNumber)

from .choices import LINKAGES, MEASURES, SIGNATURE_FILTER
from .sigarbor_algorithm import SigarborAlgorithm, linkage_parameter, measure_parameter

PICTURE_OPTIONS = {'.pdf': '--pdf', '.svg': '--svg', '.png': '--png'}


class DendrogramAlgorithm(SigarborAlgorithm):
    NAME = 'dendrogram'
    DISPLAY_NAME = 'Dendrogram'
    HELP = ('The dendrogram of the classes of a signature file, as the Dendrogram Tool window draws it, as a PDF, '
            'SVG or PNG picture (told by the file name\'s extension). The classes are clustered with the chosen '
            'distance measure and linkage; with a cut (into a number of clusters, or at a height on the distance '
            'axis) the clusters are drawn in their own colours and the memberships table gives each class\'s '
            'cluster. Divergence needs every class to have an inverse covariance.')

    def initAlgorithm(self, config=None):  # noqa: N802
        self.addParameter(QgsProcessingParameterFile('INPUT', 'Signature file', fileFilter=SIGNATURE_FILTER))
        self.addParameter(measure_parameter())
        self.addParameter(linkage_parameter())
        self.addParameter(QgsProcessingParameterNumber(
            'CUT_COUNT', 'Cut into this many clusters', QgsProcessingParameterNumber.Integer, optional=True,
            minValue=1))
        self.addParameter(QgsProcessingParameterNumber(
            'CUT_HEIGHT', 'Cut at this height', QgsProcessingParameterNumber.Double, optional=True))
        self.addParameter(QgsProcessingParameterBoolean(
            'CLASS_COLOURS', 'Fill the leaves with the classes\' colours', defaultValue=False))
        self.addParameter(QgsProcessingParameterFileDestination(
            'OUTPUT', 'Dendrogram', 'PDF files (*.pdf);;SVG files (*.svg);;PNG files (*.png)'))
        self.addParameter(QgsProcessingParameterFileDestination(
            'MEMBERSHIPS', 'Memberships at the cut', 'CSV files (*.csv)', optional=True))

    def tree_options(self, parameters, context):
        """--distance, --linkage and the cut, as render and cluster take them."""
        options = ['--distance', MEASURES[self.parameterAsEnum(parameters, 'DISTANCE', context)][0],
                   '--linkage', LINKAGES[self.parameterAsEnum(parameters, 'LINKAGE', context)][0]]
        count, height = parameters.get('CUT_COUNT'), parameters.get('CUT_HEIGHT')
        if count not in (None, '') and height not in (None, ''):
            raise QgsProcessingException('Give a cut into clusters or a cut at a height, not both')
        if count not in (None, ''):
            options += ['--cut-count', str(self.parameterAsInt(parameters, 'CUT_COUNT', context))]
        elif height not in (None, ''):
            options += ['--cut-height', repr(self.parameterAsDouble(parameters, 'CUT_HEIGHT', context))]
        return options

    def processAlgorithm(self, parameters, context, feedback):  # noqa: N802
        signatures = self.parameterAsFile(parameters, 'INPUT', context)
        output = self.parameterAsFileOutput(parameters, 'OUTPUT', context)
        picture = PICTURE_OPTIONS.get(os.path.splitext(output)[1].lower())
        if not picture:
            raise QgsProcessingException('The dendrogram is written as .pdf, .svg or .png, not ' + output)
        tree = self.tree_options(parameters, context)
        memberships = self.parameterAsFileOutput(parameters, 'MEMBERSHIPS', context)
        if memberships and '--cut-count' not in tree and '--cut-height' not in tree:
            raise QgsProcessingException('The memberships need a cut: give a number of clusters or a height')
        colours = ['--class-colours'] if self.parameterAsBoolean(parameters, 'CLASS_COLOURS', context) else []
        self.sigarbor(['render', signatures] + tree + colours + [picture, output], feedback)
        results = {'OUTPUT': output}
        if memberships:
            table = self.sigarbor(['cluster', signatures] + tree, feedback)
            with open(memberships, 'wb') as f:
                f.write(table)
            results['MEMBERSHIPS'] = memberships
        return results
