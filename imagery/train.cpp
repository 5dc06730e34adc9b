// The training run: windows of the image shared among worker threads, each
// with its own GDAL handles and its own per-class sums, merged at the end.
#include "imagery/train.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>
#include <unordered_map>

#include <gdal_priv.h>

#include "imagery/class_moments.h"
#include "imagery/image_source.h"
#include "imagery/training_source.h"

namespace {

// Categories below this are found through a table, the rest through a map.
constexpr int32_t kDenseCategories = 1 << 16;

struct ThreadClass {
    int32_t category;
    ShiftedSums window;  // the current window's sums
    ClassMoments total;  // every window this thread has finished
};

// One worker's state; only its own thread touches it until it has joined.
struct Worker {
    std::vector<ThreadClass> classes;
    std::vector<int32_t> denseSlot;  // category -> index into classes, -1 unseen
    std::unordered_map<int32_t, int32_t> sparseSlot;
    std::vector<int32_t> touched;    // classes with sums in the current window
    std::vector<double> pixels;      // band after band, as ImageReadWindow fills them (sized in doubles,
                                     // holding samples of the layout's sampleType)
    std::vector<double> scratch;
    std::vector<int32_t> categories;
    std::vector<uint8_t> valid;
    ImageReader image;
    TrainingReader training;
};

using Accumulate = void (*)(Worker *w, size_t count, int bands);

struct Run {
    const ImageLayout *layout;
    const TrainingSource *training;
    std::vector<ImageWindow> windows;
    int threads;
    Accumulate accumulate;  // chosen for the type the windows are read in
    std::atomic<int64_t> done{0};
    std::atomic<bool> failed{false};
    const std::atomic<bool> *cancel = nullptr;  // the request's
    std::mutex lock;  // guards error, finished and wake
    std::condition_variable wake;
    int finished = 0;
    std::string error;
};

bool Cancelled(const Run &run) { return run.cancel && run.cancel->load(std::memory_order_relaxed); }

void Fail(Run *run, const std::string &error)
{
    std::lock_guard<std::mutex> guard(run->lock);
    if (!run->failed.exchange(true)) run->error = error;
}

int32_t SlotOf(Worker *w, int32_t category, int bands)
{
    int32_t *dense = category >= 0 && category < kDenseCategories ? &w->denseSlot[static_cast<size_t>(category)] : nullptr;
    if (dense && *dense >= 0) return *dense;
    if (!dense) {
        auto found = w->sparseSlot.find(category);
        if (found != w->sparseSlot.end()) return found->second;
    }
    int32_t slot = static_cast<int32_t>(w->classes.size());
    w->classes.push_back(ThreadClass{category, {}, {}});
    ShiftedSumsInit(&w->classes.back().window, bands);
    ClassMomentsInit(&w->classes.back().total, bands);
    if (dense) *dense = slot;
    else w->sparseSlot[category] = slot;
    return slot;
}

// Pixels of a run are taken this many at a time, so that their differences
// fit in the first-level cache.
constexpr size_t kChunk = 256;

/* Sum of a[i] * b[i] with four partial sums, which the processor overlaps
 * where one running sum would wait on itself. */
inline double Dot(const double *a, const double *b, size_t n)
{
    double s0 = 0, s1 = 0, s2 = 0, s3 = 0;
    size_t i = 0;
    for (; i + 4 <= n; i += 4) {
        s0 += a[i] * b[i], s1 += a[i + 1] * b[i + 1];
        s2 += a[i + 2] * b[i + 2], s3 += a[i + 3] * b[i + 3];
    }
    for (; i < n; i++) s0 += a[i] * b[i];
    return (s0 + s1) + (s2 + s3);
}

/* The same for the sum of a[i]. */
inline double Sum(const double *a, size_t n)
{
    double s0 = 0, s1 = 0, s2 = 0, s3 = 0;
    size_t i = 0;
    for (; i + 4 <= n; i += 4) s0 += a[i], s1 += a[i + 1], s2 += a[i + 2], s3 += a[i + 3];
    for (; i < n; i++) s0 += a[i];
    return (s0 + s1) + (s2 + s3);
}

/* Adds the pixels first .. end-1 of the window, one class's run, to sums.
 * planes holds the window band after band (count samples of type T a
 * band); diff is scratch for bands * kChunk doubles. */
template <typename T>
void AddRun(ShiftedSums *sums, const T *planes, size_t first, size_t end, size_t count, int bands, double *diff)
{
    double *shift = sums->shift.data(), *sum = sums->sum.data(), *cross = sums->cross.data();
    if (sums->count == 0)
        for (int b = 0; b < bands; b++) shift[b] = planes[static_cast<size_t>(b) * count + first];
    sums->count += static_cast<int64_t>(end - first);
    for (size_t start = first; start < end; start += kChunk) {
        const size_t n = std::min(kChunk, end - start);
        for (int b = 0; b < bands; b++) {
            const T *x = planes + static_cast<size_t>(b) * count + start;
            double *d = diff + static_cast<size_t>(b) * kChunk;
            for (size_t i = 0; i < n; i++) d[i] = static_cast<double>(x[i]) - shift[b];
            sum[b] += Sum(d, n);
        }
        for (int i = 0, k = 0; i < bands; i++)
            for (int j = 0; j <= i; j++, k++)
                cross[k] += Dot(diff + static_cast<size_t>(i) * kChunk, diff + static_cast<size_t>(j) * kChunk, n);
    }
}

/* Adds every valid training pixel of the window read into w, run by run
 * of pixels of one class (training areas are contiguous, so runs are long). */
template <typename T>
void AccumulateWindow(Worker *w, size_t count, int bands)
{
    const T *planes = reinterpret_cast<const T *>(w->pixels.data());
    const int32_t *categories = w->categories.data();
    const uint8_t *valid = w->valid.data();
    int32_t lastCategory = 0, lastSlot = -1;
    for (size_t p = 0; p < count;) {
        int32_t category = categories[p];
        if (!category || !valid[p]) {
            p++;
            continue;
        }
        size_t end = p + 1;
        while (end < count && categories[end] == category && valid[end]) end++;
        if (category != lastCategory || lastSlot < 0) {
            lastSlot = SlotOf(w, category, bands);
            lastCategory = category;
        }
        ThreadClass &k = w->classes[static_cast<size_t>(lastSlot)];
        if (k.window.count == 0) w->touched.push_back(lastSlot);
        AddRun<T>(&k.window, planes, p, end, count, bands, w->scratch.data());
        p = end;
    }
    for (int32_t slot : w->touched) {
        ThreadClass &k = w->classes[static_cast<size_t>(slot)];
        ShiftedSumsFlush(&k.window, &k.total);
    }
    w->touched.clear();
}

/* The accumulation for the type the windows are read in, chosen once per run. */
Accumulate AccumulationFor(int type)
{
    switch (type) {
    case GDT_Byte: return AccumulateWindow<uint8_t>;
    case GDT_UInt16: return AccumulateWindow<uint16_t>;
    case GDT_Int16: return AccumulateWindow<int16_t>;
    case GDT_UInt32: return AccumulateWindow<uint32_t>;
    case GDT_Int32: return AccumulateWindow<int32_t>;
    case GDT_Float32: return AccumulateWindow<float>;
    default: return AccumulateWindow<double>;
    }
}

bool ProcessWindow(Run *run, Worker *w, const ImageWindow &window, std::string *error)
{
    const size_t count = static_cast<size_t>(window.width) * window.height;
    const int bands = static_cast<int>(run->layout->bands.size());
    w->categories.resize(count);
    bool any = false;
    if (!TrainingReadWindow(*run->training, &w->training, window, w->categories.data(), &any, error)) return false;
    if (!any) return true;  // nothing to learn here: the image window is never read
    w->pixels.resize(count * static_cast<size_t>(bands));
    w->valid.assign(count, 1);
    if (!ImageReadWindow(*run->layout, &w->image, window, w->pixels.data(), w->valid.data(), error)) return false;
    run->accumulate(w, count, bands);
    return true;
}

/* Thread t takes windows t, t + T, t + 2T, ...: a fixed share, so that the
 * sums, and with them the last digits of the result, do not depend on
 * which thread happened to be faster. */
void RunWorker(Run *run, Worker *w, int t)
{
    CPLPushErrorHandler(CPLQuietErrorHandler);  // the messages are kept and reported once
    std::string error;
    bool ok = ImageReaderOpen(*run->layout, &w->image, &error) && TrainingReaderOpen(*run->training, &w->training, &error);
    w->denseSlot.assign(kDenseCategories, -1);
    w->scratch.resize(run->layout->bands.size() * kChunk);
    for (size_t i = static_cast<size_t>(t); ok && i < run->windows.size() && !run->failed && !Cancelled(*run);
         i += static_cast<size_t>(run->threads)) {
        ok = ProcessWindow(run, w, run->windows[i], &error);
        run->done++;
    }
    if (!ok) Fail(run, error);
    CPLPopErrorHandler();
    std::lock_guard<std::mutex> guard(run->lock);
    run->finished++;
    run->wake.notify_all();
}

/* Waits for the workers, telling the caller's progress callback. */
void WaitForWorkers(Run *run, const TrainRequest &request)
{
    const int64_t total = static_cast<int64_t>(run->windows.size());
    std::unique_lock<std::mutex> guard(run->lock);
    while (run->finished < run->threads) {
        run->wake.wait_for(guard, std::chrono::milliseconds(100));
        if (request.progress) {
            guard.unlock();
            request.progress(run->done.load(), total, request.progressData);
            guard.lock();
        }
    }
    guard.unlock();
    if (request.progress) request.progress(run->done.load(), total, request.progressData);
}

/* A run reads each block once: the block cache only has to hold, for every
 * worker, the blocks of all bands that one read of a pixel-interleaved
 * file brings in. GDAL's default (5 % of the memory) would let a large
 * image fill gigabytes; a user's GDAL_CACHEMAX is left alone. */
struct CacheLimit {
    GIntBig previous;
    bool changed;
};

CacheLimit LimitBlockCache(const Run &run)
{
    GIntBig previous = GDALGetCacheMax64();
    if (CPLGetConfigOption("GDAL_CACHEMAX", nullptr)) return {previous, false};
    const ImageLayout &layout = *run.layout;
    GIntBig blocks = static_cast<GIntBig>(layout.blockWidth) * layout.blockHeight * layout.sampleBytes *
                     static_cast<GIntBig>(layout.bands.size());
    GIntBig wanted = std::max<GIntBig>(GIntBig{16} << 20, 2 * blocks * run.threads);
    if (wanted >= previous) return {previous, false};
    GDALSetCacheMax64(wanted);
    return {previous, true};
}

std::map<int32_t, ClassMoments> MergeWorkers(const std::vector<Worker> &workers)
{
    std::map<int32_t, ClassMoments> merged;
    for (const Worker &w : workers)
        for (const ThreadClass &k : w.classes) {
            auto [entry, fresh] = merged.try_emplace(k.category, k.total);
            if (!fresh) ClassMomentsMerge(&entry->second, k.total);
        }
    return merged;
}

std::string ClassName(const TrainingSource &training, int32_t category)
{
    auto found = training.classes.find(category);
    return found != training.classes.end() && !found->second.name.empty() ? found->second.name : std::to_string(category);
}

/* Text classes are numbered by first appearance, so category order is theirs too. */
void FillSignature(QSignature *s, const ClassMoments &moments, const TrainingSource &training, int32_t category)
{
    const int bands = static_cast<int>(moments.mean.size());
    s->name = qstr_Duplicate(ClassName(training, category).c_str());
    s->pointCount = static_cast<int32_t>(std::min<int64_t>(moments.count, INT32_MAX));
    for (int b = 0; b < bands; b++) s->stats[b].mean = moments.mean[static_cast<size_t>(b)];
    std::vector<double> covariance = ClassMomentsCovariance(moments);
    s->covariance = qgda_BaseDataCreate(bands, bands, QGDA_DOUBLE, 1, 0, nullptr);
    std::copy(covariance.begin(), covariance.end(), s->covariance->data);
    qsig_SignatureDeferInverse(s); /* BuildSet asks for it */
    auto found = training.classes.find(category);
    if (found != training.classes.end() && found->second.hasColour) {
        const double *rgb = found->second.rgb;
        s->hasColour = 1;
        s->colour = QColour{0, rgb[0], rgb[1], rgb[2], 1.0};
    }
}

QSignatureSet *BuildSet(const std::map<int32_t, ClassMoments> &merged, const ImageLayout &layout,
                        const TrainingSource &training, std::vector<std::string> *warnings)
{
    std::vector<std::pair<int32_t, const ClassMoments *>> kept;
    for (const auto &[category, moments] : merged) {
        if (moments.count >= 2) kept.push_back({category, &moments});
        else warnings->push_back("class '" + ClassName(training, category) + "' has only " + std::to_string(moments.count) +
                                 " valid pixel; left out (a covariance needs 2)");
    }
    const int bands = static_cast<int>(layout.bands.size());
    QSignatureSet *set = qsig_SignatureArrayCreate(1, static_cast<int>(kept.size()), bands, nullptr);
    if (!set) return nullptr;
    set->bandNames = static_cast<char **>(qmsc_HeapMalloc(sizeof(char *) * static_cast<size_t>(bands)));
    for (int b = 0; set->bandNames && b < bands; b++) set->bandNames[b] = qstr_Duplicate(layout.bandNames[static_cast<size_t>(b)].c_str());
    for (size_t i = 0; i < kept.size(); i++) {
        QSignature *s = qsig_SignatureAt(set, static_cast<int>(i));
        FillSignature(s, *kept[i].second, training, kept[i].first);
        if (!qsig_SignatureInverse(s))
            warnings->push_back("class '" + std::string(s->name) +
                                "' has a singular covariance; kept without an inverse (divergence refuses the set)");
    }
    return set;
}

bool RunWorkers(Run *run, const TrainRequest &request, std::vector<Worker> *workers)
{
    CacheLimit cache = LimitBlockCache(*run);
    workers->resize(static_cast<size_t>(run->threads));
    std::vector<std::thread> threads;
    for (int t = 0; t < run->threads; t++) threads.emplace_back(RunWorker, run, &(*workers)[static_cast<size_t>(t)], t);
    WaitForWorkers(run, request);
    for (std::thread &thread : threads) thread.join();
    if (cache.changed) GDALSetCacheMax64(cache.previous);
    return !run->failed;
}

QSignatureSet *Train(const TrainRequest &request, std::vector<std::string> *warnings, std::string *error)
{
    GDALAllRegister();
    ImageLayout layout;
    TrainingSource training;
    if (!ImageLayoutOpen(request.image, &layout, error) ||
        !TrainingSourceOpen(request.training, request.classField, request.nameField, request.allTouched, layout,
                            &training, error))
        return nullptr;
    Run run;
    run.layout = &layout;
    run.training = &training;
    run.windows = ImageWindows(layout);
    run.accumulate = AccumulationFor(layout.sampleType);
    run.cancel = request.cancel;
    int cores = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    run.threads = std::clamp(request.threads > 0 ? request.threads : cores, 1, static_cast<int>(run.windows.size()));
    std::vector<Worker> workers;
    const bool ran = RunWorkers(&run, request, &workers);
    if (Cancelled(run)) {
        *error = "training was cancelled";
        return nullptr;
    }
    if (!ran) {
        *error = run.error;
        return nullptr;
    }
    std::map<int32_t, ClassMoments> merged = MergeWorkers(workers);
    workers.clear();
    if (merged.empty()) {
        *error = "'" + request.training + "' has no training pixel inside the image '" + request.image + "'";
        return nullptr;
    }
    QSignatureSet *set = BuildSet(merged, layout, training, warnings);
    if (set && set->count == 0) {
        qsig_SignatureArrayDelete(set, nullptr);
        *error = "no class of '" + request.training + "' has the 2 valid pixels a signature needs";
        return nullptr;
    }
    if (!set) *error = "out of memory for the signatures";
    return set;
}

} // namespace

QSignatureSet *TrainSignaturesInProcess(const TrainRequest &request, std::vector<std::string> *warnings,
                                        QErrReport **slot)
{
    std::string error;
    std::vector<std::string> ignored;
    QSignatureSet *set = nullptr;
    CPLPushErrorHandler(CPLQuietErrorHandler);  // GDAL's messages reach the user inside ours
    try {
        set = Train(request, warnings ? warnings : &ignored, &error);
    } catch (const std::exception &e) {
        error = std::string("training stopped: ") + e.what();
    }
    CPLPopErrorHandler();
    if (!set) qerr_Report(slot, "TrainSignatures", 1, "%s", error.c_str());
    return set;
}
