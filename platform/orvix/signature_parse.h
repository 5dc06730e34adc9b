// What the signature readers share: a plain parsed form of a set, built into
// host records only once a whole file has been read (so a failure never
// leaves half a set), and the text helpers of the text formats.
//
// Readers return false and put what was wrong in *error, phrased for a user
// ("line 7: expected 4 means, found 3"); the caller adds the file name.
#ifndef ORVIX_SIGNATURE_PARSE_H
#define ORVIX_SIGNATURE_PARSE_H

#include "orvix.h"

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

enum class InverseSource {
    Compute, /* from the covariance, when it is positive definite, once asked for */
    Given,   /* inverseCovariance holds it */
    None     /* the signature has no inverse */
};

/* A bands x bands matrix made for a record: the reader fills it and the
 * record takes it over, so a covariance is never held twice. */
struct MatrixDeleter {
    void operator()(QBaseData *matrix) const { qgda_BaseDataDelete(matrix, nullptr); }
};
using OwnedMatrix = std::unique_ptr<QBaseData, MatrixDeleter>;
/* Its values are left unset (and untouched pages take no memory) for the
 * reader to write every one; throws std::bad_alloc when memory runs out. */
OwnedMatrix NewBandMatrix(int bands);
/* Copies the lower triangle of a filled matrix over its upper triangle. */
void MirrorLowerTriangle(QBaseData *matrix);

struct ParsedSignature {
    std::string name;                      /* any bytes but NUL */
    int32_t pointCount = 0;
    bool hasColour = false;
    double colour[3] = {0.0, 0.0, 0.0};    /* red, green, blue, 0..1 */
    std::vector<double> means;             /* bandCount values */
    OwnedMatrix covariance;                /* bandCount^2 row-major, or none */
    InverseSource inverse = InverseSource::None;
    OwnedMatrix inverseCovariance;         /* when Given */
};

struct ParsedSet {
    int32_t attribute = 1;              /* format version of the file */
    int32_t bandCount = 0;
    std::vector<std::string> bandNames; /* empty, or bandCount names */
    bool hasTitle = false;
    std::string title;
    std::vector<ParsedSignature> signatures;
};

/* The host records for parsed, which hands them its matrices; NULL and a
 * report in *slot when memory runs out. */
QSignatureSet *BuildSignatureSet(ParsedSet &parsed, QErrReport **slot);

/* Why set cannot be written so that it reads back (non-finite values, duplicate
 * band names, sizes that differ), or empty when it can; every writer refuses
 * what the readers would refuse. */
std::string SignatureSetWriteProblem(const QSignatureSet *set);

/* A signature file format's writer: what it refuses, and the whole text. */
struct SignatureWriter {
    const char *origin;                                   /* the report's origin */
    std::string (*problem)(const QSignatureSet *set);     /* "" when set can be written */
    std::string (*format)(const QSignatureSet *set);
};
/* Refuses what writer refuses, else writes its text to fileName through a
 * replace-on-close file; 0 on success, -1 and a report otherwise. */
int WriteSignatureText(const SignatureWriter &writer, const QSignatureSet *set, const char *fileName, QErrReport **slot);

/* ---- Text helpers ---------------------------------------------------------- */

/* A regular file open for reading, or NULL and the reason in error. Anything
 * else (a directory, a FIFO that would block, a device without end) is
 * refused before it is read. */
using InputFile = std::unique_ptr<FILE, int (*)(FILE *)>;
InputFile OpenRegularFile(const char *fileName, std::string &error);

/* Reads a regular file of at most maxBytes whole into content. */
bool ReadWholeFile(const char *fileName, int64_t maxBytes, std::string &content, std::string &error);

struct TextLine {
    int number;            /* 1-based */
    std::string_view text; /* without its line end (LF or CRLF) */
};
/* Splits content into lines; refuses NUL bytes and carriage returns that do
 * not end a line, which no text signature file holds. */
bool SplitLines(std::string_view content, std::vector<TextLine> &lines, std::string &error);

/* The lines of a regular file read one at a time, for a format that can be
 * parsed in one pass, so that its text is never held whole. */
struct LineReader {
    InputFile file{nullptr, std::fclose};
    char *buffer = nullptr; /* getline's */
    size_t capacity = 0;
    int number = 0;         /* of the lines read so far */
    LineReader() = default;
    LineReader(const LineReader &) = delete;
    LineReader &operator=(const LineReader &) = delete;
    ~LineReader();
};
/* Opens a regular file of at most maxBytes; false and why in error otherwise. */
bool OpenLines(const char *fileName, int64_t maxBytes, LineReader &reader, std::string &error);
/* The next line into line (valid until the next call), or false at the end.
 * What SplitLines refuses, and a failed read, throw std::runtime_error with
 * the message, for the line that holds it. */
bool NextLine(LineReader &reader, TextLine &line);
/* Back to the first line, for a second pass. */
void RewindLines(LineReader &reader);

/* Blank-separated tokens (blanks: space, tab, vertical tab, form feed). */
std::vector<std::string_view> SplitTokens(std::string_view text);
std::string_view TrimBlanks(std::string_view text);
bool IsBlank(char c);

/* A finite double in the shortest round-trip form or any decimal form;
 * false with the reason in *error ("'abc' is not a number"). */
bool ParseFinite(std::string_view token, double &value, std::string &error);
/* A whole number between low and high. */
bool ParseWhole(std::string_view token, int64_t low, int64_t high, int64_t &value, std::string &error);

/* Shortest text that reads back to the same bits. */
std::string FormatShortest(double value);
/* Text as it may be shown in a message: control bytes escaped, long texts cut. */
std::string Quoted(std::string_view text);

std::string LineError(int line, const std::string &what);

#endif
