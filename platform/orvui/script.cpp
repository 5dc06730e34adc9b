// script.cpp: reading a window script and finding its frames, parts and menus.
#include "internal.h"

#include <QFile>

#include <cstdarg>

namespace orvui {

namespace {

const char kOrigin[] = "qgui_ParseVa";

// The tagged words after the slot: 1 then a command table, ended by 0 (NULL).
const QguiCommand *CommandTable(va_list ap)
{
    const QguiCommand *table = nullptr;
    for (int tag = va_arg(ap, int); tag != 0; tag = va_arg(ap, int)) {
        if (tag != 1) break;  // an unknown tag: its value's size is unknown, stop reading
        table = va_arg(ap, const QguiCommand *);
    }
    return table;
}

bool ReadText(const std::string &path, std::string *text, std::string *reason)
{
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly)) {
        *reason = file.errorString().toStdString();
        return false;
    }
    *text = file.readAll().toStdString();
    return true;
}

}  // namespace

}  // namespace orvui

using namespace orvui;

extern "C" {

QguiScript *qgui_ParseVa(QguiPart *parent, const char *fileName, void *display, QErrReport **slot, ...)
{
    (void)parent, (void)display;
    EnsureApplication();
    va_list ap;
    va_start(ap, slot);
    const QguiCommand *table = CommandTable(ap);
    va_end(ap);
    std::string name = fileName ? fileName : "";
    if (!table) {
        Report(slot, kOrigin, "%s:0:0: no command table given", name.c_str());
        return nullptr;
    }
    std::string path = FindDataFile(name);
    if (path.empty()) {
        Report(slot, kOrigin, "%s:0:0: cannot find script on the data path (%s)", name.c_str(),
               JoinedDataPath().c_str());
        return nullptr;
    }
    std::string text, error;
    if (!ReadText(path, &text, &error)) {
        Report(slot, kOrigin, "%s:0:0: cannot read script: %s", path.c_str(), error.c_str());
        return nullptr;
    }
    QguiScript *script = ParseScript(path, text, table, &error);
    if (!script) {
        Report(slot, kOrigin, "%s", error.c_str());
        return nullptr;
    }
    for (auto &frame : script->frames) {
        SetFrameLive(frame.get(), true);
        BuildFrameWidgets(frame.get());
    }
    return script;
}

// Removes frames still displayed (their parts are destroyed through their
// classes), then frees every record of the script.
void qgui_ParseResultFree(QguiScript *script, QErrReport **slot)
{
    if (!script) return;
    for (auto &frame : script->frames) {
        if (frame->displayed) qgui_FrameRemove(&frame->frame, slot);
        DestroyFrameWidgets(frame.get());
        SetFrameLive(frame.get(), false);
    }
    delete script;
}

QguiFrame *qgui_PartFind(QguiScript *script, const char *name)
{
    if (!script || !name) return nullptr;
    for (auto &frame : script->frames)
        if (frame->name == name) return &frame->frame;
    return nullptr;
}

QguiPart *qgui_FrameFindPart(QguiFrame *frame, const char *name)
{
    if (!frame || !name) return nullptr;
    for (auto &part : static_cast<FrameRec *>(frame->toolkit)->parts)
        if (part->name == name) return &part->part;
    return nullptr;
}

// Stand-alone menus first, then the menus of the frames' menu bars.
QguiMenu *qgui_FindMenu(QguiScript *script, const char *name)
{
    if (!script || !name) return nullptr;
    for (QguiMenu *m : script->standalone)
        if (m->name == name) return m;
    for (auto &m : script->menus)
        if (m->frame && m->name == name && m.get() != m->frame->menuBar) return m.get();
    return nullptr;
}

}  // extern "C"
