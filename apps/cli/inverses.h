// The inverse covariances a sub-command needs, computed before it uses them,
// with the progress bar when that takes long (2 classes of 10000 bands take
// minutes).
#ifndef SIGARBOR_APPS_INVERSES_H
#define SIGARBOR_APPS_INVERSES_H

#include "orvix.h"

// Computes the inverses of set still pending; the index of the first
// signature without one, or -1. prefix names the command on the bar.
int ComputeInverses(const QSignatureSet *set, const char *prefix, bool quiet = false);

#endif
