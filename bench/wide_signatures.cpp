// A file of few classes and many bands, read and clustered by Euclidean
// distance (the case where reading used to invert every covariance although
// the measure reads only the means), beside the same with every inverse
// computed right after reading, which is what the readers did before they
// left inverses to be computed when asked for, and divergence, which needs
// them. The counter heap_MB is the host heap after reading; peak_RSS_MB is
// the process's peak so far, so it is the case's own only when the case runs
// alone (the 10000-band file is 200 MB of text and 1.6 GB of covariances):
//   bench_wide_signatures --benchmark_filter='Euclidean.*/10000'
#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "tool/choices.h"
#include "tool/cluster.h"

namespace {

// 2 classes, covariance 3 on the diagonal and 1 elsewhere, no inverse lines.
std::string WideFile(int bands)
{
    std::string path = "/tmp/bench_wide_" + std::to_string(getpid()) + "_" + std::to_string(bands) + ".qsig";
    std::ofstream out(path);
    out << "sigarbor-signatures 1\nbands " << bands << "\nclasses 2\n";
    for (int k = 0; k < 2; ++k) {
        out << "class c" << k << "\npoints 5000\nmeans";
        for (int b = 0; b < bands; ++b) out << ' ' << (b * 7 + k * 3) % 11;
        out << "\ncovariance\n";
        std::string row;
        for (int i = 0; i < bands; ++i) {
            out << row << "3\n";
            row += "1 ";
        }
        out << "end\n";
    }
    return path;
}

void ReadAndCluster(benchmark::State &state, bool invertOnReading, int32_t measure)
{
    const std::string path = WideFile((int)state.range(0));
    double heapBytes = 0;
    for (auto _ : state) {
        QSignatureSet *set = qsig_SignatureArrayRead(path.c_str(), nullptr, nullptr, qint_GetInit(), nullptr);
        if (!set) {
            state.SkipWithError("cannot read the file");
            break;
        }
        if (invertOnReading) qsig_SignatureArrayComputeInverses(set, nullptr, nullptr);
        heapBytes = (double)qmsc_HeapLiveBytes();
        QSignature *rows[2] = {qsig_SignatureAt(set, 0), qsig_SignatureAt(set, 1)};
        double *matrix = ComputeMeasureMatrix(measure, rows, 2, set->bandCount);
        MergeRecord *merges = ClusterMatrix(matrix, 2, 0);
        benchmark::DoNotOptimize(merges);
        qmsc_HeapFree(merges);
        qmsc_HeapFree(matrix);
        qsig_SignatureArrayDelete(set, nullptr);
    }
    state.counters["heap_MB"] = heapBytes / 1e6;
    struct rusage usage;
    getrusage(RUSAGE_SELF, &usage);
    state.counters["peak_RSS_MB"] = (double)usage.ru_maxrss / 1e3;
    std::remove(path.c_str());
}

void BM_EuclideanMerge(benchmark::State &state) { ReadAndCluster(state, false, MEASURE_EUCLIDEAN); }
void BM_EuclideanMergeInvertingOnReading(benchmark::State &state) { ReadAndCluster(state, true, MEASURE_EUCLIDEAN); }
void BM_DivergenceMerge(benchmark::State &state) { ReadAndCluster(state, false, MEASURE_DIVERGENCE); }

}  // namespace

BENCHMARK(BM_EuclideanMerge)->Arg(500)->Arg(1000)->Arg(2000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_EuclideanMerge)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_EuclideanMergeInvertingOnReading)->Arg(500)->Arg(1000)->Arg(2000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_DivergenceMerge)->Arg(500)->Arg(1000)->Arg(2000)->Unit(benchmark::kMillisecond)->Iterations(3);

BENCHMARK_MAIN();
