// The Lance-Williams update formulas (G. N. Lance and W. T. Williams, "A
// general theory of classificatory sorting strategies", Computer Journal 9,
// 1967), one record per linkage, for the clustering algorithms to be
// instantiated with: a = d(k, lo), b = d(k, hi), d = d(lo, hi), and the
// cluster sizes before the merge. Evaluated as written, left to right.
#ifndef SIGARBOR_TOOL_LINKAGE_RULES_H
#define SIGARBOR_TOOL_LINKAGE_RULES_H

#define SIGARBOR_RULE_INLINE inline __attribute__((always_inline))

namespace linkage_rule {

struct Single {
    SIGARBOR_RULE_INLINE static double Apply(double a, double b, double, double, double, double)
    {
        return b <= a ? b : a;
    }
};
struct Complete {
    SIGARBOR_RULE_INLINE static double Apply(double a, double b, double, double, double, double)
    {
        return b >= a ? b : a;
    }
};
struct SimpleAverage {
    SIGARBOR_RULE_INLINE static double Apply(double a, double b, double, double, double, double)
    {
        return (a + b) * 0.5;
    }
};
struct GroupAverage {
    SIGARBOR_RULE_INLINE static double Apply(double a, double b, double, double nlo, double nhi, double)
    {
        return (nlo * a + nhi * b) / (nlo + nhi);
    }
};
struct Centroid {
    SIGARBOR_RULE_INLINE static double Apply(double a, double b, double d, double nlo, double nhi, double)
    {
        return (nlo * a + nhi * b - nlo * nhi * d / (nlo + nhi)) / (nlo + nhi);
    }
};
struct Median {
    SIGARBOR_RULE_INLINE static double Apply(double a, double b, double d, double, double, double)
    {
        return (a + b) * 0.5 - d * 0.25;
    }
};
struct Ward {
    SIGARBOR_RULE_INLINE static double Apply(double a, double b, double d, double nlo, double nhi, double nk)
    {
        return ((nlo + nk) * a + (nhi + nk) * b - nk * d) / (nlo + nhi + nk);
    }
};
struct Unchanged {  // a code outside LINKAGE_FIRST..LINKAGE_LAST
    SIGARBOR_RULE_INLINE static double Apply(double a, double, double, double, double, double) { return a; }
};

}  // namespace linkage_rule

#endif
