// Reading signature files. The format is told from the content, never the
// name: each format in the table below recognises the first bytes of the
// file, and the first that does reads it. A read gives a whole set or none.
#include "signature_parse.h"
#include "signature_limits.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

bool ReadNativeSignatures(LineReader &source, ParsedSet &set, std::string &error);
bool ReadGrassSignatures(LineReader &source, ParsedSet &set, std::string &error);
bool ReadEnviLibrary(const std::string &headerName, std::string dataName, ParsedSet &set, std::string &error);
std::vector<std::string> EnviHeaderCandidates(const std::string &dataName);
bool IsEnviHeaderFile(const std::string &name);

namespace {

std::string_view FirstLine(std::string_view head)
{
    std::string_view line = head.substr(0, head.find('\n'));
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    return line;
}

bool StartsWithWord(std::string_view head, std::string_view word)
{
    return head.substr(0, word.size()) == word &&
           (head.size() == word.size() || IsBlank(head[word.size()]) || head[word.size()] == '\n' ||
            head[word.size()] == '\r');
}

/* The text formats are read a line at a time, so that their text (200 MB
 * for two classes of 10000 bands) is never held beside the matrices. */
bool ReadLineFormat(const char *fileName, bool (*parse)(LineReader &, ParsedSet &, std::string &), ParsedSet &set,
                    std::string &error)
{
    LineReader source;
    return OpenLines(fileName, kMaxSignatureFileBytes, source, error) && parse(source, set, error);
}

/* ---- The formats ------------------------------------------------------------ */

bool IsNative(const char *, std::string_view head) { return StartsWithWord(head, "sigarbor-signatures"); }
bool ReadNative(const char *fileName, ParsedSet &set, std::string &error)
{
    return ReadLineFormat(fileName, ReadNativeSignatures, set, error);
}

/* A first line that is one whole number: the version of a GRASS file. */
bool IsGrass(const char *, std::string_view head)
{
    std::string_view line = TrimBlanks(FirstLine(head));
    if (line.empty()) return false;
    for (char c : line)
        if (c < '0' || c > '9') return false;
    return true;
}
bool ReadGrass(const char *fileName, ParsedSet &set, std::string &error)
{
    return ReadLineFormat(fileName, ReadGrassSignatures, set, error);
}

bool IsEnviHeader(const char *, std::string_view head) { return StartsWithWord(head, "ENVI"); }
bool ReadEnviHeader(const char *fileName, ParsedSet &set, std::string &error)
{
    return ReadEnviLibrary(fileName, "", set, error);
}

/* Library data have no mark of their own: they are known by a header beside
 * them, or, to say that the header is missing, by the usual extension. */
bool IsEnviData(const char *fileName, std::string_view)
{
    for (const std::string &candidate : EnviHeaderCandidates(fileName))
        if (IsEnviHeaderFile(candidate)) return true;
    return false;
}
bool IsEnviDataName(const char *fileName, std::string_view)
{
    std::string_view name(fileName);
    return name.size() > 4 && (name.substr(name.size() - 4) == ".sli" || name.substr(name.size() - 4) == ".SLI");
}
bool ReadEnviData(const char *fileName, ParsedSet &set, std::string &error)
{
    auto candidates = EnviHeaderCandidates(fileName);
    for (const std::string &candidate : candidates)
        if (IsEnviHeaderFile(candidate)) return ReadEnviLibrary(candidate, fileName, set, error);
    error = "the ENVI header of this spectral library is missing (looked for '" + candidates[0] + "' and '" +
            candidates[1] + "')";
    return false;
}

struct SignatureFormat {
    const char *name;
    bool (*recognise)(const char *fileName, std::string_view head); /* head: the first bytes */
    bool (*read)(const char *fileName, ParsedSet &set, std::string &error);
};

constexpr SignatureFormat kSignatureFormats[] = {
    {"native", IsNative, ReadNative},
    {"ENVI header", IsEnviHeader, ReadEnviHeader},
    {"ENVI library data", IsEnviData, ReadEnviData},     /* binary: may begin with anything */
    {"GRASS", IsGrass, ReadGrass},
    {"ENVI data without header", IsEnviDataName, ReadEnviData}, /* to name the missing header */
};

bool ReadHead(const char *fileName, std::string &head, std::string &error)
{
    InputFile stream = OpenRegularFile(fileName, error);
    if (!stream) return false;
    head.resize(256);
    head.resize(std::fread(head.data(), 1, head.size(), stream.get()));
    if (head.empty()) error = "the file is empty";
    if (head.substr(0, 3) == "\xEF\xBB\xBF") head.erase(0, 3);
    return !head.empty();
}

bool ReadAnyFormat(const char *fileName, ParsedSet &set, std::string &error)
{
    std::string head;
    if (!ReadHead(fileName, head, error)) return false;
    for (const SignatureFormat &format : kSignatureFormats)
        if (format.recognise(fileName, head)) return format.read(fileName, set, error);
    error = "not a signature file that can be read here (a native 'sigarbor-signatures' file, a GRASS "
            "signature file of version 1, or an ENVI spectral library with its .hdr header)";
    return false;
}

} // namespace

extern "C" QSignatureSet *qsig_SignatureArrayRead(const char *fileName, const char *typeName, void ** /*scratch*/,
                                                  QInit * /*context*/, QErrReport **slot)
{
    if (!fileName) {
        qerr_Report(slot, "qsig_SignatureArrayRead", 1, "Cannot read signatures: no file name");
        return nullptr;
    }
    if (typeName && std::strcmp(typeName, "Signature_Array") != 0) {
        qerr_Report(slot, "qsig_SignatureArrayRead", 1, "Cannot read '%s' as '%s': only 'Signature_Array' is known",
                    fileName, typeName);
        return nullptr;
    }
    std::string error;
    try {
        ParsedSet set;
        if (ReadAnyFormat(fileName, set, error)) return BuildSignatureSet(set, slot);
    } catch (const std::bad_alloc &) {
        error = "out of memory";
    } catch (const std::exception &e) {
        error = e.what();
    }
    qerr_Report(slot, "qsig_SignatureArrayRead", 2, "Cannot read signatures from '%s': %s", fileName, error.c_str());
    return nullptr;
}
