// The floor for `sigarbor train`: GDAL alone reading every block of an
// image in its own type, with the same number of threads, each with its
// own handle, and nothing done with the pixels.
//
//   bench_train_read_loop IMAGE [THREADS]     prints the wall time in seconds
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#include <gdal_priv.h>

namespace {

void ReadShare(const char *path, int share, int shares, std::atomic<bool> *failed)
{
    GDALDataset *dataset = GDALDataset::Open(path, GDAL_OF_RASTER | GDAL_OF_VERBOSE_ERROR);
    if (!dataset) return failed->store(true);
    GDALRasterBand *band = dataset->GetRasterBand(1);
    int bw, bh;
    band->GetBlockSize(&bw, &bh);
    const int W = dataset->GetRasterXSize(), H = dataset->GetRasterYSize(), bands = dataset->GetRasterCount();
    const GDALDataType type = band->GetRasterDataType();
    const int bytes = GDALGetDataTypeSizeBytes(type);
    std::vector<unsigned char> buffer(static_cast<size_t>(bw) * bh * bands * bytes);
    const int across = (W + bw - 1) / bw, blocks = across * ((H + bh - 1) / bh);
    for (int i = share; i < blocks; i += shares) {
        int x = i % across * bw, y = i / across * bh, w = std::min(bw, W - x), h = std::min(bh, H - y);
        if (dataset->RasterIO(GF_Read, x, y, w, h, buffer.data(), w, h, type, bands, nullptr, bytes * bands,
                              static_cast<GSpacing>(bytes) * bands * w, bytes, nullptr) != CE_None)
            failed->store(true);
    }
    GDALClose(GDALDataset::ToHandle(dataset));
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_train_read_loop IMAGE [THREADS]\n");
        return 2;
    }
    int threads = argc > 2 ? std::atoi(argv[2]) : static_cast<int>(std::thread::hardware_concurrency());
    GDALAllRegister();
    std::atomic<bool> failed{false};
    auto start = std::chrono::steady_clock::now();
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; t++) workers.emplace_back(ReadShare, argv[1], t, threads, &failed);
    for (std::thread &worker : workers) worker.join();
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (failed) {
        std::fprintf(stderr, "bench_train_read_loop: reading '%s' failed\n", argv[1]);
        return 2;
    }
    std::printf("%.3f\n", seconds);
    return 0;
}
