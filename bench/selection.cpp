// A selection change in the tool, through the plug-in's exports, as a host
// sets it: the tool re-marks the tree it has and redraws both views. Also
// the first load of the same set (matrix, clustering, tree, both views) for
// scale. Offscreen toolkit, 8 random bands.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <random>

#include "orvix.h"
#include "orvui.h"
#include "tool/qden.h"

namespace {

// The generator is seeded with n, so both benchmarks get the same means for the same size, on
// every run. Only the means are filled in; names and covariances stay as the create call left
// them. The caller releases the result with DeleteSet.
QSignatureSet *RandomSet(int n)
{
    QErrReport *slot = nullptr;
    QSignatureSet *set = qsig_SignatureArrayCreate(1, n, 8, &slot);
    std::mt19937_64 random(n);
    std::uniform_real_distribution<double> value(0.0, 255.0);
    for (int i = 0; i < n; ++i) {
        QSignature *s = qsig_SignatureAt(set, i);
        for (int k = 0; k < 8; ++k) s->stats[k].mean = value(random);
    }
    qerr_DeleteErrorReportEx(&slot);
    return set;
}

void DeleteSet(QSignatureSet *set)
{
    QErrReport *slot = nullptr;
    qsig_SignatureArrayDelete(set, &slot);
    qerr_DeleteErrorReportEx(&slot);
}

void BM_SelectionChange(benchmark::State &state)
{
    const int n = (int)state.range(0);
    QSignatureSet *set = RandomSet(n);
    QErrReport *slot = nullptr;
    QdenTool *tool = qden_Init(&slot);
    qden_LoadSignatures(tool, set, "random.sig");
    QSelection *even = qsel_SelectionCreate(n), *odd = qsel_SelectionCreate(n);
    // The two selections are complements: with n = 1000, even holds 0, 2, ... 998 and odd holds 1,
    // 3, ... 999, 500 each.
    for (int i = 0; i < n; ++i) qsel_SelectionSet(i % 2 ? odd : even, i);
    bool flip = false;
    for (auto _ : state) {
        // Alternating the complements makes each pass after the first flip the state of all n
        // signatures, so no pass repeats the selection before it.
        qden_SelectionSet(tool, flip ? odd : even);
        flip = !flip;
    }
    qsel_SelectionDestroy(even);
    qsel_SelectionDestroy(odd);
    qden_Destroy(tool);
    DeleteSet(set);
    qerr_DeleteErrorReportEx(&slot);
}

void BM_LoadSignatures(benchmark::State &state)
{
    const int n = (int)state.range(0);
    QSignatureSet *set = RandomSet(n);
    QErrReport *slot = nullptr;
    for (auto _ : state) {
        QdenTool *tool = qden_Init(&slot);
        qden_LoadSignatures(tool, set, "random.sig");
        // Teardown is kept out of the measured time; creating the tool is still part of it.
        state.PauseTiming();
        qden_Destroy(tool);
        state.ResumeTiming();
    }
    DeleteSet(set);
    qerr_DeleteErrorReportEx(&slot);
}

}  // namespace

BENCHMARK(BM_SelectionChange)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
// One iteration, so the reported time is a single load and not an average.
BENCHMARK(BM_LoadSignatures)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(1);

int main(int argc, char **argv)
{
    // Must come before qgui_Initialize, since Qt picks its platform plug-in at start-up; a value
    // already in the environment wins.
    if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QErrReport *error = nullptr;
    qgui_Initialize(&argc, argv, &error);
    qerr_DeleteErrorReportEx(&error);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
