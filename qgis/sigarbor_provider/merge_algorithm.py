"""Merge classes: `sigarbor merge FILE (--cut-count K | --cut-height H |
--groups GROUPS) -o OUT`."""
from qgis.core import (QgsProcessingException, QgsProcessingParameterEnum, QgsProcessingParameterFile,
                       QgsProcessingParameterFileDestination, QgsProcessingParameterNumber,
                       QgsProcessingParameterString)

from .choices import FORMATS, LINKAGES, MEASURES, SIGNATURE_FILTER
from .sigarbor_algorithm import SigarborAlgorithm, linkage_parameter, measure_parameter

METHODS = ['Cut into a number of clusters', 'Cut at a height', 'Groups named below']


class MergeAlgorithm(SigarborAlgorithm):
    NAME = 'merge'
    DISPLAY_NAME = 'Merge classes'
    HELP = ('Pools classes that a classifier would confuse into one signature each: exactly the signature that '
            'training on the union of their pixels would give (counts added, means weighted by count, the '
            'covariance of the union). The groups are the clusters of the dendrogram cut into a number of '
            'clusters or at a height (with the chosen measure and linkage), or named: "a,b;c,d,e" pools a with b '
            'and c with d and e, "wet=a,b" names the pooled class "wet". Classes in no group are copied '
            'unchanged. A name in two groups, a group of one or an unknown name is an error.')

    def initAlgorithm(self, config=None):  # noqa: N802
        self.addParameter(QgsProcessingParameterFile('INPUT', 'Signature file', fileFilter=SIGNATURE_FILTER))
        self.addParameter(QgsProcessingParameterEnum('METHOD', 'Groups from', options=METHODS, defaultValue=0))
        self.addParameter(QgsProcessingParameterNumber(
            'CUT_COUNT', 'Number of clusters', QgsProcessingParameterNumber.Integer, defaultValue=8, minValue=1))
        self.addParameter(QgsProcessingParameterNumber(
            'CUT_HEIGHT', 'Height of the cut', QgsProcessingParameterNumber.Double, optional=True))
        self.addParameter(QgsProcessingParameterString('GROUPS', 'Groups (a,b;c,d,e)', optional=True))
        self.addParameter(measure_parameter())
        self.addParameter(linkage_parameter())
        self.addParameter(QgsProcessingParameterEnum(
            'FORMAT', 'Signature format', options=[label for _, label in FORMATS], defaultValue=0))
        self.addParameter(QgsProcessingParameterFileDestination(
            'OUTPUT', 'Merged signatures', 'sigarbor signatures (*.qsig);;GRASS signatures (*.sig)'))

    def groups_options(self, parameters, context):
        method = self.parameterAsEnum(parameters, 'METHOD', context)
        if method == 2:
            groups = self.parameterAsString(parameters, 'GROUPS', context)
            if not groups:
                raise QgsProcessingException('Name the groups, for example "a,b;c,d,e"')
            return ['--groups', groups]
        tree = ['--distance', MEASURES[self.parameterAsEnum(parameters, 'DISTANCE', context)][0],
                '--linkage', LINKAGES[self.parameterAsEnum(parameters, 'LINKAGE', context)][0]]
        if method == 1:
            if parameters.get('CUT_HEIGHT') in (None, ''):
                raise QgsProcessingException('Give the height of the cut')
            return tree + ['--cut-height', repr(self.parameterAsDouble(parameters, 'CUT_HEIGHT', context))]
        return tree + ['--cut-count', str(self.parameterAsInt(parameters, 'CUT_COUNT', context))]

    def processAlgorithm(self, parameters, context, feedback):  # noqa: N802
        signatures = self.parameterAsFile(parameters, 'INPUT', context)
        output = self.parameterAsFileOutput(parameters, 'OUTPUT', context)
        table = self.sigarbor(['merge', signatures] + self.groups_options(parameters, context) +
                              ['--format', FORMATS[self.parameterAsEnum(parameters, 'FORMAT', context)][0],
                               '-o', output], feedback)
        for line in table.decode('utf-8', 'replace').splitlines():
            feedback.pushInfo(line)
        return {'OUTPUT': output}
