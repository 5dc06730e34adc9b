/*
 * orvui_support.cpp: shared fixtures of the toolkit tests.
 */
#include "orvui_support.h"

#include <QDir>
#include <QTemporaryDir>

#include <cstdlib>
#include <fstream>

namespace orvui_test {

namespace {

// Turns script text into parsed windows for the tests and keeps a record of what the toolkit calls
// on the way. The text goes to a temporary file and is parsed against the command table; a command
// that runs adds an entry to one list, and the part class adds its operations to the other. Both
// lists are shared by the whole process and nothing here empties them, so a test that counts
// entries has to clear them or allow for earlier ones.
int Record(const char *name, void *context, int argc, char **argv) {
    // Reads one entry past the last argument, so argv needs room for argc + 1 pointers; a null
    // argv counts as not terminated.
    RecordedCall call{name, context, {}, argv != nullptr && argv[argc] == nullptr};
    for (int i = 0; i < argc; i++) call.args.push_back(argv[i]);
    Calls().push_back(call);
    return 0;
}

// The name serves twice: RECORDER(alpha) defines Cmd_alpha, which records the text "alpha".
#define RECORDER(n) \
    int Cmd_##n(void *, void *context, int argc, char **argv) { return Record(#n, context, argc, argv); }
RECORDER(alpha)
RECORDER(beta)
RECORDER(gamma)
RECORDER(opensignaturefile)
RECORDER(savetoannotation)
RECORDER(savetopostscript)
RECORDER(savetoencapsulatedps)
RECORDER(closedendogramtool)
RECORDER(setdistance)
RECORDER(setagglomeration)
RECORDER(setorigin)
RECORDER(setdrawingwidth)
RECORDER(cutatheight)
RECORDER(cutintoclusters)
RECORDER(cutnone)
RECORDER(setclasscolours)
RECORDER(savememberships)
RECORDER(setpaper)
RECORDER(savemergedsignatures)
RECORDER(findleaf)
RECORDER(fitdrawingwidth)

/* The context of a frame using quit is the frame itself. */
int Cmd_quit(void *, void *context, int argc, char **argv) {
    // Recorded first, while the frame in context still exists.
    Record("quit", context, argc, argv);
    QErrReport *slot = nullptr;
    qgui_FrameRemove(static_cast<QguiFrame *>(context), &slot);
    qerr_DeleteErrorReportEx(&slot);
    return 0;
}

std::string Pairs(const QKeywordPair *list) {
    std::string s;
    // A pair with a null keyword ends the list, and a null list gives an empty text. A pair step
    // with value 2 gives " step=2".
    for (; list && list->keyword; list++) /* "name" holds a pointer: left out */
        if (std::string(list->keyword) != "name") s += std::string(" ") + list->keyword + "=" + std::to_string(list->value);
    return s;
}

/* The part's name is kept in its instance slot as a heap text. */
void Create(QguiPart *part, QErrReport **slot) {
    // Takes the first pair's value as the name without looking at its keyword, so the name has to
    // come first in the list.
    const char *name = reinterpret_cast<const char *>(part->creationList ? part->creationList[0].value : 0);
    part->instance = qstr_Duplicate(name ? name : "?");
    PartLog().push_back("create " + std::string((char *)part->instance) + Pairs(part->creationList));
    // The list is freed here, after Pairs has read it, and the pointer is cleared so that the part
    // keeps no link to freed memory.
    qmsc_HeapFree(part->creationList);
    part->creationList = nullptr;
    QguiCanvas *canvas = qgui_CanvasCreateComplexFrameDisplayed(part, 0, 0, 0, 0, slot);
    (void)canvas;
}

void SetParameters(QguiPart *part, QKeywordPair *list, QErrReport **) {
    PartLog().push_back("set " + std::string((char *)part->instance) + Pairs(list));
}

void Move(QguiPart *part, int x, int y, int w, int h, QErrReport **) {
    PartLog().push_back("move " + std::string((char *)part->instance) + " " + std::to_string(x) + " " +
                        std::to_string(y) + " " + std::to_string(w) + " " + std::to_string(h));
    // The log gets every call, but the window moves only when the rectangle differs. The
    // comparison needs the old values, so the fields are updated afterwards.
    if (x != part->x || y != part->y || w != part->width || h != part->height) MoveWindow(part->nativeWindow, x, y, w, h, 1);
    part->x = (int16_t)x, part->y = (int16_t)y, part->width = (int16_t)w, part->height = (int16_t)h;
}

void Destroy(QguiPart *part) {
    PartLog().push_back("destroy " + std::string((char *)part->instance));
    qmsc_HeapFree(part->instance);
    part->instance = nullptr;
}

}  // namespace

std::vector<RecordedCall> &Calls() {
    static std::vector<RecordedCall> calls;
    return calls;
}

std::vector<std::string> &PartLog() {
    static std::vector<std::string> log;
    return log;
}

// The table is passed without a length; the pair of null pointers ends it and has to stay last.
const QguiCommand kCommands[] = {
    {"alpha", Cmd_alpha},
    {"beta", Cmd_beta},
    {"gamma", Cmd_gamma},
    {"quit", Cmd_quit},
    {"opensignaturefile", Cmd_opensignaturefile},
    {"savetoannotation", Cmd_savetoannotation},
    {"savetopostscript", Cmd_savetopostscript},
    {"savetoencapsulatedps", Cmd_savetoencapsulatedps},
    {"closedendogramtool", Cmd_closedendogramtool},
    {"setdistance", Cmd_setdistance},
    {"setagglomeration", Cmd_setagglomeration},
    {"setorigin", Cmd_setorigin},
    {"setdrawingwidth", Cmd_setdrawingwidth},
    {"cutatheight", Cmd_cutatheight},
    {"cutintoclusters", Cmd_cutintoclusters},
    {"cutnone", Cmd_cutnone},
    {"setclasscolours", Cmd_setclasscolours},
    {"savememberships", Cmd_savememberships},
    {"setpaper", Cmd_setpaper},
    {"savemergedsignatures", Cmd_savemergedsignatures},
    {"findleaf", Cmd_findleaf},
    {"fitdrawingwidth", Cmd_fitdrawingwidth},
    {nullptr, nullptr},
};

const QguiPartClass kRecordingClass = {
    .kind = 7,
    .create = Create,
    .destroy = Destroy,
    .slot3 = nullptr, .slot4 = nullptr, .slot5 = nullptr,
    .setParameters = SetParameters,
    .slot7 = nullptr, .slot8 = nullptr, .slot9 = nullptr, .slot10 = nullptr, .slot11 = nullptr,
    .move = Move,
    .slot13 = nullptr, .slot14 = nullptr,
};

std::string WriteScript(const std::string &name, const std::string &text) {
    // One directory serves the whole run, so writing a name again replaces the earlier file.
    static QTemporaryDir dir;
    std::string path = dir.path().toStdString() + "/" + name;
    // The temporary stream is closed at the end of this statement, so the text is on disk before
    // the path is returned.
    std::ofstream(path) << text;
    return path;
}

std::string TakeError(QErrReport **slot) {
    // The text is copied before the report that holds it is deleted; no report gives an empty
    // text.
    std::string message = *slot && (*slot)->message ? (*slot)->message : "";
    qerr_DeleteErrorReportEx(slot);
    return message;
}

QguiScript *Parse(const std::string &name, const std::string &text, std::string *error) {
    StartToolkit();
    std::string path = WriteScript(name, text);
    QErrReport *slot = nullptr;
    QguiScript *script = qgui_ParseVa(nullptr, path.c_str(), qgui_GetTheRoot()->display, &slot, 1, kCommands, nullptr);
    std::string message = TakeError(&slot);
    // Only a message that starts with the path is changed: "/tmp/x/e.qsl:1:7: ..." becomes
    // "e.qsl:1:7: ...".
    if (message.rfind(path + ":", 0) == 0) message = name + message.substr(path.size()); /* stable across runs */
    if (error) *error = message;
    return script;
}

}  // namespace orvui_test
