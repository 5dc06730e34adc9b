// `sigarbor cluster`: the tool's distance matrix and clustering on the
// command line, for a signature file or for a ready-made condensed matrix.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "apps/cli/commands.h"
#include "apps/cli/inverses.h"
#include "apps/cli/image_input.h"
#include "apps/editor/error_text.h"
#include "apps/cli/options.h"
#include "analysis/field_quoting.h"
#include "analysis/tree_cut.h"
#include "orvix.h"
#include "tool/cluster.h"
#include "tool/measures.h"
#include "tool/worker_team.h"

namespace {

const char *const formatWords[] = {"csv", "newick", nullptr};
enum { FORMAT_CSV, FORMAT_NEWICK };

struct Options {
    const char *file = nullptr;
    SignatureInput image;  // --image and --training instead of FILE
    QSignatureSet *trained = nullptr;  // the set trained from image, once; owned by CmdCluster
    std::string matrixFile;
    long count = -1;
    int32_t measure = measureChoices.initial;
    int32_t linkage = linkageChoices.initial;
    int32_t format = FORMAT_CSV;
    long cutCount = -1;
    bool cutByHeight = false;
    double cutHeight = 0.0;
    bool cophenetic = false;
    bool names = false;  // name_lo,name_hi beside lo,hi
};

__attribute__((format(printf, 1, 2))) int Fail(const char *format, ...)
{
    std::fprintf(stderr, "sigarbor cluster: ");
    va_list values;
    va_start(values, format);
    std::vfprintf(stderr, format, values);
    va_end(values);
    std::fprintf(stderr, "\n");
    return 2;
}

// The cross-checks the table cannot express; 0 or 2 after a message.
int CheckOptions(const CommandLine &line, const Options &o)
{
    if (!o.matrixFile.empty() && o.file)
        return UsageError(line, "give either a signature file or --matrix, not both ('" + std::string(o.file) + "')");
    if (!o.matrixFile.empty() && SignatureInputIsImage(o.image))
        return UsageError(line, "give either --image or --matrix, not both");
    if (o.matrixFile.empty() && !o.file && !SignatureInputIsImage(o.image))
        return UsageError(line, "no input: give a signature file, --image IMAGE --training TRAINING or --matrix FILE --count N");
    if (!o.matrixFile.empty() && o.count < 0) return UsageError(line, "--matrix '" + o.matrixFile + "' needs --count N");
    if (o.file && o.count >= 0)
        return UsageError(line, "--count goes with --matrix; a signature file gives its own number of signatures");
    if (o.cutCount > 0 && o.cutByHeight) return UsageError(line, "give --cut-count or --cut-height, not both");
    if (o.names && !o.matrixFile.empty()) return UsageError(line, "--names needs signatures: a --matrix file has no names");
    return 0;
}

// 0 to run, 1 after --help, 2 after an error message.
int ParseOptions(int argc, char **argv, Options &o)
{
    const OptionSpec options[] = {
        {.name = "--distance", .kind = OPTION_CHOICE, .slot = &o.measure, .valueName = "KEYWORD",
         .help = "distance measure, one of:", .choices = &measureChoices},
        {.name = "--linkage", .kind = OPTION_CHOICE, .slot = &o.linkage, .valueName = "KEYWORD",
         .help = "linkage, one of:", .choices = &linkageChoices},
        ImageOptionRow(&o.image),
        TrainingOptionRow(&o.image),
        {.name = "--matrix", .kind = OPTION_TEXT, .slot = &o.matrixFile, .valueName = "FILE",
         .help = "cluster this condensed distance matrix instead of a signature file\n"
                 "(a regular file, or - for standard input)"},
        {.name = "--count", .kind = OPTION_WHOLE, .slot = &o.count, .valueName = "N",
         .help = "the number of items of the --matrix file", .minimum = 1, .maximum = 2000000},
        {.name = "--format", .kind = OPTION_WORD, .slot = &o.format, .valueName = "csv|newick",
         .help = "the merge list (default) or the tree in Newick", .words = formatWords},
        {.name = "--cut-count", .kind = OPTION_WHOLE, .slot = &o.cutCount, .valueName = "K",
         .help = "print 'index,name,cluster' for K clusters instead", .minimum = 1, .maximum = 2000000},
        {.name = "--cut-height", .kind = OPTION_NUMBER, .slot = &o.cutHeight, .valueName = "H",
         .help = "the same for the clusters below height H", .given = &o.cutByHeight},
        {.name = "--names", .kind = OPTION_FLAG, .slot = &o.names,
         .help = "add the columns name_lo,name_hi: the classes of rows lo and hi\n(the lowest signature of each cluster)"},
        {.name = "--cophenetic", .kind = OPTION_FLAG, .slot = &o.cophenetic,
         .help = "report the cophenetic correlation (a '#' line after\nCSV output, standard error otherwise)"},
        {},
    };
    const CommandLine line = {
        .command = "cluster",
        .synopsis = "FILE [--distance KEYWORD] [--linkage KEYWORD] [options]\n"
                    "--matrix FILE --count N [--linkage KEYWORD] [options]",
        .description = "Clusters the signatures of FILE (any signature file sigarbor reads) or a\n"
                       "condensed distance matrix (N(N-1)/2 little-endian float64 values, pairs\n"
                       "(i, j), i < j, row by row) and prints one line 'lo,hi,distance' per merge.",
        .options = options,
        .epilog = "Distances are printed with 17 significant digits. Errors exit with status 2.",
        .maxOperands = 1,
    };
    std::vector<const char *> operands;
    if (ParseOutcome parsed = ParseCommandLine(line, argc, argv, &operands)) return parsed;
    if (!operands.empty()) o.file = operands[0];
    if (CheckImageInput(line, o.file, &o.image)) return PARSE_ERROR;
    return CheckOptions(line, o);
}

// Leaf names and the packed matrix of one run.
struct Input {
    int n = 0;
    std::vector<std::string> names;
    double *matrix = nullptr;  // host heap
};

// The matrix file opened for reading without waiting: a named pipe opened
// the ordinary way would block until something writes to it. Anything but a
// regular file is refused before a byte is read; "-" is standard input,
// read to the end. -1 and a message on failure.
int OpenMatrixFile(const std::string &name, struct stat *info)
{
    if (name == "-") return STDIN_FILENO;
    int fd = open(name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    const char *refusal = fd < 0 ? std::strerror(errno) : fstat(fd, info) != 0 ? std::strerror(errno)
                                                                                  : qfio_NotRegularReason(info->st_mode);
    if (!refusal) return fd;
    if (fd >= 0) close(fd);
    Fail("cannot read matrix file '%s': %s", name.c_str(), refusal);
    return -1;
}

// Reads up to capacity bytes into buffer and counts (without keeping) what
// follows, so that a stream of unknown length is measured to its end.
bool ReadAllBytes(int fd, char *buffer, size_t capacity, size_t *total)
{
    char spill[4096];
    *total = 0;
    for (;;) {
        char *into = *total < capacity ? buffer + *total : spill;
        size_t room = *total < capacity ? capacity - *total : sizeof spill;
        ssize_t got = read(fd, into, room);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return false;
        if (got == 0) return true;
        *total += (size_t)got;
    }
}

int MatrixSizeError(const Options &o, size_t bytes, size_t count)
{
    std::fprintf(stderr, "sigarbor cluster: matrix file '%s' holds %zu bytes; --count %ld needs %zu doubles (%zu bytes)\n",
                 o.matrixFile.c_str(), bytes, o.count, count, count * sizeof(double));
    return 2;
}

// The report's message as the command's error; the report is deleted.
int FailWithReport(QErrReport **slot)
{
    std::string message = *slot && (*slot)->message ? (*slot)->message : "out of memory";
    qerr_DeleteErrorReportEx(slot);
    return Fail("%s", message.c_str());
}

// A dissimilarity is 0 or more; a negative one (or minus infinity) would let
// the linkage rules produce merges below zero and trees no one can read.
// NaN stays allowed: it is a pair at no defined distance.
bool RefuseNegativeDistance(const std::string &file, const double *matrix, int n, size_t first)
{
    const size_t count = (size_t)n * (n - 1) / 2;
    if (first >= count) return true;
    int i = 0;
    while (PackedIndex(n, i, n - 1) < first) ++i;
    const int j = (int)(first - PackedRowBase(n, i));
    std::fprintf(stderr,
                 "sigarbor cluster: matrix file '%s': the distance of pair (%d, %d) is %g; a dissimilarity "
                 "must be 0 or more\n",
                 file.c_str(), i, j, matrix[first]);
    return false;
}

// The matrix is read by the cores, a stretch each, and each stretch is
// checked for negative distances while it is still in cache: the page
// faults and copies of a 400 MB read, and the check, are then shared. From
// a stream (standard input) the read is one, the check still shared.
constexpr size_t kStretchBytes = 1 << 20;  // a multiple of sizeof(double)

struct MatrixRead {
    int fd;       // -1: the bytes are there already, only check
    char *into;
    size_t bytes;
    std::vector<size_t> got;            // per stretch: bytes read
    std::vector<int> error;             // per stretch: errno of a failed read, or 0
    std::vector<size_t> firstNegative;  // per stretch: entry index, or bytes / 8 when none
};

void ReadStretch(void *context, int index)
{
    auto *r = static_cast<MatrixRead *>(context);
    const size_t begin = (size_t)index * kStretchBytes;
    const size_t length = r->bytes - begin < kStretchBytes ? r->bytes - begin : kStretchBytes;
    size_t &got = r->got[index];
    if (r->fd < 0) got = length;
    while (got < length) {
        ssize_t n = pread(r->fd, r->into + begin + got, length - got, (off_t)(begin + got));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) r->error[index] = errno;
        if (n <= 0) break;
        got += (size_t)n;
    }
    const double *entries = reinterpret_cast<const double *>(r->into + begin);
    for (size_t e = 0; e < got / sizeof(double); ++e)
        if (entries[e] < 0.0) {
            r->firstNegative[index] = begin / sizeof(double) + e;
            break;
        }
}

// Reads bytes at the start of fd into `into` by stretches (fd -1: only the
// check); false with errno set when a read failed. *got counts the bytes
// read, *firstNegative the first entry below zero (bytes / 8 when none).
bool ReadAndCheck(int fd, char *into, size_t bytes, size_t *got, size_t *firstNegative)
{
    const int stretches = (int)((bytes + kStretchBytes - 1) / kStretchBytes);
    MatrixRead r{fd, into, bytes, std::vector<size_t>(stretches, 0), std::vector<int>(stretches, 0),
                 std::vector<size_t>(stretches, bytes / sizeof(double))};
    RunParts(0, stretches, ReadStretch, &r);
    *got = 0;
    *firstNegative = bytes / sizeof(double);
    bool complete = true;  // the negatives count only up to the first short stretch
    for (int t = 0; t < stretches; ++t) {
        if (r.error[t]) {
            errno = r.error[t];
            return false;
        }
        *got += r.got[t];
        if (complete && r.firstNegative[t] < *firstNegative) *firstNegative = r.firstNegative[t];
        complete = complete && r.got[t] == (t + 1 < stretches ? kStretchBytes : bytes - (size_t)t * kStretchBytes);
    }
    return true;
}

int ReadMatrixFile(const Options &o, Input &in)
{
    struct stat info {};
    int fd = OpenMatrixFile(o.matrixFile, &info);
    if (fd < 0) return 2;
    const size_t count = (size_t)o.count * (size_t)(o.count - 1) / 2;
    bool stream = fd == STDIN_FILENO;
    if (!stream && (size_t)info.st_size != count * sizeof(double)) {
        close(fd);
        return MatrixSizeError(o, (size_t)info.st_size, count);
    }
    in.n = (int)o.count;
    QErrReport *slot = nullptr;
    in.matrix = AllocateDistanceMatrix(in.n, &slot);
    if (in.n > 1 && !in.matrix) {
        if (!stream) close(fd);
        return FailWithReport(&slot);
    }
    size_t bytes = 0, firstNegative = count;
    bool ok = true;
    if (count > 0 && stream) {
        ok = ReadAllBytes(fd, (char *)in.matrix, count * sizeof(double), &bytes);
        if (ok && bytes == count * sizeof(double)) ReadAndCheck(-1, (char *)in.matrix, bytes, &bytes, &firstNegative);
    } else if (count > 0) {
        ok = ReadAndCheck(fd, (char *)in.matrix, count * sizeof(double), &bytes, &firstNegative);
        // A file that grew since it was measured holds more than the count.
        char more;
        if (ok && bytes == count * sizeof(double) && pread(fd, &more, 1, (off_t)bytes) == 1)
            bytes = (size_t)lseek(fd, 0, SEEK_END);
    }
    int reason = errno;
    if (!stream) close(fd);
    if (!ok) return Fail("cannot read matrix file '%s': %s", o.matrixFile.c_str(), std::strerror(reason));
    if (count > 0 && bytes != count * sizeof(double)) return MatrixSizeError(o, bytes, count);
    if (!RefuseNegativeDistance(o.matrixFile, in.matrix, in.n, firstNegative)) return 2;
    // The file is little-endian; so is every machine this runs on, which the
    // build checks below.
    static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "matrix files are little-endian");
    for (int i = 0; i < in.n; ++i) in.names.push_back(std::to_string(i));
    return 0;
}

