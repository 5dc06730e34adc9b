// The tool's six class distances and the separability table of a Python
// signature set, computed with the GIL released.
#include <cmath>
#include <string>
#include <vector>

#include "analysis/separability_math.h"
#include "python/bindings.h"
#include "tool/choices.h"
#include "tool/cluster.h"
#include "tool/measures.h"

namespace {

// The window's keywords and the command line's short names.
int32_t LookupMeasureName(const std::string &name)
{
    if (const Choice *choice = FindChoice(measureChoices, name.c_str())) return choice->code;
    std::string known;
    // The error lists only the first short name of each row; the leading separator is skipped for
    // row 0.
    for (int32_t m = 0; m < measureChoices.count; ++m)
        known += std::string(m ? ", " : "") + measureChoices.rows[m].shortNames[0];
    throw py::value_error("unknown measure '" + name + "' (expected " + known + ")");
}

// The pointers are borrowed from the set, so the SetPointer that owns it has to outlive the
// vector.
std::vector<QSignature *> Rows(const QSignatureSet *set)
{
    std::vector<QSignature *> rows(set->count);
    for (int i = 0; i < set->count; ++i) rows[i] = qsig_SignatureAt(set, i);
    return rows;
}

py::array_t<double> Distances(const py::object &from, const std::string &measureName, int threads)
{
    // The name is looked up before the set is converted, so a misspelt measure fails without
    // copying any matrices.
    const int32_t measure = LookupMeasureName(measureName);
    SetPointer set = SetFromPython(from);
    if (measure == MEASURE_DIVERGENCE && !CanUseDivergence(set.get()))
        throw py::value_error("Divergence requires all signatures to have inverse covariance");
    // Fewer than two signatures have no pair, so the result is an empty array and the engine is
    // not called.
    if (set->count < 2) return py::array_t<double>(0);
    std::vector<QSignature *> rows = Rows(set.get());
    double *matrix;
    QErrReport *slot = nullptr;
    {
        // Everything the engine needs is already in host memory here. No Python object may be
        // touched until this block ends and the GIL is held again, which is why the failure is
        // raised below it.
        py::gil_scoped_release unlocked;
        matrix = ComputeMeasureMatrix(measure, rows.data(), set->count, set->bandCount, threads, &slot);
    }
    if (!matrix) ThrowOutOfMemory(&slot, "no room for the distance matrix");
    qerr_DeleteErrorReportEx(&slot);
    // One value per unordered pair: 4 signatures give 4 * 3 / 2 = 6. The cast comes first so that
    // the product is formed in size_t; 100000 signatures would overflow a 32-bit int.
    return AdoptHeapArray(matrix, (size_t)set->count * (set->count - 1) / 2);
}

py::tuple Separability(const py::object &from)
{
    SetPointer set = SetFromPython(from);
    const int n = set->count, bands = set->bandCount;
    std::vector<py::array_t<double>> tables;
    for (int t = 0; t < 4; ++t) tables.emplace_back(std::vector<py::ssize_t>{n, n});
    // The raw pointers are taken while the GIL is held, so that the loop below writes plain memory
    // and makes no Python call.
    double *d = tables[0].mutable_data(), *td = tables[1].mutable_data(), *b = tables[2].mutable_data(),
           *jm = tables[3].mutable_data();
    std::vector<QSignature *> rows = Rows(set.get());
    {
        py::gil_scoped_release unlocked;
        QErrReport *slot = nullptr;
        QSeparabilityTemp *temp = qsig_SeparabilityTempCreate(bands, &slot);
        qerr_DeleteErrorReportEx(&slot);
        for (int i = 0; i < n; ++i) {
            size_t ii = (size_t)i * n + i;
            d[ii] = td[ii] = b[ii] = jm[ii] = 0.0;
            // Each pair is computed once and written to both halves. With n = 3, the pair (0, 2)
            // goes to entries 2 and 6 of the row-major table.
            for (int j = i + 1; j < n; ++j) {
                SeparabilityPair p = ComputeSeparabilityPair(rows[i], rows[j], bands, temp);
                size_t ij = (size_t)i * n + j, ji = (size_t)j * n + i;
                d[ij] = d[ji] = p.divergence;
                td[ij] = td[ji] = p.transformedDivergence;
                b[ij] = b[ji] = p.bhattacharyya;
                jm[ij] = jm[ji] = p.jeffriesMatusita;
            }
        }
        qsig_SeparabilityTempFree(temp);
    }
    py::list names;
    for (QSignature *s : rows) names.append(py::str(s->name ? s->name : ""));
    return py::make_tuple(names, tables[0], tables[1], tables[2], tables[3]);
}

}  // namespace

py::array_t<double> AdoptHeapArray(double *values, size_t count)
{
    // The capsule becomes the array's base object, so the block is freed when the last array or
    // view using it goes. The values must therefore come from the host heap, and the caller must
    // not free them.
    py::capsule owner(values, [](void *block) { qmsc_HeapFree(block); });
    return py::array_t<double>({(py::ssize_t)count}, {(py::ssize_t)sizeof(double)}, values, owner);
}

void RegisterSignatureMeasures(py::module_ &m)
{
    m.def("distances", &Distances, py::arg("set"), py::arg("measure"), py::arg("threads"));
    m.def("separability", &Separability, py::arg("set"));
    py::list names;
    for (int32_t code = 0; code < measureChoices.count; ++code) {
        const Choice &row = measureChoices.rows[code];
        for (const char *name : row.shortNames)
            if (name) names.append(name);
        names.append(row.keyword);
    }
    m.attr("MEASURES") = py::tuple(names);
}
