// cut(): the command line's tree cuts on a SciPy linkage matrix, with the
// clusters numbered as SciPy's fcluster numbers them.
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "analysis/tree_cut.h"
#include "python/bindings.h"

namespace {

[[noreturn]] void InvalidLinkage(const std::string &why)
{
    throw py::value_error("not a valid linkage matrix: " + why);
}

std::string Number(double value)
{
    char text[32];
    // Seventeen significant digits identify any double, so a bad id that is nearly whole is not
    // rounded to a valid-looking one in the message.
    std::snprintf(text, sizeof text, "%.17g", value);
    return text;
}

// The rows of Z as merge records: a cluster is named by its lowest leaf, the
// row it would live in.
std::vector<MergeRecord> MergesOf(const double *z, int n)
{
    // A tree of n leaves has 2n - 1 clusters: ids 0 to n - 1 are the leaves, and row r creates id
    // n + r.
    std::vector<int> lowestLeaf(2 * (size_t)n - 1, -1);
    std::vector<char> used(2 * (size_t)n - 1, 0);
    for (int i = 0; i < n; ++i) lowestLeaf[i] = i;
    std::vector<MergeRecord> merges(n - 1);
    for (int row = 0; row + 1 < n; ++row) {
        const double *r = z + 4 * (size_t)row;
        int ids[2];
        for (int c = 0; c < 2; ++c) {
            double id = r[c];
            // The negated test also catches NaN, and the range is checked before the cast to int.
            // Row r may name only ids below n + r: with n = 4, row 0 accepts 0 to 3 and row 1
            // accepts 4 too. An id such as 1.5 fails the second test.
            if (!(id >= 0 && id < n + row) || id != (double)(int)id)
                InvalidLinkage("row " + std::to_string(row) + " names cluster " + Number(id) +
                               ", which does not exist yet");
            ids[c] = (int)id;
            if (used[ids[c]]++) InvalidLinkage("cluster " + std::to_string(ids[c]) + " is merged twice");
        }
        if (ids[0] == ids[1]) InvalidLinkage("row " + std::to_string(row) + " merges a cluster with itself");
        int a = lowestLeaf[ids[0]], b = lowestLeaf[ids[1]];
        // With n = 4, a row joining 2 and 3 becomes {2, 3}, and cluster 4 is then known as 2. A
        // next row joining 4 and 0 becomes {0, 2}, so cluster 5 is known as 0.
        merges[row] = {a < b ? a : b, a < b ? b : a, r[2]};
        lowestLeaf[n + row] = merges[row].lo;
    }
    return merges;
}

// The order in which fcluster labels the leaves: from the root down, a node
// visits its inner children (first, then second) and then labels its leaf
// children (first, then second).
std::vector<int> FclusterLeafOrder(const double *z, int n)
{
    // The walk keeps its own stack because a chained tree can be n - 1 levels deep. Phases 0 and 1
    // visit the two children; phase 2 labels the leaves and drops the frame.
    struct Frame {
        int row;
        int phase;
    };
    std::vector<int> order;
    order.reserve(n);
    // A single observation has no merge row, so there is no root to start from.
    if (n == 1) return {0};
    std::vector<Frame> stack{{n - 2, 0}};
    while (!stack.empty()) {
        Frame &f = stack.back();
        int child[2] = {(int)z[4 * (size_t)f.row], (int)z[4 * (size_t)f.row + 1]};
        if (f.phase < 2) {
            int c = child[f.phase++];
            // The push may move the stack's storage and leave f dangling, so phase is advanced
            // before it and f is not used after it.
            if (c >= n) stack.push_back({c - n, 0});
            continue;
        }
        // For n = 4 with rows (2, 3), (0, 4) and (1, 5), the order is 2, 3, 0, 1: the deepest
        // merge is labelled first and the root's own leaf last.
        for (int c : child)
            if (c < n) order.push_back(c);
        stack.pop_back();
    }
    return order;
}

py::array_t<int32_t> Renumbered(const std::vector<int> &membership, const std::vector<int> &order)
{
    const size_t n = membership.size();
    std::vector<int> number(n + 1, 0);
    int next = 0;
    py::array_t<int32_t> out((py::ssize_t)n);
    for (int leaf : order) {
        // Zero means that the cluster has no number yet. Membership {1, 1, 2, 2} with leaf order
        // 2, 3, 0, 1 gives {2, 2, 1, 1}, because leaf 2 is met first. Every leaf must occur in the
        // order, or its output entry is never written.
        int &assigned = number[membership[leaf]];
        if (!assigned) assigned = ++next;
        out.mutable_at(leaf) = assigned;
    }
    return out;
}

py::array_t<int32_t> Cut(const DoubleArray &z, py::object k, py::object height)
{
    if (z.ndim() != 2 || z.shape(1) != 4) InvalidLinkage("expected an (n-1) x 4 array");
    // An empty 0 x 4 array therefore stands for one observation.
    const int n = (int)z.shape(0) + 1;
    std::vector<MergeRecord> merges = MergesOf(z.data(), n);
    std::vector<int> membership;
    // A given k takes precedence; height is read only when k is None.
    if (!k.is_none()) {
        int count = k.cast<int>();
        if (count < 1 || count > n)
            throw py::value_error("k = " + std::to_string(count) + " clusters of " + std::to_string(n) +
                                  " observations: expected 1 to " + std::to_string(n));
        membership = CutByCount(merges.data(), n, count);
    } else {
        double h = height.cast<double>();
        if (std::isnan(h)) throw py::value_error("the height of a cut is a number, not NaN");
        membership = CutByHeight(merges.data(), n, h);
    }
    if (membership.empty()) InvalidLinkage("its merges do not form one tree");
    // The walk casts ids without checking them, which relies on MergesOf having already validated
    // every row.
    return Renumbered(membership, FclusterLeafOrder(z.data(), n));
}

}  // namespace

void RegisterTreeCut(py::module_ &m)
{
    m.def("cut", &Cut, py::arg("z"), py::arg("k"), py::arg("height"));
}
