// The native part of the `sigarbor` package. Nothing here prints: every
// failure reaches Python as an exception with sigarbor's message.
#include "python/bindings.h"

PYBIND11_MODULE(_sigarbor, m)
{
    m.doc() = "Native engine of the sigarbor package; use the functions of `sigarbor` itself.";
    RegisterLinkage(m);
    RegisterSignatures(m);
    RegisterSignatureMeasures(m);
    RegisterTreeCut(m);
}
