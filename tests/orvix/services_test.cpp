// The small services: error-report chains, selections, files, text,
// symbols and lists.
#include "orvix_test_support.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>

TEST(ErrorReports, ChainPrintsNewestFirstToTheHook)
{
    HeapBalance balance;
    QErrReport *slot = nullptr;
    qerr_Report(&slot, "qfio_Open", 2, "Cannot open '%s' for writing: %s", "out.ps", "Permission denied");
    // The new report takes over the chain in slot as its cause. From here on outer owns both, and
    // slot must not be deleted on its own.
    QErrReport *outer = qerr_CreateErrorReport("qgui_NodeTreeSave", 1, 2, slot, "Error from qant_LayerNew", 0);
    EXPECT_EQ(outer->cause, slot);
    EXPECT_EQ(outer->category, 2);
    std::string seen;
    // The hook adds to the text instead of replacing it, so the test holds whether the chain
    // arrives in one call or in one call for each report.
    qerr_SetPrintHook([](const char *text, void *data) { *static_cast<std::string *>(data) += text; }, &seen);
    qerr_PrintErrorReport(outer, 0, 0);
    // The hook holds a pointer to a local string, so it must be removed before the test ends.
    qerr_SetPrintHook(nullptr, nullptr);
    EXPECT_EQ(seen, "qgui_NodeTreeSave: Error from qant_LayerNew\n"
                    "qfio_Open: Cannot open 'out.ps' for writing: Permission denied\n");
    /* A second report in a full slot keeps the first as its cause. */
    qerr_Report(&outer, "setDistance", 726, "%s", "third");
    // The chain is now three deep: setDistance, then qgui_NodeTreeSave, then qfio_Open. Deleting
    // outer must free all three, which the heap balance checks.
    EXPECT_STREQ(outer->cause->origin, "qgui_NodeTreeSave");
    qerr_DeleteErrorReportEx(&outer);
    EXPECT_EQ(outer, nullptr);
    qerr_DeleteErrorReportEx(&outer); /* an empty slot is fine */
}

// A block that was only grown is no new block: the byte count must see it.
TEST(Heap, CountsLiveBlocksAndTheirBytes)
{
    // Counts are compared with these start values, not with zero, because other code in the
    // process may hold blocks.
    const long blocks = qmsc_HeapLiveBlocks(), bytes = qmsc_HeapLiveBytes();
    void *block = qmsc_HeapMalloc(16);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(qmsc_HeapLiveBlocks(), blocks + 1);
    // The count may exceed the 16 bytes asked for, so only a lower bound is checked; after the
    // free the totals must match exactly.
    EXPECT_GE(qmsc_HeapLiveBytes(), bytes + 16);
    const long small = qmsc_HeapLiveBytes();
    block = qmsc_HeapRealloc(block, 100000);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(qmsc_HeapLiveBlocks(), blocks + 1);
    EXPECT_GE(qmsc_HeapLiveBytes(), small + 100000 - 16);
    qmsc_HeapFree(block);
    EXPECT_EQ(qmsc_HeapLiveBlocks(), blocks);
    EXPECT_EQ(qmsc_HeapLiveBytes(), bytes);
}

TEST(Selections, GrowOnSetAndReadUnsetPastTheEnd)
{
    HeapBalance balance;
    // Room is asked for 3 entries, yet the steps go up to 1000, so setting has to enlarge the
    // selection. 31 and 32 lie on either side of a multiple of 32. Clearing 5000 and setting -1
    // must do no harm.
    QSelection *set = qsel_SelectionCreate(3);
    const struct {
        int index;
        bool set;
    } steps[] = {{0, true}, {2, true}, {31, true}, {32, true}, {1000, true}, {2, false}, {5000, false}, {-1, true}};
    for (const auto &s : steps) {
        if (s.set) qsel_SelectionSet(set, s.index);
        else qsel_SelectionClear(set, s.index);
    }
    EXPECT_GE(set->count, 1001);
    for (int i : {0, 31, 32, 1000}) EXPECT_EQ(qsel_SelectionIsSet(set, i), 1) << i;
    // Index 2 was set and then cleared, and 1001 is the first past the highest one set. Negative
    // and huge indexes must read as unset without touching memory outside the selection.
    for (int i : {-1, 1, 2, 33, 999, 1001, 100000, INT32_MAX}) EXPECT_EQ(qsel_SelectionIsSet(set, i), 0) << i;
    QSelection *copy = nullptr;
    // With a null target the copy is created; the later calls reuse the same object.
    qsel_SelectionCopy(set, &copy);
    ASSERT_NE(copy, nullptr);
    for (int i = 0; i < 1100; i++) EXPECT_EQ(qsel_SelectionIsSet(copy, i), qsel_SelectionIsSet(set, i)) << i;
    QSelection *small = qsel_SelectionCreate(1);
    qsel_SelectionSet(small, 0);
    qsel_SelectionCopy(small, &copy); /* copying a shorter set clears the rest */
    EXPECT_EQ(qsel_SelectionIsSet(copy, 0), 1);
    EXPECT_EQ(qsel_SelectionIsSet(copy, 1000), 0);
    // A null source empties the copy.
    qsel_SelectionCopy(nullptr, &copy);
    EXPECT_EQ(qsel_SelectionIsSet(copy, 0), 0);
    qsel_SelectionDestroy(set);
    qsel_SelectionDestroy(small);
    qsel_SelectionDestroy(copy);
}

