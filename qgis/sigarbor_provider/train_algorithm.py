"""Signatures from training data: `sigarbor train IMAGE TRAINING -o OUT`."""
from qgis.core import (QgsProcessing, QgsProcessingException, QgsProcessingParameterBoolean,
                       QgsProcessingParameterEnum, QgsProcessingParameterField,
                       QgsProcessingParameterFileDestination, QgsProcessingParameterRasterLayer,
                       QgsProcessingParameterVectorLayer)

from .choices import FORMATS
from .sigarbor_algorithm import SigarborAlgorithm


class TrainAlgorithm(SigarborAlgorithm):
    NAME = 'train'
    DISPLAY_NAME = 'Signatures from training data'
    HELP = ('One signature per training class (pixel count, band means, sample covariance) from an image and '
            'either training polygons, whose class field names the class, or a class raster on the image\'s grid '
            '(0 and nodata are no class). Every band of the image is a band of the signatures; a pixel that is '
            'nodata in any band is skipped. Polygons in another CRS are reprojected; their pixels are those whose '
            'centre lies inside, or every pixel they touch. The result is a signature file in sigarbor\'s format '
            'or GRASS i.gensig\'s, for the other sigarbor algorithms or a maximum-likelihood classifier.')

    def initAlgorithm(self, config=None):  # noqa: N802
        self.addParameter(QgsProcessingParameterRasterLayer('INPUT', 'Image'))
        self.addParameter(QgsProcessingParameterVectorLayer(
            'TRAINING', 'Training polygons', [QgsProcessing.TypeVectorPolygon], optional=True))
        self.addParameter(QgsProcessingParameterField(
            'CLASS_FIELD', 'Class field (integer or text; default: "class", else the first such field)',
            parentLayerParameterName='TRAINING', optional=True))
        self.addParameter(QgsProcessingParameterField(
            'NAME_FIELD', 'Class name field', parentLayerParameterName='TRAINING', optional=True))
        self.addParameter(QgsProcessingParameterRasterLayer(
            'CLASS_RASTER', 'Class raster (instead of polygons)', optional=True))
        self.addParameter(QgsProcessingParameterBoolean(
            'ALL_TOUCHED', 'Every pixel a polygon touches trains', defaultValue=False))
        self.addParameter(QgsProcessingParameterEnum(
            'FORMAT', 'Signature format', options=[label for _, label in FORMATS], defaultValue=0))
        self.addParameter(QgsProcessingParameterFileDestination(
            'OUTPUT', 'Signatures', 'sigarbor signatures (*.qsig);;GRASS signatures (*.sig)'))

    def training_path(self, parameters, context, feedback):
        """The class raster's file, or the polygons' (written out as a
        GeoPackage when the layer is no file sigarbor can read)."""
        if parameters.get('CLASS_RASTER'):
            return self.parameterAsRasterLayer(parameters, 'CLASS_RASTER', context).source()
        if not parameters.get('TRAINING'):
            raise QgsProcessingException('Give training polygons or a class raster')
        path, _ = self.parameterAsCompatibleSourceLayerPathAndLayerName(
            parameters, 'TRAINING', context, ['gpkg', 'shp', 'geojson'], 'gpkg', feedback)
        return path

    def processAlgorithm(self, parameters, context, feedback):  # noqa: N802
        image = self.parameterAsRasterLayer(parameters, 'INPUT', context).source()
        output = self.parameterAsFileOutput(parameters, 'OUTPUT', context)
        arguments = ['train', image, self.training_path(parameters, context, feedback), '-o', output,
                     '--format', FORMATS[self.parameterAsEnum(parameters, 'FORMAT', context)][0]]
        for parameter, option in (('CLASS_FIELD', '--class-field'), ('NAME_FIELD', '--name-field')):
            if not parameters.get('CLASS_RASTER') and self.parameterAsString(parameters, parameter, context):
                arguments += [option, self.parameterAsString(parameters, parameter, context)]
        if self.parameterAsBoolean(parameters, 'ALL_TOUCHED', context):
            arguments.append('--all-touched')
        self.sigarbor(arguments, feedback)
        return {'OUTPUT': output}
