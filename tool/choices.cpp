// The rows of the three kinds of choice, in code order.
#include "tool/choices.h"

#include <cstring>

namespace {

// Holds the fixed tables of options and finds a row by its code or by a text. A ChoiceKind bundles
// a table with its row count, so the same three lookups serve every kind. They return pointers
// into these constant tables, which callers must not free, or null when nothing fits.
constexpr Choice measureRows[] = {
    {MEASURE_EUCLIDEAN, "disteuclidean", {"euclidean"}, "Euclidean"},
    {MEASURE_NORMAL_MEAN, "distnormalmean", {"normalmean"}, "Normalised mean"},
    {MEASURE_SCALED_MEAN, "distscaledmean", {"scaledmean"}, "Scaled mean"},
    {MEASURE_PROGRESSIVE, "distprogressive", {"progressive"}, "Progressive"},
    {MEASURE_DIVERGENCE, "distdivergence", {"divergence"}, "Divergence"},
    {MEASURE_SPECTRAL_ANGLE, "distsam", {"sam", "angle"}, "Spectral angle"},
};

constexpr Choice linkageRows[] = {
    {LINKAGE_SINGLE, "agglomsimple", {"single", "simple"}, "Single linkage"},
    {LINKAGE_COMPLETE, "agglomcomplete", {"complete"}, "Complete linkage"},
    {LINKAGE_SIMPLE_AVERAGE, "agglomsimpleaverage", {"simpleaverage", "mcquitty", "weighted"}, "Simple average"},
    {LINKAGE_GROUP_AVERAGE, "agglomaverage", {"average"}, "Group average"},
    {LINKAGE_CENTROID, "agglomcentroid", {"centroid"}, "Centroid"},
    {LINKAGE_MEDIAN, "agglommedian", {"median"}, "Median"},
    {LINKAGE_WARD, "agglomwards", {"ward", "wards"}, "Ward's minimum variance"},
};

constexpr Choice originRows[] = {
    {ORIGIN_ZERO, "originzero", {"zero"}, "Zero"},
    {ORIGIN_MINIMUM, "originminimum", {"minimum"}, "Minimum merge distance"},
};

// Row i must hold code i: ChoiceOfCode indexes by code.
template <size_t N>
constexpr bool InCodeOrder(const Choice (&rows)[N])
{
    for (size_t i = 0; i < N; ++i)
        if (rows[i].code != (int32_t)i) return false;
    return true;
}
// The size check is needed as well: a table lacking its last row would still be in code order.
static_assert(InCodeOrder(measureRows) && sizeof measureRows / sizeof *measureRows == MEASURE_COUNT);
static_assert(InCodeOrder(linkageRows) && sizeof linkageRows / sizeof *linkageRows == LINKAGE_COUNT);
static_assert(InCodeOrder(originRows) && sizeof originRows / sizeof *originRows == ORIGIN_COUNT);

bool Names(const Choice &row, const char *text)
{
    if (!std::strcmp(text, row.keyword)) return true;
    // Rows with fewer short names than the array holds leave null entries, which are skipped.
    for (const char *name : row.shortNames)
        if (name && !std::strcmp(text, name)) return true;
    return false;
}

}  // namespace

const ChoiceKind measureChoices = {"distance measure", measureRows, MEASURE_COUNT, MEASURE_EUCLIDEAN};
const ChoiceKind linkageChoices = {"linkage", linkageRows, LINKAGE_COUNT, LINKAGE_SINGLE};
const ChoiceKind originChoices = {"origin", originRows, ORIGIN_COUNT, ORIGIN_ZERO};

// Takes the keyword or a short name, case-sensitively: "ward" and "agglomwards" give the same row,
// "Ward" gives null.
const Choice *FindChoice(const ChoiceKind &kind, const char *text)
{
    if (!text) return nullptr;
    for (int32_t i = 0; i < kind.count; ++i)
        if (Names(kind.rows[i], text)) return &kind.rows[i];
    return nullptr;
}

// Stricter than FindChoice: "agglomwards" is found, "ward" is not.
const Choice *FindKeyword(const ChoiceKind &kind, const char *text)
{
    if (!text) return nullptr;
    for (int32_t i = 0; i < kind.count; ++i)
        if (!std::strcmp(text, kind.rows[i].keyword)) return &kind.rows[i];
    return nullptr;
}

// Indexes directly, relying on the order asserted above; a code of -1 or kind.count gives null.
const Choice *ChoiceOfCode(const ChoiceKind &kind, int32_t code)
{
    return (code >= 0 && code < kind.count) ? &kind.rows[code] : nullptr;
}