TEST(Files, WriteErrorsAreReportedAtCloseWithTheReason)
{
    HeapBalance balance;
    ScratchDir dir;
    const struct {
        std::string path;
        const char *expected; /* empty: the open succeeds and close reports */
    } cases[] = {
        {dir.Path("missing/out.ps"), "qfio_Open: Cannot open '%s' for writing: No such file or directory"},
        {dir.Path(""), "qfio_Open: Cannot open '%s' for writing: Is a directory"},
        {"/dev/full", "qfio_Close: Cannot write to '%s': No space left on device"},
    };
    // The expected text itself names the call that must fail. When the open fails, file is null
    // and the report is already in the slot; otherwise it appears at close.
    for (const auto &c : cases) {
        QErrReport *slot = nullptr;
        QFile *file = qfio_Open(c.path.c_str(), "w+", &slot);
        if (file) {
            EXPECT_STREQ(qfio_FileName(file), c.path.c_str());
            // About 200 KB, so the data cannot all wait in a usual stream buffer and some writes
            // fail well before the close. The close must still return -1 and give the reason.
            for (int i = 0; i < 10000; i++) qfio_Fprintf(file, "%d %s\n", i, "some PostScript");
            EXPECT_EQ(qfio_Close(file, &slot), -1);
        }
        char expected[512];
        std::snprintf(expected, sizeof expected, c.expected, c.path.c_str());
        EXPECT_EQ(TakeReport(&slot), std::string(expected) + "\n");
    }
    if (geteuid() != 0) { /* root writes anywhere: the refusal exists only for others */
        std::string locked = dir.Path("locked");
        std::filesystem::create_directory(locked);
        // Mode 0500 lets the owner list and enter the folder but not create a file in it.
        chmod(locked.c_str(), 0500);
        QErrReport *slot = nullptr;
        EXPECT_EQ(qfio_Open((locked + "/out.ps").c_str(), "w+", &slot), nullptr);
        EXPECT_EQ(TakeReport(&slot), "qfio_Open: Cannot open '" + locked + "/out.ps' for writing: Permission denied\n");
        chmod(locked.c_str(), 0700);
    }
    QErrReport *slot = nullptr;
    QFile *file = qfio_Open(dir.Path("ok.ps").c_str(), "w+", &slot);
    ASSERT_NE(file, nullptr);
    // The result counts the characters written: "%!PS 3%" is 7 and the newline makes 8, each
    // doubled percent sign counting once.
    EXPECT_EQ(qfio_Fprintf(file, "%%!PS %d%%\n", 3), 8);
    EXPECT_EQ(qfio_Close(file, &slot), 0);
    EXPECT_EQ(slot, nullptr);
    std::ifstream in(dir.Path("ok.ps"));
    std::string line;
    std::getline(in, line);
    EXPECT_EQ(line, "%!PS 3%");
}

TEST(Text, BoundedFormattingNamePartsAndComparison)
{
    HeapBalance balance;
    char buffer[16];
    // As with snprintf, the result is the full length, 5, while the buffer of 4 gets three
    // characters and the terminating zero.
    EXPECT_EQ(qfio_Sprintf(buffer, 4, "%s", "hello"), 5);
    EXPECT_STREQ(buffer, "hel");
    EXPECT_EQ(qfio_Sprintf(buffer, sizeof buffer, "%8.4lf", 1.5), 8);
    EXPECT_STREQ(buffer, "  1.5000");
    double value = 0;
    EXPECT_EQ(qfio_Sscanf("2.5", "%lf", &value), 1);
    EXPECT_EQ(value, 2.5);
    EXPECT_EQ(qfio_Sscanf(nullptr, "%lf", &value), -1);
    // The capacity includes the terminating zero, so 5 leaves "long" of "longname.sig". A path
    // that ends in a slash has an empty name.
    const struct {
        const char *path;
        int capacity;
        const char *name;
    } parts[] = {{"/data/field/a.sig", 255, "a.sig"}, {"plain.sig", 255, "plain.sig"},
                 {"/dir/longname.sig", 5, "long"}, {"/dir/", 255, ""}};
    for (const auto &p : parts) {
        // The buffer starts with other text, so the empty name passes only if the function really
        // writes an empty string.
        char name[256] = "garbage";
        qstr_GetNamePartSimple(p.path, name, p.capacity);
        EXPECT_STREQ(name, p.name) << p.path;
    }
    QErrReport *slot = nullptr;
    char *title = qstr_Sprintf(nullptr, "Dendrogram Tool (%s)", &slot, "a.sig");
    EXPECT_STREQ(title, "Dendrogram Tool (a.sig)");
    qmsc_HeapFree(title);
    EXPECT_EQ(qtxt_Text_strcmp("6x12", "6x12"), 0);
    EXPECT_NE(qtxt_Text_strcmp("6x12", "6x13"), 0);
    // Null is accepted on either side: it differs from any text given here and equals another
    // null.
    EXPECT_NE(qtxt_Text_strcmp(nullptr, "x"), 0);
    EXPECT_EQ(qtxt_Text_strcmp(nullptr, nullptr), 0);
}

