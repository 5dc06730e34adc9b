"""The measures and linkages of sigarbor, as its window and command line name
them: (keyword, label) in code order. A test checks them against
`sigarbor cluster --help`."""

MEASURES = [
    ('disteuclidean', 'Euclidean'),
    ('distnormalmean', 'Normalised mean'),
    ('distscaledmean', 'Scaled mean'),
    ('distprogressive', 'Progressive'),
    ('distdivergence', 'Divergence'),
    ('distsam', 'Spectral angle'),
]

LINKAGES = [
    ('agglomsimple', 'Single linkage'),
    ('agglomcomplete', 'Complete linkage'),
    ('agglomsimpleaverage', 'Simple average'),
    ('agglomaverage', 'Group average'),
    ('agglomcentroid', 'Centroid'),
    ('agglommedian', 'Median'),
    ('agglomwards', "Ward's minimum variance"),
]

FORMATS = [('native', 'sigarbor native (.qsig)'), ('grass', 'GRASS i.gensig version 1 (.sig)')]

SIGNATURE_FILTER = 'Signature files (*.qsig *.sig *.sli *.hdr *.txt);;All files (*)'
