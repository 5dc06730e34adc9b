// Shared by the orvix tests: sample paths, scratch files and a leak check.
#ifndef ORVIX_TEST_SUPPORT_H
#define ORVIX_TEST_SUPPORT_H

#include "orvix.h"
#include "tests/support/paths.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>


/* A fresh directory per test, removed at the end. */
class ScratchDir {
public:
    ScratchDir()
    {
        const testing::TestInfo *info = testing::UnitTest::GetInstance()->current_test_info();
        path_ = std::filesystem::temp_directory_path() /
                ("orvix_" + std::string(info->test_suite_name()) + "_" + info->name() + "_" + std::to_string(getpid()));
        std::filesystem::remove_all(path_);
        std::filesystem::create_directories(path_);
    }
    ~ScratchDir() { std::filesystem::remove_all(path_); }
    std::string File(const std::string &name, const std::string &content) const
    {
        std::string full = (path_ / name).string();
        std::ofstream(full, std::ios::binary) << content;
        return full;
    }
    std::string Path(const std::string &name) const { return (path_ / name).string(); }

private:
    std::filesystem::path path_;
};

/* Fails the test when the host heap holds other blocks or bytes at the end than at the start. */
class HeapBalance {
public:
    HeapBalance() : start_(qmsc_HeapLiveBlocks()), bytes_(qmsc_HeapLiveBytes()) {}
    ~HeapBalance()
    {
        EXPECT_EQ(qmsc_HeapLiveBlocks(), start_) << "host heap blocks left behind";
        EXPECT_EQ(qmsc_HeapLiveBytes(), bytes_) << "host heap bytes left behind";
    }

private:
    long start_, bytes_;
};

/* The chain in *slot as text, and the slot emptied. */
inline std::string TakeReport(QErrReport **slot)
{
    char *text = qerr_FormatErrorReport(*slot);
    std::string result = text ? text : "";
    qmsc_HeapFree(text);
    qerr_DeleteErrorReportEx(slot);
    return result;
}

inline QSignatureSet *ReadSignatures(const std::string &path, QErrReport **slot)
{
    return qsig_SignatureArrayRead(path.c_str(), "Signature_Array", nullptr, qint_GetInit(), slot);
}

#endif
