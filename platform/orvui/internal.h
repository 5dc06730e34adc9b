// internal.h: the toolkit's private records, shared by the files of orvui.
//
// Ownership: a QguiScript owns its frames, parts, menus and the widgets built
// for them; a frame's window is created hidden at parse time and shown by
// qgui_FrameDisplay. Canvases and contexts are owned by whoever created them,
// except an on-screen canvas, which its part owns once the frame is removed.
#ifndef ORVUI_INTERNAL_H
#define ORVUI_INTERNAL_H

#include "orvui.h"

#include <QColor>
#include <QCursor>
#include <QFont>
#include <QImage>
#include <QMenu>
#include <QPointer>
#include <QScrollBar>
#include <QString>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class QWidget;
class QMainWindow;
class QLabel;
class QDoubleSpinBox;
class QAction;
class QMenu;
class QScrollBar;
class QPainter;

namespace orvui {

// ---- Script: handlers ----------------------------------------------------
enum class ArgKind { Literal, Value, OpenFile, SaveFile, Ask };
struct ArgSpec {
    ArgKind kind;
    std::string text;  // the literal, the field name or the dialog filter
};
struct CallSpec {
    std::string command;
    QguiCommandProc function;  // bound from the command table at parse time
    std::vector<ArgSpec> args;
};
struct Handler {
    std::vector<CallSpec> calls;  // empty: nothing to run
};

struct FrameRec;

// ---- Menus ---------------------------------------------------------------
enum class EntryKind { Item, Check, Radio, Separator, Submenu };
struct MenuEntry {
    EntryKind kind;
    std::string name;
    std::string label;
    std::string key;
    bool checked = false;
    bool enabled = true;
    Handler handler;
    QguiMenu *submenu = nullptr;           // owned by the script
    std::vector<QPointer<QAction>> built;  // every QAction made from this entry
};
}  // namespace orvui

// A named menu of a script: a stand-alone menu, a menu of a menu bar, or the
// menu bar itself (the frame's menu handle).
struct QguiMenu {
    std::string name;
    std::string label;
    std::vector<orvui::MenuEntry> entries;
    orvui::FrameRec *frame;  // frame whose fields `value` reads; NULL for a stand-alone menu
};

namespace orvui {

// ---- Parts ---------------------------------------------------------------
enum class PartKind { Canvas, Label, Number, Button };
enum Anchor { AnchorLeft = 1, AnchorRight = 2, AnchorTop = 4, AnchorBottom = 8 };

struct PartRec {
    QguiPart part;  // the public record; part.toolkit points back here
    PartKind kind;
    std::string name;
    std::string label;
    int x0, y0, width0, height0;  // geometry as written in the script
    int anchors;
    double minimum, maximum, step, value;  // number fields
    int decimals;
    Handler handler;
    FrameRec *frame;
    QWidget *widget = nullptr;     // the part's native window, child of the frame's content
    QguiCanvas *canvas = nullptr;  // the on-screen canvas, once created
    bool created = false;          // the class's create slot has run
};

// ---- Frames --------------------------------------------------------------
struct FrameRec {
    QguiFrame frame;  // the public record; frame.toolkit points back here
    QguiScript *script;
    std::string name;
    std::string title;
    int width, height;  // content area from the script
    bool messageLine = false;
    Handler onDisplay;
    Handler onClose;
    bool hasOnClose = false;
    std::vector<std::unique_ptr<PartRec>> parts;
    QguiMenu *menuBar = nullptr;  // owned by the script
    QMainWindow *window = nullptr;
    QWidget *content = nullptr;
    QLabel *message = nullptr;
    QWidget *findLine = nullptr;  // the search line's window, a child of window, hidden until asked for
    bool displayed = false;
    bool everDisplayed = false;
    int busy = 0;
    std::string messageText, titleText;  // for the testing API
};

}  // namespace orvui

struct QguiScript {
    std::string path;
    const QguiCommand *table;
    std::vector<std::unique_ptr<orvui::FrameRec>> frames;
    std::vector<std::unique_ptr<QguiMenu>> menus;  // every menu, menu bars included
    std::vector<QguiMenu *> standalone;            // top-level menus, in script order
};

// ---- Canvases and contexts ----------------------------------------------
namespace orvui {
class CanvasWidget;
// What decides the pixels of a line besides its points.
struct FigurePen {
    QRgb colour;
    int width, style, dashOffset;
    std::vector<qreal> dashes;
    bool operator==(const FigurePen &) const = default;
};
// Pixels of one image row known to hold one colour: [x0, x1), empty when
// x0 >= x1.
struct RowSpan {
    QRgb pixel;
    int x0, x1;
};
// What an image row is known to hold since the canvas's spans epoch began:
// the two last colours set straight into it, a span each.
struct RowSpans {
    uint64_t epoch;
    RowSpan span[2];
};
struct ScrollAxis {
    int minimum = 0, maximum = 0, page = 0, value = 0;  // maximum: the document's end, not Qt's
};
}  // namespace orvui

