// Speed of the distance matrix and of the clustering, and how they scale
// with threads. A plain run measures n = 1000 on every core; with
// --benchmark_filter every size and thread count is there to pick, e.g.
//   bench_distance_cluster --benchmark_filter='BM_ClusterMatrix/3/10000/4/'
// (linkage 3, n = 10000, 4 threads). The last argument is the thread count,
// 0 for every core. BM_ClusterByProcedure is single linkage by the
// stored-matrix procedure, beside BM_ClusterMatrix/0's spanning tree.
// BM_MatrixFloor/N is the one-thread floor the clustering is held against.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include <unistd.h>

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
    const int n = (int)state.range(0), bands = (int)state.range(1), threads = (int)state.range(2);
    Signatures s(n, bands);
    for (auto _ : state) {
        double *matrix = ComputeMeasureMatrix(0, s.rows.data(), n, bands, threads);
        benchmark::DoNotOptimize(matrix);
        qmsc_HeapFree(matrix);
    }
    state.SetItemsProcessed(state.iterations() * (int64_t)n * (n - 1) / 2);
}

MergeRecord *ClusterByProcedure(double *matrix, int n, int32_t linkage, int threads)
{
    return ClusterMatrixByProcedure(matrix, n, linkage, threads);
}

void Cluster(benchmark::State &state, MergeRecord *(*cluster)(double *, int, int32_t, int))
{
    const int linkage = (int)state.range(0), n = (int)state.range(1), threads = (int)state.range(2);
    Signatures s(n, 8);
    double *input = ComputeMeasureMatrix(0, s.rows.data(), n, 8);
    const size_t count = (size_t)n * (n - 1) / 2;
    double *matrix = AllocateDistanceMatrix(n);
    for (auto _ : state) {
        state.PauseTiming();
        std::memcpy(matrix, input, count * sizeof(double));
        state.ResumeTiming();
        MergeRecord *merges = cluster(matrix, n, linkage, threads);
        benchmark::DoNotOptimize(merges);
        qmsc_HeapFree(merges);
    }
    qmsc_HeapFree(matrix);
    qmsc_HeapFree(input);
}

void BM_ClusterMatrix(benchmark::State &state) { Cluster(state, ClusterMatrix); }

// What no clustering of a stored matrix can beat on one thread: reading the
// file into fresh memory once and passing over every entry three more times
// (the clustering times above are measured against this).
void BM_MatrixFloor(benchmark::State &state)
{
    const int n = (int)state.range(0);
    Signatures s(n, 8);
    double *input = ComputeMeasureMatrix(0, s.rows.data(), n, 8);
    const size_t count = (size_t)n * (n - 1) / 2;
    char path[] = "/tmp/bench_floor_XXXXXX";
    const int fd = mkstemp(path);
    FILE *file = fd < 0 ? nullptr : fdopen(fd, "w+b");
    if (!file || std::fwrite(input, sizeof(double), count, file) != count) {
        state.SkipWithError("cannot write the matrix file");
        if (file) std::fclose(file);
        qmsc_HeapFree(input);
        return;
    }
    std::fflush(file);
    for (auto _ : state) {
        std::unique_ptr<double[]> matrix(new double[count]);
        std::rewind(file);
        benchmark::DoNotOptimize(std::fread(matrix.get(), sizeof(double), count, file));
        // Eight sums, so that a pass waits on memory, not on one chain of adds.
        double total[8] = {};
        for (int pass = 0; pass < 3; ++pass)
            for (size_t i = 0; i + 8 <= count; i += 8)
                for (int k = 0; k < 8; ++k) total[k] += matrix[i + k];
        benchmark::DoNotOptimize(total);
    }
    std::fclose(file);
    unlink(path);
    qmsc_HeapFree(input);
}
void BM_ClusterByProcedure(benchmark::State &state) { Cluster(state, ClusterByProcedure); }

// Every size when a filter picks cases; the smallest alone by default, so
// that a plain run stays short.
std::vector<int> sizes = {1000};
std::vector<int> threadCounts = {0};

void DistanceSizes(benchmark::internal::Benchmark *b)
{
    for (int n : sizes)
        for (int bands : {8, 200})
            for (int threads : threadCounts) b->Args({n, bands, threads});
}

void ClusterSizes(benchmark::internal::Benchmark *b)
{
    for (int linkage = LINKAGE_FIRST; linkage <= LINKAGE_LAST; ++linkage)
        for (int n : sizes)
            for (int threads : threadCounts) b->Args({linkage, n, threads});
}

void SingleSizes(benchmark::internal::Benchmark *b)
{
    for (int n : sizes)
        for (int threads : threadCounts) b->Args({LINKAGE_SINGLE, n, threads});
}

}  // namespace

int main(int argc, char **argv)
{
    for (int i = 1; i < argc; ++i)
        if (!std::strncmp(argv[i], "--benchmark_filter", 18) || !std::strncmp(argv[i], "--benchmark_list_tests", 22))
            sizes = {1000, 5000, 10000}, threadCounts = {0, 1, 2, 4, 8, 15};
    benchmark::RegisterBenchmark("BM_ComputeDistanceMatrix", BM_ComputeDistanceMatrix)
        ->Apply(DistanceSizes)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1);
    benchmark::RegisterBenchmark("BM_ClusterMatrix", BM_ClusterMatrix)
        ->Apply(ClusterSizes)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1);
    benchmark::RegisterBenchmark("BM_MatrixFloor", BM_MatrixFloor)
        ->Apply([](benchmark::internal::Benchmark *b) { for (int n : sizes) b->Arg(n); })
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_ClusterByProcedure", BM_ClusterByProcedure)
        ->Apply(SingleSizes)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
