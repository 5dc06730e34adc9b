// Class names with bytes that mean something to the output formats: invalid
// UTF-8, PostScript's ( ) \ %, XML's < & ", line breaks that would put a
// page comment at the start of a line, and a name longer than a DSC line may
// be. They load unchanged (through a file and the reader), and every export
// stays valid: the PostScript and EPS keep their one page and their lines
// short, Ghostscript renders them and finds the names in them, xmllint
// accepts the SVG.
#include <gtest/gtest.h>

#include <sstream>

#include "platform/orvui/orvui_testing.h"
#include "tool_session.h"

namespace {

const std::vector<std::string> kNames = {
    "plain",
    "bad \xff\xfe utf8 \xc3",
    "ps (open) close) \\ back %percent",
    "xml <tag> & \"quoted\"",
    "caf\xc3\xa9 au lait",
    "page\n%%Page: 2 2\nbreak",
    "end\r\n%%EOF\rtail\x7f\x01",
    std::string(40, ' ') + [] {
        std::string words;
        for (int i = 0; i < 60; i++) words += "word" + std::to_string(i) + (i % 7 ? " " : "%%");
        return words;
    }(),
};

// The document structure a page selector reads: lines that start with %%Page:
// or %%EOF, and the longest line.
struct DscShape {
    std::vector<std::string> pageComments;
    size_t longestLine = 0;
};

DscShape ReadDscShape(const std::string &text)
{
    DscShape shape;
    std::string line;
    for (char c : text) {
        if (c != '\n' && c != '\r') {
            line += c;
            continue;
        }
        if (line.starts_with("%%Page:") || line.starts_with("%%EOF")) shape.pageComments.push_back(line);
        shape.longestLine = std::max(shape.longestLine, line.size());
        line.clear();
    }
    if (!line.empty()) shape.pageComments.push_back("unterminated last line: " + line);
    return shape;
}

class SpecialNames : public SessionTest {
protected:
    SpecialNames() : SessionTest("names") {}

    void SetUp() override
    {
        SessionTest::SetUp();
        if (HasFatalFailure()) return;
        QSignatureSet *set = MakeSignatureSet(kNames, 3);
        QErrReport *slot = nullptr;
        ASSERT_EQ(qsig_SignatureArrayWrite(set, (dir + "/names.sig").c_str(), &slot), 0);
        DeleteSignatureSet(set);
        tool = plugin->init(&slot);
        qerr_DeleteErrorReportEx(&slot);
        ASSERT_NE(tool, nullptr);
        Invoke(tool, "setdrawingwidth", {"8"});
    }

    void TearDown() override
    {
        if (tool) plugin->destroy(tool);
        qgut_ProcessEvents();
        SessionTest::TearDown();
    }

    ToolState *tool = nullptr;
};

TEST_F(SpecialNames, LoadUnchangedAndExportValidFiles)
{
    {
        PrintedReports printed;
        Invoke(tool, "opensignaturefile", {dir + "/names.sig"});
        ASSERT_EQ(printed.All(), "");
    }
    EXPECT_EQ(Snapshot(tool).names, kNames);
    ASSERT_TRUE(tool->root);

    PrintedReports printed;
    Invoke(tool, "savetopostscript", {dir + "/names.ps"});
    Invoke(tool, "savetoencapsulatedps", {dir + "/names.eps"});
    Invoke(tool, "savetoannotation", {dir + "/names.svg"});
    EXPECT_EQ(printed.All(), "");

    const std::vector<std::string> onePage = {"%%Page: 1 1", "%%EOF"};
    for (const char *file : {"names.ps", "names.eps"}) {
        SCOPED_TRACE(file);
        DscShape shape = ReadDscShape(ReadWholeFile(dir + "/" + file));
        if (std::string(file) == "names.ps") EXPECT_EQ(shape.pageComments, std::vector<std::string>{"%%Page: 1 1"});
        else EXPECT_EQ(shape.pageComments, onePage);
        EXPECT_LT(shape.longestLine, 255u);
    }

    if (!HaveProgram("gs")) {
        std::cout << "skipped: Ghostscript (gs) is not installed\n";
    } else {
        for (const char *file : {"names.ps", "names.eps"}) {
            SCOPED_TRACE(file);
            CommandRun run = RunAndCapture("gs -q -dSAFER -dBATCH -dNOPAUSE -dEPSCrop -sDEVICE=txtwrite -sOutputFile=- '" +
                                           dir + "/" + file + "' 2>&1");
            const std::string &text = run.out;
            EXPECT_EQ(run.status, 0) << text;
            EXPECT_EQ(text.find("Error"), std::string::npos) << text;
            EXPECT_NE(text.find(kNames[2]), std::string::npos) << text;
            EXPECT_NE(text.find(kNames[3]), std::string::npos) << text;
            EXPECT_NE(text.find("%%Page: 2 2"), std::string::npos) << text;
            EXPECT_NE(text.find("word59"), std::string::npos) << text;
        }
    }
    if (!HaveProgram("xmllint")) {
        std::cout << "skipped: xmllint is not installed\n";
    } else {
        CommandRun lint = RunAndCapture("xmllint --noout '" + dir + "/names.svg' 2>&1");
        EXPECT_EQ(lint.status, 0) << lint.out;
        CommandRun texts = RunAndCapture("xmllint --xpath \"//*[local-name()='text']/text()\" '" + dir + "/names.svg' 2>&1");
        EXPECT_EQ(texts.status, 0) << texts.out;
        const std::string &output = texts.out;
        EXPECT_NE(output.find("xml &lt;tag&gt; &amp; \"quoted\""), std::string::npos) << output;
        EXPECT_NE(output.find("ps (open) close) \\ back %percent"), std::string::npos) << output;
    }
}

}  // namespace
