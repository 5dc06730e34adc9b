// Signatures straight from imagery: per-class pixel counts, band means and
// sample covariances of an image over training areas, read through GDAL.
// The command line, the editor and the Python module share this engine.
#ifndef SIGARBOR_IMAGERY_TRAIN_H
#define SIGARBOR_IMAGERY_TRAIN_H

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "orvix.h"

// Called on the caller's thread while the workers run (about ten times a
// second) and once when they are done: windows of the image done out of
// total.
using TrainProgress = void (*)(int64_t done, int64_t total, void *data);

struct TrainRequest {
    std::string image;         // a raster GDAL opens, or "A,B,..." single-band rasters on one grid
    std::string training;      // a class raster on the image's grid, or a vector layer OGR opens
    std::string classField;    // vector: integer or text attribute naming the class; "" = chosen
    std::string nameField;     // vector attribute, or class raster attribute-table column, of names
    bool allTouched = false;   // vector: every pixel a polygon touches, not only pixel centres
    int threads = 0;           // worker threads; 0 = one per core
    TrainProgress progress = nullptr;
    void *progressData = nullptr;
    // When set (by the progress callback, say), the workers stop after the
    // window they are on and training fails with "training was cancelled".
    const std::atomic<bool> *cancel = nullptr;
};

// The signatures of every class with at least 2 valid pixels, in the order
// of their categories (text classes: their first appearance in the layer).
// The caller owns the set. Classes left out, singular covariances and the
// like are described in *warnings, one line each. On failure NULL and one
// report in *slot whose message is a single line for the user.
QSignatureSet *TrainSignatures(const TrainRequest &request, std::vector<std::string> *warnings, QErrReport **slot);

// The engine itself. GDAL and the hundred libraries it needs take a tenth of
// a second and some 30 MB to load, so the command line and the editor keep
// it in a module of its own (libsigarbor_training.so) that TrainSignatures
// loads on its first call; where the engine is linked in (the Python
// module), TrainSignatures calls this directly. A module that cannot be
// loaded is reported in *slot like any other failure.
QSignatureSet *TrainSignaturesInProcess(const TrainRequest &request, std::vector<std::string> *warnings,
                                        QErrReport **slot);

#endif