int ReadSignatureFile(const Options &o, Input &in)
{
    QErrReport *slot = nullptr;
    void *scratch = nullptr;
    QSignatureSet *set = o.trained ? qsig_SignatureArrayCopy(o.trained, &slot)
                                   : qsig_SignatureArrayRead(o.file, "Signature_Array", &scratch, qint_GetInit(), &slot);
    if (!set) {
        std::string text = TakeUserText(&slot, "no signatures", o.file);
        std::fprintf(stderr, "sigarbor cluster: cannot read '%s': %s\n", o.file, text.c_str());
        return 2;
    }
    qerr_DeleteErrorReportEx(&slot);
    if (o.measure == MEASURE_DIVERGENCE && ComputeInverses(set, "sigarbor cluster") >= 0) {
        qsig_SignatureArrayDelete(set, &slot);
        qerr_DeleteErrorReportEx(&slot);
        return Fail("%s", "divergence requires all signatures to have inverse covariance");
    }
    in.n = set->count;
    std::vector<QSignature *> rows(in.n);
    for (int i = 0; i < in.n; ++i) {
        rows[i] = qsig_SignatureAt(set, i);
        in.names.push_back(rows[i] && rows[i]->name ? rows[i]->name : std::to_string(i));
    }
    auto start = std::chrono::steady_clock::now();
    in.matrix = ComputeMeasureMatrix(o.measure, rows.data(), in.n, set->bandCount, 0, &slot);
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (seconds > 1.0)
        std::fprintf(stderr, "sigarbor cluster: distance matrix of %d signatures took %.1f s\n", in.n, seconds);
    QErrReport *ignored = nullptr;
    qsig_SignatureArrayDelete(set, &ignored);
    qerr_DeleteErrorReportEx(&ignored);
    if (in.n > 1 && !in.matrix) return FailWithReport(&slot);
    qerr_DeleteErrorReportEx(&slot);
    return 0;
}

