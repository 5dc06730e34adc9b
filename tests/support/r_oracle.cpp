/*
 * Hands a batch of distance matrices to one Rscript process and splits its output back into one
 * string per case. RunRCases writes an index, a binary matrix file and the script from Driver; a
 * mark line printed before each case, and once at the end, separates the answers. MergesFromR
 * turns merge pairs already parsed from such output into merge records.
 */
#include "tests/support/r_oracle.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/support/commands.h"
#include "tests/support/paths.h"

namespace {

const char caseMark[] = "@@case";

// The matrices follow each other in one little-endian file; the index holds
// each case's size and method.
std::string Driver(const std::string &folder, const std::string &rCode)
{
    return "index <- read.table('" + folder + "/index.txt', stringsAsFactors = FALSE)\n"
           "con <- file('" + folder + "/matrices.bin', 'rb')\n"
           "for (case in seq_len(nrow(index))) {\n"
           "  n <- index[case, 1]\n"
           "  method <- index[case, 2]\n"
           "  x <- readBin(con, 'double', n * (n - 1) / 2, endian = 'little')\n"
           "  d <- structure(x, Size = n, Diag = FALSE, Upper = FALSE, class = 'dist')\n"
           "  cat('" + caseMark + "\\n')\n"
           "  local({\n" + rCode + "\n  })\n"
           "}\n"
           "close(con)\n"
           "cat('" + caseMark + "\\n')\n";
}

}  // namespace

std::vector<std::string> RunRCases(const std::vector<RCase> &cases, const std::string &rCode)
{
    std::string folder = TempDir();
    {
        // The enclosing block closes both files, and so flushes them, before Rscript reads them.
        std::ofstream index(folder + "/index.txt");
        std::ofstream matrices(folder + "/matrices.bin", std::ios::binary);
        for (const RCase &c : cases) {
            index << c.n << " " << c.method << "\n";
            matrices.write(reinterpret_cast<const char *>(c.packed.data()),
                           std::streamsize(c.packed.size() * sizeof(double)));
        }
    }
    std::ofstream(folder + "/oracle.R") << Driver(folder, rCode);
    CommandRun run = RunAndCapture("Rscript --vanilla " + ShellQuote(folder + "/oracle.R"));
    std::filesystem::remove_all(folder);
    std::vector<std::string> outputs;
    std::istringstream lines(run.out);
    for (std::string line; std::getline(lines, line);) {
        // Text before the first mark is dropped. A case's output must end in a newline, or the
        // next mark is glued to its last line and the count check below returns an empty result.
        if (line == caseMark) outputs.emplace_back();
        else if (!outputs.empty()) outputs.back() += line + "\n";
    }
    // The closing mark opens one more, empty, entry.
    if (run.status != 0 || outputs.size() != cases.size() + 1) return {};
    outputs.pop_back();
    return outputs;
}

std::vector<MergeRecord> MergesFromR(const std::vector<int> &pairs, const std::vector<double> &heights)
{
    std::vector<int> lowestLeaf;
    std::vector<MergeRecord> merges;
    for (size_t m = 0; m < heights.size() && 2 * m + 1 < pairs.size(); ++m) {
        int a = pairs[2 * m], b = pairs[2 * m + 1];
        // With leaves 0 to 2, pair (-1, -2) gives rows 0 and 1 and stores 0 as the lowest leaf of
        // step 1; pair (-3, 1) then gives rows 2 and 0, recorded as 0 and 2.
        int ra = a < 0 ? -a - 1 : lowestLeaf[a - 1], rb = b < 0 ? -b - 1 : lowestLeaf[b - 1];
        merges.push_back({std::min(ra, rb), std::max(ra, rb), heights[m]});
        lowestLeaf.push_back(std::min(ra, rb));
    }
    return merges;
}