struct QguiCanvas {
    QImage image;                 // the pixels (off-screen) or the backing store (on-screen)
    orvui::CanvasWidget *widget;  // NULL for an off-screen canvas
    orvui::PartRec *part;         // NULL for an off-screen canvas
    QguiEventHandler handler;
    void *handlerData;
    orvui::ScrollAxis horizontal, vertical;
    std::vector<QCursor> cursors;         // pushed cursors, innermost last
    std::vector<QguiContext *> contexts;  // live contexts, detached when the canvas goes
    bool exposed;                         // first exposure delivered
    bool settingScroll;                   // the toolkit itself is changing a scroll bar
    QPointer<QScrollBar> hbar, vbar;      // on-screen only
    QPainter *painter = nullptr;          // open on image between drawing calls; owned, NULL when closed
    // The last figure drawn, while nothing else has been drawn since: the
    // same figure again in the same pen changes no pixel.
    std::vector<QguiPoint> lastFigure;
    orvui::FigurePen lastPen;
    // Per image row, spans of pixels set straight into the image in the
    // current epoch; a row of an older epoch is unknown. Whatever else
    // touches the pixels (Qt's painter, a new image) starts a new epoch.
    std::vector<orvui::RowSpans> rowSpans;
    uint64_t spansEpoch = 1;
    // The image's pixels while the painter is open (it keeps them unshared
    // and in place); null until asked and once the painter ends.
    uchar *openBits = nullptr;
    qsizetype openStride = 0;
    int openWidth = 0, openHeight = 0;
};

struct QguiContext {
    QguiCanvas *canvas;  // NULL once the canvas is deleted
    QColor foreground;
    double foregroundAsSet[3];  // the components foreground was made from
    int lineWidth;
    int lineStyle;
    std::vector<qreal> dashes;  // pixels
    int dashOffset;
    QFont font;
    int justification;
    int drawMode;
    QRgb foregroundRgb = 0xff000000u;  // foreground.rgb(), asked of Qt once per colour
    // The colour set before foreground: a drawing alternates between a few
    // (marks, lines, outlines), and making a QColor each time costs a call.
    struct {
        QColor colour = QColor(Qt::black);
        double asSet[3] = {0, 0, 0};
        QRgb rgb = 0xff000000u;
    } earlier;
};

struct QguiIcon {
    QImage image;
};

struct QguiPopupMenu {
    QguiMenu *menu;
    QPointer<QMenu> qmenu;  // a child of window: gone with it when the frame goes first
    QPointer<QWidget> window;
    void *context;
    QguiMenuPostCallback postCallback;
    void *postData;
};

namespace orvui {

// application.cpp
void EnsureApplication();
// datapath.cpp: the search directories; the path of name, or "" when absent.
const std::vector<std::string> &DataDirectories();
std::string JoinedDataPath();
std::string FindDataFile(const std::string &name);
// errors
void Report(QErrReport **slot, const char *origin, const char *format, ...) ORVIX_PRINTF(3, 4);
// parser.cpp
QguiScript *ParseScript(const std::string &path, const std::string &text, const QguiCommand *table, std::string *error);
// frames.cpp
void BuildFrameWidgets(FrameRec *frame);
void DestroyFrameWidgets(FrameRec *frame);
void LayoutParts(FrameRec *frame, bool callMove);
std::vector<FrameRec *> &DisplayedFrames();
// Frames of scripts not yet freed: a command may free the script that runs it.
bool FrameIsLive(const FrameRec *frame);
void SetFrameLive(const FrameRec *frame, bool live);
// parts.cpp
void RegisterPart(const QguiPart *part);
void UnregisterPart(const QguiPart *part);
void CreatePart(PartRec *part, QErrReport **slot);
void DestroyPart(PartRec *part);
void MovePart(PartRec *part, int x, int y, int width, int height);
void CreatePartWidget(PartRec *part);
void ForgetPartWidget(PartRec *part);
// menus.cpp
void BuildMenu(QMenu *qmenu, QguiMenu *menu, void *const *context, FrameRec *frame);
MenuEntry *FindEntry(QguiMenu *menu, const std::string &name);
// actions.cpp: runs a handler as a user's choice; context is read when the calls run.
void RunHandler(const Handler &handler, void *context, FrameRec *frame, QWidget *dialogParent, const QString &caption);
QString FieldValueText(FrameRec *frame, const std::string &name);
// canvas.cpp
QguiCanvas *NewCanvas(QImage image);
void DeleteCanvas(QguiCanvas *canvas);
void CanvasChanged(QguiCanvas *canvas, const QRect &area);
// The painter every drawing call of the canvas uses, opened on its image at
// the first call and kept open: opening one per figure cost as much as
// drawing it. Anything that reads, copies or replaces the image closes it
// first with EndPainting; the next drawing call opens it again.
QPainter &CanvasPainter(QguiCanvas *canvas);
// The same painter opened for pixels set straight into the image, which
// keep what the image's rows are known to hold.
void OpenForDirectPixels(QguiCanvas *canvas);
void EndPainting(QguiCanvas *canvas);
void DeliverEvent(QguiCanvas *canvas, int kind, int a, int b, int c);
// The hidden search line of a frame window (find_line.cpp).
QWidget *NewFindLine(QWidget *window);
QguiCanvas *CreateOnScreenCanvas(PartRec *part);
// cursor.cpp
bool LoadCursor(const char *image, const char *mask, QCursor *cursor, std::string *error);
QCursor BusyCursor();
// context.cpp
bool ResolveFont(const char *name, QFont *font);

}  // namespace orvui

#endif
