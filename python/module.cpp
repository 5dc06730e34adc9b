// The native part of the `sigarbor` package. Nothing here prints: every
// failure reaches Python as an exception with sigarbor's message.
#include "python/bindings.h"

PYBIND11_MODULE(_sigarbor, m)
{
    m.doc() = "Native engine of the sigarbor package; use the functions of `sigarbor` itself.";
    py::register_exception_translator([](std::exception_ptr error) {
        try {
            if (error) std::rethrow_exception(error);
        } catch (const OutOfMemory &e) {
            PyErr_SetString(PyExc_MemoryError, e.what());
        }
    });
    RegisterLinkage(m);
    RegisterSignatures(m);
    RegisterSignatureMeasures(m);
    RegisterTreeCut(m);
    RegisterTraining(m);
    RegisterMerging(m);
}
