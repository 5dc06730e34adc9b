// Class names that mean something in the output formats (commas, quotes,
// line breaks, parentheses, underscores) come back whole from what
// `sigarbor cluster` prints: its CSV read by Python's csv module, its Newick
// read by the label rules of the Newick convention.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "tests/support/commands.h"
#include "tests/support/paths.h"

namespace {

struct Name {
    const char *text;     // the class name
    const char *escaped;  // as the native format writes it
};

const Name names[] = {
    {"plain", "plain"},
    {"a,b", "a,b"},
    {"say \"hi\"", "say \"hi\""},
    {"line\nbreak", "line\\x0abreak"},
    {"carriage\rreturn", "carriage\\x0dreturn"},
    {"it's (x)", "it's (x)"},
    {"under_score", "under_score"},
    {"a:b;c", "a:b;c"},
    {"tab\tbed", "tab\\x09bed"},
};

std::string WriteNames(const std::string &folder)
{
    std::string path = folder + "/names.qsig";
    std::ofstream out(path);
    out << "sigarbor-signatures 1\nbands 2\nclasses " << std::size(names) << "\n";
    int i = 0;
    for (const Name &n : names) {
        out << "\nclass " << n.escaped << "\npoints 10\nmeans " << i * i << " " << (3 * i) % 5
            << "\ncovariance\n1\n0 1\nend\n";
        ++i;
    }
    return path;
}

// Prints each name it reads as its bytes in hexadecimal, one per line, in
// leaf order for the Newick tree and in row order for the CSV.
const char readers[] = R"py(import csv, re, sys
kind, path = sys.argv[1], sys.argv[2]
if kind == 'csv':
    with open(path, newline='') as f:
        rows = list(csv.reader(f))
    assert rows[0] == ['index', 'name', 'cluster'], rows[0]
    names = [row[1] for row in rows[1:]]
else:
    text = open(path, newline='').read()
    names = []
    for quoted, bare in re.findall(r"'((?:[^']|'')*)'|([^()\[\]':;,\s]+)(?=[:,);])", text):
        if quoted or not bare:
            names.append(quoted.replace("''", "'"))
        elif not re.fullmatch(r'[0-9.eE+-]+', bare):
            names.append(bare.replace('_', ' '))
for name in names:
    print(name.encode().hex())
)py";

std::vector<std::string> ReadNames(const std::string &folder, const char *kind, const std::string &file)
{
    std::ofstream(folder + "/read.py") << readers;
    CommandRun run = RunAndCapture("/usr/bin/python3 " + ShellQuote(folder + "/read.py") + " " + kind + " " +
                                   ShellQuote(file));
    EXPECT_EQ(run.status, 0) << run.err;
    std::vector<std::string> read;
    std::string line;
    for (char c : run.out) {
        if (c != '\n') {
            line += c;
            continue;
        }
        std::string bytes;
        for (size_t i = 0; i + 1 < line.size(); i += 2) bytes += (char)std::stoi(line.substr(i, 2), nullptr, 16);
        read.push_back(bytes);
        line.clear();
    }
    return read;
}

TEST(ClusterNames, PythonReadsBackEveryNameFromTheCsvAndTheNewick)
{
    if (!HaveProgram("/usr/bin/python3")) GTEST_SKIP() << "/usr/bin/python3 is not installed";
    const std::string folder = TempDir(), input = WriteNames(folder);
    std::vector<std::string> inOrder;
    for (const Name &n : names) inOrder.push_back(n.text);
    const std::string csv = folder + "/cut.csv", newick = folder + "/tree.nwk";
    ASSERT_EQ(RunCommand(SigarborBinary() + " cluster " + ShellQuote(input) + " --cut-count 3 >" + csv), 0);
    EXPECT_EQ(ReadNames(folder, "csv", csv), inOrder);
    ASSERT_EQ(RunCommand(SigarborBinary() + " cluster " + ShellQuote(input) + " --format newick >" + newick), 0);
    // The means put the classes on a chain, so the tree's leaves come in file order.
    EXPECT_EQ(ReadNames(folder, "newick", newick), inOrder);
}

}  // namespace