// Rows and signatures are numbered from 0, as --select and the memberships
// number them; with names, each row's class follows.
void PrintCsv(const MergeRecord *merges, int n, const std::vector<std::string> *names)
{
    std::printf(names ? "lo,hi,distance,name_lo,name_hi\n" : "lo,hi,distance\n");
    for (int m = 0; m + 1 < n; ++m) {
        std::printf("%d,%d,%.17g", merges[m].lo, merges[m].hi, merges[m].distance);
        if (names)
            std::printf(",%s,%s", CsvField((*names)[merges[m].lo]).c_str(), CsvField((*names)[merges[m].hi]).c_str());
        std::printf("\n");
    }
}

// The tree written from the root down with an explicit stack, so that a
// chain of many thousand merges needs no deep recursion. Node ids: leaves
// 0..n-1, merge m is n + m; each child's branch is its parent's height
// minus its own.
void PrintNewick(const MergeRecord *merges, int n, const std::vector<std::string> &names)
{
    if (n == 1) {
        std::printf("%s;\n", NewickLabel(names[0]).c_str());
        return;
    }
    if (n < 1) {
        std::printf(";\n");
        return;
    }
    std::vector<int> slot(n), left(n - 1), right(n - 1);
    for (int i = 0; i < n; ++i) slot[i] = i;
    for (int m = 0; m + 1 < n; ++m) {
        left[m] = slot[merges[m].lo];
        right[m] = slot[merges[m].hi];
        slot[merges[m].lo] = n + m;
    }
    auto height = [&](int id) { return id < n ? 0.0 : merges[id - n].distance; };
    struct Step {
        int id;
        int parent;   // -1 for the root
        int stage;    // 0: open, 1: between children, 2: close
    };
    std::string out;
    std::vector<Step> stack{{n + n - 2, -1, 0}};
    char number[40];
    while (!stack.empty()) {
        Step &s = stack.back();
        if (s.id < n || s.stage == 2) {
            if (s.id < n) out += NewickLabel(names[s.id]);
            else out += ')';
            if (s.parent >= 0) {
                std::snprintf(number, sizeof number, ":%.17g", height(s.parent) - height(s.id));
                out += number;
            }
            stack.pop_back();
            continue;
        }
        int m = s.id - n, id = s.id;
        if (s.stage == 0) {
            out += '(';
            s.stage = 1;
            stack.push_back({left[m], id, 0});
        } else {
            out += ',';
            s.stage = 2;
            stack.push_back({right[m], id, 0});
        }
    }
    std::printf("%s;\n", out.c_str());
}

