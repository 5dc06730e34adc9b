// The reference table of the GRASS sample's separability (computed at 60
// digits), shared by the numerics' tests and the command's.
#ifndef SIGARBOR_TESTS_ANALYSIS_SEPARABILITY_REFERENCE_H
#define SIGARBOR_TESTS_ANALYSIS_SEPARABILITY_REFERENCE_H

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

// Below the shared data folder.
inline const std::string sampleSig = "/samples/grass/grass82_sig_4bands_6classes.sig";
inline const std::string sampleReference = "/samples/grass/grass82_sig_4bands_6classes.separability.txt";

struct ReferenceRow {
    int i, j;  // counted from 1
    double d, td, b, jm;
};

inline std::vector<ReferenceRow> ReadReference(const std::string &path)
{
    std::ifstream in(path);
    std::vector<ReferenceRow> rows;
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream values(line);
        ReferenceRow r{};
        if (values >> r.i >> r.j >> r.d >> r.td >> r.b >> r.jm) rows.push_back(r);
    }
    return rows;
}

inline void ExpectRelative(double actual, double expected, const std::string &what)
{
    EXPECT_LE(std::fabs(actual - expected), 1e-12 * std::fabs(expected)) << what << ": " << actual << " vs " << expected;
}

#endif
