// What the parts of the native module `sigarbor._sigarbor` share. The
// public API, its argument checking and its documentation live in the
// package (sigarbor/__init__.py); these functions take checked arguments.
#ifndef SIGARBOR_PYTHON_BINDINGS_H
#define SIGARBOR_PYTHON_BINDINGS_H

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <memory>
#include <stdexcept>
#include <string>

#include "orvix.h"

namespace py = pybind11;

// Read-only float64 arrays in C order: taken as they are when they already
// are such arrays, converted (one copy) otherwise.
using DoubleArray = py::array_t<double, py::array::c_style | py::array::forcecast>;

// A block of the host heap, released with it.
struct HeapFree {
    void operator()(void *block) const { qmsc_HeapFree(block); }
};
template <class T>
using HeapPointer = std::unique_ptr<T, HeapFree>;

// A 1-D float64 array that takes over `values` (count doubles from the host
// heap) without copying; numpy frees it with the host heap.
py::array_t<double> AdoptHeapArray(double *values, size_t count);

// The text of the report in *slot (deleted, slot emptied), or `fallback`.
std::string TakeReport(QErrReport **slot, const char *fallback);

// The heap or the memory budget refused a block; raised as MemoryError with
// the engine's message (the module's translator), also from code that runs
// without the GIL.
struct OutOfMemory : std::runtime_error {
    using std::runtime_error::runtime_error;
};
// Throws OutOfMemory with the report in *slot (deleted), or `fallback`.
[[noreturn]] void ThrowOutOfMemory(QErrReport **slot, const char *fallback);

// One signature set owned on the C++ side, released with the host's delete.
struct SetDelete {
    void operator()(QSignatureSet *set) const;
};
using SetPointer = std::unique_ptr<QSignatureSet, SetDelete>;

// The host set of a Python SignatureSet (band_names, title, signatures with
// name, points, mean, covariance, inverse, colour); ValueError on sizes that
// do not match its band count.
SetPointer SetFromPython(const py::object &set);

// The set as the package's plain tuple: (title, band_names, band_count,
// [(name, points, mean, covariance, inverse, colour), ...]); arrays copied.
py::tuple SetToPython(const QSignatureSet *set);

void RegisterLinkage(py::module_ &m);
void RegisterSignatures(py::module_ &m);
void RegisterSignatureMeasures(py::module_ &m);
void RegisterTreeCut(py::module_ &m);
void RegisterTraining(py::module_ &m);
void RegisterMerging(py::module_ &m);

#endif
