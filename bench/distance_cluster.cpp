// Speed of the distance matrix and of the clustering. A plain run measures
// n = 1000; with --benchmark_filter every size is there to pick, e.g.
//   bench_distance_cluster --benchmark_filter='BM_ClusterMatrix/3/10000/'
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>

#include "tool/cluster.h"

namespace {

struct Signatures {
    std::vector<std::vector<QBandStats>> stats;
    std::vector<QSignature> records;
    std::vector<QSignature *> rows;
    Signatures(int n, int bands)
    {
        std::mt19937_64 random(n * 31 + bands);
        std::uniform_real_distribution<double> value(0.0, 255.0);
        stats.resize(n);
        records.resize(n);
        for (int i = 0; i < n; ++i) {
            for (int k = 0; k < bands; ++k) stats[i].push_back({value(random)});
            records[i].bandCount = bands;
            records[i].stats = stats[i].data();
        }
        for (QSignature &r : records) rows.push_back(&r);
    }
};

void BM_ComputeDistanceMatrix(benchmark::State &state)
{
    const int n = (int)state.range(0), bands = (int)state.range(1);
    Signatures s(n, bands);
    for (auto _ : state) {
        double *matrix = ComputeMeasureMatrix(0, s.rows.data(), n, bands);
        benchmark::DoNotOptimize(matrix);
        qmsc_HeapFree(matrix);
    }
    state.SetItemsProcessed(state.iterations() * (int64_t)n * (n - 1) / 2);
}

void BM_ClusterMatrix(benchmark::State &state)
{
    const int linkage = (int)state.range(0), n = (int)state.range(1);
    Signatures s(n, 8);
    double *input = ComputeMeasureMatrix(0, s.rows.data(), n, 8);
    const size_t count = (size_t)n * (n - 1) / 2;
    double *matrix = AllocateDistanceMatrix(n);
    for (auto _ : state) {
        state.PauseTiming();
        std::memcpy(matrix, input, count * sizeof(double));
        state.ResumeTiming();
        MergeRecord *merges = ClusterMatrix(matrix, n, linkage);
        benchmark::DoNotOptimize(merges);
        qmsc_HeapFree(merges);
    }
    qmsc_HeapFree(matrix);
    qmsc_HeapFree(input);
}

// Every size when a filter picks cases; the smallest alone by default, so
// that a plain run stays short.
std::vector<int> sizes = {1000};

void DistanceSizes(benchmark::internal::Benchmark *b)
{
    for (int n : sizes)
        for (int bands : {8, 200}) b->Args({n, bands});
}

void ClusterSizes(benchmark::internal::Benchmark *b)
{
    for (int linkage = LINKAGE_FIRST; linkage <= LINKAGE_LAST; ++linkage)
        for (int n : sizes) b->Args({linkage, n});
}

}  // namespace

int main(int argc, char **argv)
{
    for (int i = 1; i < argc; ++i)
        if (!std::strncmp(argv[i], "--benchmark_filter", 18) || !std::strncmp(argv[i], "--benchmark_list_tests", 22))
            sizes = {1000, 5000, 10000};
    benchmark::RegisterBenchmark("BM_ComputeDistanceMatrix", BM_ComputeDistanceMatrix)
        ->Apply(DistanceSizes)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1);
    benchmark::RegisterBenchmark("BM_ClusterMatrix", BM_ClusterMatrix)
        ->Apply(ClusterSizes)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