TEST(SymbolsAndLists, InternedTextsAndListOperations)
{
    HeapBalance balance;
    // The two strings hold the same text at different addresses, so equal identifiers show that
    // the text is compared and not the pointer. 0 is kept for null.
    std::string a = "nextsiblingcallback", b = a;
    EXPECT_NE(qsym_GetIdentifier(a.c_str()), 0u);
    EXPECT_EQ(qsym_GetIdentifier(a.c_str()), qsym_GetIdentifier(b.c_str()));
    EXPECT_NE(qsym_GetIdentifier("firstchildcallback"), qsym_GetIdentifier(a.c_str()));
    EXPECT_EQ(qsym_GetIdentifier(nullptr), 0u);

    QErrReport *slot = nullptr;
    // The list starts with 2 zeroed elements, so the appended values begin at index 2: 100 appends
    // make 102 elements, and the value 99 stands at index 101.
    QDynList *list = qdlm_Create(sizeof(double), 2, &slot);
    ASSERT_NE(list, nullptr);
    for (int i = 0; i < 100; i++) *static_cast<double *>(qdlm_Append(list, &slot)) = i;
    EXPECT_EQ(list->count, 102);
    EXPECT_EQ(*static_cast<double *>(qdlm_GetAddr(list, 0, &slot)), 0.0); /* created zeroed */
    EXPECT_EQ(*static_cast<double *>(qdlm_GetAddr(list, 101, &slot)), 99.0);
    EXPECT_EQ(slot, nullptr);
    // Index 102 is the first one past the end. It gives null and a report, not a larger list.
    EXPECT_EQ(qdlm_GetAddr(list, 102, &slot), nullptr);
    EXPECT_NE(TakeReport(&slot).find("Index 102 is outside the list of 102 elements"), std::string::npos);
    qdlm_Delete(list);

    // The link comes first so that a pointer to an item is also a pointer to its link. The items
    // live on the stack, so nothing here may be freed through the list.
    struct Item {
        QLink link;
        int value;
    } items[3] = {{{nullptr, nullptr}, 0}, {{nullptr, nullptr}, 1}, {{nullptr, nullptr}, 2}};
    qllm_Add(&items[0], QLLM_AT_END, &items[1]);
    qllm_Add(&items[0], QLLM_AT_END, &items[2]);
    EXPECT_EQ(qllm_Count(&items[0]), 3);
    EXPECT_EQ(items[0].link.next, &items[1].link);
    EXPECT_EQ(items[2].link.previous, &items[1].link);
}

TEST(SignatureSets, CreateCopyAndDeleteBalanceTheHeap)
{
    HeapBalance balance;
    QErrReport *slot = nullptr;
    // One band over the limit must be refused with a null result and a report, leaving no
    // half-built set on the heap.
    EXPECT_EQ(qsig_SignatureArrayCreate(1, 2, 10001, &slot), nullptr);
    EXPECT_NE(TakeReport(&slot).find("at most 10000 bands"), std::string::npos);
    QSignatureSet *set = qsig_SignatureArrayCreate(1, 2, 3, &slot);
    ASSERT_NE(set, nullptr);
    // The set holds two signatures, so index 2 is just past the end and gives null.
    EXPECT_EQ(qsig_SignatureAt(set, 2), nullptr);
    QSignature *s = qsig_SignatureAt(set, 0);
    // Name and matrix are heap blocks handed to the signature. Deleting the set at the end must
    // release them too, or the heap balance fails.
    s->name = qstr_Duplicate("a");
    s->covariance = qgda_BaseDataCreate(3, 3, QGDA_DOUBLE, 1, 0, &slot);
    for (int i = 0; i < 3; i++) QGDA_AT(s->covariance, i, i) = 4.0;
    qsig_SignatureComputeInverse(s);
    ASSERT_NE(s->inverseCovariance, nullptr);
    // The covariance has 4 on its diagonal, so its inverse has 1 / 4 = 0.25 there.
    EXPECT_EQ(QGDA_AT(s->inverseCovariance, 1, 1), 0.25);
    qsig_SignatureCopy(s, qsig_SignatureAt(set, 1), &slot); /* over an empty signature */
    qsig_SignatureCopy(s, qsig_SignatureAt(set, 1), &slot); /* and over a full one */
    // The second copy met a signature that already had a name and matrices. Its old blocks must
    // have been released, which shows in the heap balance and not in these values.
    EXPECT_STREQ(qsig_SignatureAt(set, 1)->name, "a");
    EXPECT_EQ(QGDA_AT(qsig_SignatureAt(set, 1)->inverseCovariance, 2, 2), 0.25);
    EXPECT_EQ(slot, nullptr);
    qsig_SignatureArrayDelete(set, &slot);
}