void PrintCut(const std::vector<int> &cluster, const std::vector<std::string> &names)
{
    std::fputs(MembershipsCsv(cluster, names).c_str(), stdout);
}

int Run(const Options &o)
{
    Input in;
    int status = !o.matrixFile.empty() ? ReadMatrixFile(o, in) : ReadSignatureFile(o, in);
    if (status) {
        qmsc_HeapFree(in.matrix);
        return status;
    }
    if (o.cutCount > in.n) {
        qmsc_HeapFree(in.matrix);
        return Fail("--cut-count is larger than the number of signatures (%s)", std::to_string(in.n).c_str());
    }
    // The clustering overwrites the matrix, and the correlation needs the
    // input: it is read (or computed) again once the clustering's copy is
    // gone, so that one matrix is alive at a time.
    MergeRecord *merges = ClusterMatrix(in.matrix, in.n, o.linkage);
    qmsc_HeapFree(in.matrix);
    in.matrix = nullptr;
    if (in.n > 1 && !merges) return Fail("%s", "out of memory for the clustering");
    bool csv = o.format == FORMAT_CSV;
    if (o.cutCount > 0 || o.cutByHeight) {
        std::vector<int> cluster;
        if (in.n == 1) cluster = {1};
        else cluster = o.cutByHeight ? CutByHeight(merges, in.n, o.cutHeight) : CutByCount(merges, in.n, (int)o.cutCount);
        PrintCut(cluster, in.names);
        csv = true;
    } else if (o.format == FORMAT_NEWICK) {
        PrintNewick(merges, in.n, in.names);
    } else {
        PrintCsv(merges, in.n, o.names ? &in.names : nullptr);
    }
    if (o.cophenetic) {
        double r = std::nan("");
        if (in.n > 1) {
            Input again;
            if (int reread = !o.matrixFile.empty() ? ReadMatrixFile(o, again) : ReadSignatureFile(o, again)) {
                qmsc_HeapFree(again.matrix);
                qmsc_HeapFree(merges);
                return reread;
            }
            r = CopheneticCorrelation(again.matrix, merges, in.n);
            qmsc_HeapFree(again.matrix);
        }
        if (csv) std::printf("# cophenetic correlation: %.17g\n", r);
        else std::fprintf(stderr, "cophenetic correlation: %.17g\n", r);
    }
    qmsc_HeapFree(merges);
    return 0;
}

}  // namespace

int CmdCluster(int argc, char **argv)
{
    Options o;
    if (int parsed = ParseOptions(argc, argv, o)) return ExitStatusOf(parsed);
    // Trained once: the cophenetic correlation reads the input a second time.
    std::string error;
    if (SignatureInputIsImage(o.image) && !(o.trained = TrainImageInput("cluster", &o.image, &error)))
        return Fail("%s", error.c_str());
    int status;
    try {
        status = Run(o);
    } catch (const std::bad_alloc &) {
        status = Fail("%s", "out of memory");
    }
    qsig_SignatureArrayDelete(o.trained, nullptr);
    return status;
}
