// merge(): classes pooled into one signature each, by the pooling of
// `sigarbor merge`.
#include <pybind11/stl.h>

#include <string>
#include <vector>

#include "analysis/pooling.h"
#include "python/bindings.h"

namespace {

// Groups as the package hands them: a text in the command line's syntax, or
// (name, [row, ...]) pairs.
std::vector<MergeGroup> GroupsOf(const py::object &groups, const std::vector<std::string> &names)
{
    std::vector<MergeGroup> out;
    if (py::isinstance<py::str>(groups)) {
        std::string error;
        if (!ParseMergeGroups(groups.cast<std::string>(), names, &out, &error)) throw py::value_error(error);
        return out;
    }
    for (const py::handle &group : groups) {
        auto pair = group.cast<py::tuple>();
        out.push_back({pair[1].cast<std::vector<int>>(), pair[0].cast<std::string>()});
    }
    return out;
}

py::tuple Merge(const py::object &from, const py::object &groups)
{
    SetPointer set = SetFromPython(from);
    std::vector<std::string> names = SignatureNames(set.get());
    std::vector<MergeGroup> parsed = GroupsOf(groups, names);
    std::string problem = MergeGroupsProblem(parsed, names);
    if (!problem.empty()) throw py::value_error(problem);
    QErrReport *slot = nullptr;
    QSignatureSet *merged = MergeSignatureGroups(set.get(), parsed, &slot);
    if (!merged) throw py::value_error(TakeReport(&slot, "cannot merge the signatures"));
    qerr_DeleteErrorReportEx(&slot);
    SetPointer owner(merged);
    return SetToPython(merged);
}

}  // namespace

void RegisterMerging(py::module_ &m)
{
    m.def("merge", &Merge, py::arg("set"), py::arg("groups"));
}
