// What the tool tests share: the toolkit started offscreen, signature sets
// made in memory or read from the shared samples, printed error reports
// caught, and commands run as the window's menus run them.
#ifndef SIGARBOR_TESTS_TOOL_FIXTURE_H
#define SIGARBOR_TESTS_TOOL_FIXTURE_H

#include <cstdlib>
#include <string>
#include <vector>

#include "orvui.h"
#include "platform/orvui/orvui_testing.h"
#include "tests/support/paths.h"
#include "tests/support/toolkit.h"
#include "tool/tool.h"

inline const char *GrassSample()
{
    static std::string path = SharedPath("samples/grass/grass82_sig_4bands_6classes.sig");
    return path.c_str();
}

inline QSignatureSet *ReadSet(const char *path)
{
    QErrReport *slot = nullptr;
    void *scratch = nullptr;
    QSignatureSet *set = qsig_SignatureArrayRead(path, "Signature_Array", &scratch, qint_GetInit(), &slot);
    qerr_DeleteErrorReportEx(&slot);
    return set;
}

// Signatures named by names with the given means (one row per signature);
// each gets a diagonal covariance and its inverse unless withInverse is false.
inline QSignatureSet *MakeSet(const std::vector<std::string> &names, const std::vector<std::vector<double>> &means,
                              bool withInverse = true)
{
    QErrReport *slot = nullptr;
    int count = (int)names.size(), bands = means.empty() ? 1 : (int)means[0].size();
    QSignatureSet *set = qsig_SignatureArrayCreate(1, count, bands, &slot);
    for (int i = 0; i < count; ++i) {
        QSignature *s = qsig_SignatureAt(set, i);
        qmsc_HeapFree(s->name);
        s->name = qstr_Duplicate(names[i].c_str());
        qgda_BaseDataDelete(s->covariance, &slot);
        s->covariance = qgda_BaseDataCreate(bands, bands, QGDA_DOUBLE, 1, 0, &slot);
        for (int k = 0; k < bands; ++k) {
            s->stats[k].mean = means[i][k];
            QGDA_AT(s->covariance, k, k) = 1.0 + 0.5 * i + 0.25 * k;
        }
        qgda_BaseDataDelete(s->inverseCovariance, &slot);
        s->inverseCovariance = nullptr;
        if (withInverse) qsig_SignatureComputeInverse(s);
    }
    qerr_DeleteErrorReportEx(&slot);
    return set;
}

inline void DeleteSet(QSignatureSet *set)
{
    QErrReport *slot = nullptr;
    qsig_SignatureArrayDelete(set, &slot);
    qerr_DeleteErrorReportEx(&slot);
}

// A native file's text whose classes hold a covariance and no inverse line,
// so that the reader leaves every inverse to be computed when asked for:
// 3 on the diagonal and 1 elsewhere (positive definite), or all ones
// (singular) for the class named flat.
inline std::string CovarianceFileText(int bands, const std::vector<std::string> &names, const std::string &flat = "")
{
    std::string text = "sigarbor-signatures 1\nbands " + std::to_string(bands) + "\nclasses " +
                       std::to_string(names.size()) + "\n";
    for (size_t k = 0; k < names.size(); ++k) {
        text += "class " + names[k] + "\npoints 50\nmeans";
        for (int b = 0; b < bands; ++b) text += " " + std::to_string((b * 7 + (int)k * 3) % 11);
        text += "\ncovariance\n";
        for (int i = 0; i < bands; ++i) {
            for (int j = 0; j < i; ++j) text += "1 ";
            text += names[k] == flat ? "1\n" : "3\n";
        }
        text += "end\n";
    }
    return text;
}

// Every report printed while it lives, as "origin: message" texts.
struct PrintedReports {
    std::vector<std::string> texts;
    static void Collect(const char *text, void *data)
    {
        static_cast<PrintedReports *>(data)->texts.push_back(text ? text : "");
    }
    PrintedReports() { qerr_SetPrintHook(Collect, this); }
    ~PrintedReports() { qerr_SetPrintHook(nullptr, nullptr); }
    std::string All() const
    {
        std::string all;
        for (const std::string &t : texts) all += t + "\n";
        return all;
    }
};

// Runs a command of the tool's frame as a menu item would; no text when arg is NULL.
inline int Invoke(ToolState *tool, const char *command, const char *arg)
{
    QErrReport *slot = nullptr;
    const char *argv[] = {arg, nullptr};
    int result = qgut_FrameInvokeCommand(tool->frame, command, arg ? 1 : 0, argv, &slot);
    qerr_DeleteErrorReportEx(&slot);
    return result;
}

inline int CountLeaves(const ClusterNode *node)
{
    int count = 0;
    for (; node; node = node->next) count += node->signature ? 1 : CountLeaves(node->firstChild);
    return count;
}

#endif
