"""Class separability: `sigarbor separability FILE --format csv`, and a report."""
import csv
import html
import io

from qgis.core import QgsProcessingParameterFile, QgsProcessingParameterFileDestination

from .choices import SIGNATURE_FILTER
from .sigarbor_algorithm import SigarborAlgorithm

# Below this transformed divergence two classes are commonly taken to be
# confused by a maximum-likelihood classifier.
LIMIT = 1700.0


def report_html(table, title):
    """The transformed-divergence table of the CSV rows as an HTML page, the
    pairs below the limit marked and listed first."""
    def value(row):
        try:
            return float(row['transformed_divergence'])
        except ValueError:
            return float('inf')  # n/a: a class without a usable covariance
    rows = sorted(table, key=value)
    low = sum(1 for r in rows if value(r) < LIMIT)
    out = ['<!DOCTYPE html>', '<html><head><meta charset="utf-8"><title>{}</title>'.format(html.escape(title)),
           '<style>td,th{padding:2px 8px;text-align:left}td.n{text-align:right}'
           'tr.low{background:#ffd0d0;font-weight:bold}</style></head><body>',
           '<h1>{}</h1>'.format(html.escape(title)),
           '<p>{} pairs of classes; {} below a transformed divergence of {:.0f} (marked *), which a classifier is '
           'likely to confuse.</p>'.format(len(rows), low, LIMIT),
           '<table><tr><th></th><th>class A</th><th>class B</th><th>transformed divergence</th>'
           '<th>divergence</th><th>Jeffries-Matusita</th></tr>']
    for r in rows:
        mark = value(r) < LIMIT
        out.append('<tr{}><td>{}</td><td>{}</td><td>{}</td><td class="n">{}</td><td class="n">{}</td>'
                   '<td class="n">{}</td></tr>'.format(
                       ' class="low"' if mark else '', '*' if mark else '', html.escape(r['name_a']),
                       html.escape(r['name_b']), html.escape(r['transformed_divergence']),
                       html.escape(r['divergence']), html.escape(r['jeffries_matusita'])))
    out.append('</table></body></html>')
    return '\n'.join(out) + '\n'


class SeparabilityAlgorithm(SigarborAlgorithm):
    NAME = 'separability'
    DISPLAY_NAME = 'Class separability'
    HELP = ('How well every pair of classes of a signature file can be told apart: divergence, transformed '
            'divergence (0 to 2000), Bhattacharyya and Jeffries-Matusita distances, as a CSV table, and an HTML '
            'report of the transformed divergences in which the pairs below 1700, which a classifier is likely '
            'to confuse, are marked. A class without a usable covariance has n/a in its pairs.')

    def initAlgorithm(self, config=None):  # noqa: N802
        self.addParameter(QgsProcessingParameterFile('INPUT', 'Signature file', fileFilter=SIGNATURE_FILTER))
        self.addParameter(QgsProcessingParameterFileDestination('OUTPUT', 'Separability table', 'CSV files (*.csv)'))
        self.addParameter(QgsProcessingParameterFileDestination(
            'REPORT', 'Separability report', 'HTML files (*.html)'))

    def processAlgorithm(self, parameters, context, feedback):  # noqa: N802
        signatures = self.parameterAsFile(parameters, 'INPUT', context)
        table = self.sigarbor(['separability', signatures, '--format', 'csv'], feedback)
        output = self.parameterAsFileOutput(parameters, 'OUTPUT', context)
        with open(output, 'wb') as f:
            f.write(table)
        results = {'OUTPUT': output}
        report = self.parameterAsFileOutput(parameters, 'REPORT', context)
        if report:
            rows = list(csv.DictReader(io.StringIO(table.decode('utf-8', 'replace'))))
            with open(report, 'w', encoding='utf-8') as f:
                f.write(report_html(rows, 'Class separability of ' + signatures))
            results['REPORT'] = report
        return results
