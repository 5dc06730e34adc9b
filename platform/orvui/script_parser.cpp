// script_parser.cpp: recursive-descent parser of the window script language
// (grammar in docs/script-language.md). It builds the script's records only;
// widgets are made afterwards, so a failed parse leaves nothing behind.
#include "internal.h"
#include "script_lexer.h"

#include <cstring>
#include <map>
#include <set>

namespace orvui {

namespace {

// One use of `value NAME`, kept with its position because the field may be declared further down
// in the same frame.
struct FieldRef {
    std::string name;
    int line, column;
};

// State of one parse with a single token of lookahead: token is read but not yet consumed, and
// Next overwrites it. Code that needs a token's text or position later must copy it first. The
// script is borrowed from ParseScript, and the lexer only refers to the text.
struct Parser {
    Lexer lexer;
    Token token;
    QguiScript *script;
    // Names of frames and stand-alone menus; what they contain is named in scopes of its own.
    std::set<std::string> scriptNames;
    std::vector<FieldRef> *fieldRefs = nullptr;  // NULL: `value` is not allowed here
    int menuDepth = 0;
};

// Deeper nesting is no menu a user could use, and would exhaust the stack.
constexpr int kMaxMenuDepth = 32;
// Larger windows fit no screen; their backing images would take gigabytes.
constexpr int kMaxSize = 8192;

bool GoodSize(int w, int h) { return w >= 1 && h >= 1 && w <= kMaxSize && h <= kMaxSize; }
const std::string kSizeMessage = "size must be from 1 to " + std::to_string(kMaxSize);

// Being noreturn lets value-returning functions such as BindCommand end in a failure without a
// return statement.
[[noreturn]] void Fail(const Token &t, const std::string &message) { throw ScriptError(t.line, t.column, message); }

std::string Describe(const Token &t) { return t.kind == TokenKind::End ? "end of file" : "'" + t.written + "'"; }

[[noreturn]] void Expected(Parser &p, const std::string &what)
{
    Fail(p.token, "expected " + what + ", found " + Describe(p.token));
}

void Next(Parser &p) { p.token = NextToken(p.lexer); }

// The kind is tested as well as the text, so the quoted string "menu" does not pass for the
// keyword.
bool AtKeyword(Parser &p, const char *keyword) { return p.token.kind == TokenKind::Name && p.token.text == keyword; }

// Consumes the keyword only on a match; otherwise the token stays for the caller to try something
// else.
bool Accept(Parser &p, const char *keyword)
{
    if (!AtKeyword(p, keyword)) return false;
    Next(p);
    return true;
}

void Expect(Parser &p, const char *keyword)
{
    if (!Accept(p, keyword)) Expected(p, std::string("'") + keyword + "'");
}

void ExpectBrace(Parser &p, TokenKind kind)
{
    if (p.token.kind != kind) Expected(p, kind == TokenKind::LeftBrace ? "'{'" : "'}'");
    Next(p);
}

// A name that is not a keyword.
Token ExpectName(Parser &p)
{
    if (p.token.kind != TokenKind::Name || IsKeyword(p.token.text)) Expected(p, "a name");
    Token t = p.token;
    Next(p);
    return t;
}

// A new name of the current scope.
std::string DeclareName(Parser &p, std::set<std::string> &scope)
{
    Token t = ExpectName(p);
    // insert reports whether the name was new, so the error falls on the second use of a name, not
    // the first.
    if (!scope.insert(t.text).second) Fail(t, "duplicate name '" + t.text + "'");
    return t.text;
}

std::string ExpectString(Parser &p)
{
    if (p.token.kind != TokenKind::String) Expected(p, "a string");
    std::string s = p.token.text;
    Next(p);
    return s;
}

// Counts the digits after the dot: in "0.25" the size is 4 and the dot is at 1, giving 4 - 1 - 1 =
// 2.
int Decimals(const std::string &number)
{
    size_t dot = number.find('.');
    return dot == std::string::npos ? 0 : (int)(number.size() - dot - 1);
}

// The decimals counter is only ever raised, so passing the same one for several numbers leaves the
// longest fraction among them.
double ExpectNumber(Parser &p, int *decimals = nullptr)
{
    if (p.token.kind != TokenKind::Number) Expected(p, "a number");
    double v = std::strtod(p.token.text.c_str(), nullptr);
    if (decimals && Decimals(p.token.text) > *decimals) *decimals = Decimals(p.token.text);
    Next(p);
    return v;
}

int ExpectInteger(Parser &p)
{
    if (p.token.kind != TokenKind::Number || p.token.text.find('.') != std::string::npos) Expected(p, "an integer");
    long v = std::strtol(p.token.text.c_str(), nullptr, 10);
    // These are the limits of int16_t, to which StoreGeometry casts positions and sizes. strtol
    // saturates on overflow, so a number too long for a long is refused here too.
    if (v < -32768 || v > 32767) Fail(p.token, "number " + p.token.text + " is out of range");
    Next(p);
    return (int)v;
}

// Looks the command up while parsing, so a misspelt name fails the whole script at its position
// instead of surfacing when the handler runs. The table ends at an entry with a null name, and the
// first match wins.
QguiCommandProc BindCommand(Parser &p, const Token &name)
{
    for (const QguiCommand *c = p.script->table; c && c->name; c++)
        if (std::strcmp(c->name, name.text.c_str()) == 0) return c->function;
    Fail(name, "unknown command '" + name.text + "'");
}

ArgSpec ParseArgument(Parser &p)
{
    if (p.token.kind == TokenKind::String) return {ArgKind::Literal, ExpectString(p)};
    if (AtKeyword(p, "openfile") || AtKeyword(p, "savefile") || AtKeyword(p, "ask")) {
        // The kind must be read off the keyword before Next replaces the token.
        ArgKind kind = p.token.text == "openfile"   ? ArgKind::OpenFile
                       : p.token.text == "savefile" ? ArgKind::SaveFile
                                                    : ArgKind::Ask;
        Next(p);
        return {kind, ExpectString(p)};
    }
    if (AtKeyword(p, "value")) {
        Next(p);
        Token field = ExpectName(p);
        // No list means a stand-alone menu, which has no frame whose fields could be named.
        if (!p.fieldRefs) Fail(field, "unknown field '" + field.text + "'");
        p.fieldRefs->push_back({field.text, field.line, field.column});
        return {ArgKind::Value, field.text};
    }
    Expected(p, "an argument");
}

// Must accept the same openings as ParseArgument. A form added only there would end the argument
// loop in ParseHandler, which would then ask for 'call' or '}'.
bool AtArgument(Parser &p)
{
    return p.token.kind == TokenKind::String || AtKeyword(p, "openfile") || AtKeyword(p, "savefile") ||
           AtKeyword(p, "ask") || AtKeyword(p, "value");
}

// Reads calls with no separators: in `{ call zoom "2" ask "Name" call redraw }` zoom takes two
// arguments and ends at the next call. Empty braces give a handler without calls, and end of file
// fails the 'call' test, so the loop cannot run on.
Handler ParseHandler(Parser &p)
{
    Handler h;
    ExpectBrace(p, TokenKind::LeftBrace);
    while (p.token.kind != TokenKind::RightBrace) {
        if (!AtKeyword(p, "call")) Expected(p, "'call' or '}'");
        Next(p);
        Token name = ExpectName(p);
        CallSpec call{name.text, BindCommand(p, name), {}};
        while (AtArgument(p)) call.args.push_back(ParseArgument(p));
        h.calls.push_back(std::move(call));
    }
    Next(p);
    return h;
}

QguiMenu *ParseMenu(Parser &p, std::set<std::string> &nameScope, std::set<std::string> &scope, FrameRec *frame,
                    bool labelRequired);

// Options may come in any order and may repeat; the last key wins. The first token that is no
// option ends the list and is left for the caller.
void ParseItemOptions(Parser &p, MenuEntry &e)
{
    for (;;) {
        if (AtKeyword(p, "checked")) {
            if (e.kind == EntryKind::Item) Fail(p.token, "'checked' is only for check and radio items");
            e.checked = true;
        } else if (AtKeyword(p, "disabled")) {
            e.enabled = false;
        } else if (AtKeyword(p, "key")) {
            Next(p);
            e.key = ExpectString(p);
            // ExpectString has already moved past the key's text; the shared Next below would
            // swallow one token too many.
            continue;
        } else {
            return;
        }
        Next(p);
    }
}

// Returns false with nothing consumed when no entry starts here, leaving the error to ParseMenu.
bool ParseEntry(Parser &p, QguiMenu *menu, std::set<std::string> &scope, FrameRec *frame)
{
    MenuEntry e;
    if (AtKeyword(p, "menu")) {
        e.kind = EntryKind::Submenu;
        // A submenu puts its own name and its entries' names into the same scope, so a name is
        // unique through all nesting levels, not just within one menu.
        e.submenu = ParseMenu(p, scope, scope, frame, true);
        e.name = e.submenu->name;
        e.label = e.submenu->label;
        menu->entries.push_back(std::move(e));
        return true;
    }
    if (Accept(p, "separator")) {
        e.kind = EntryKind::Separator;
        menu->entries.push_back(std::move(e));
        return true;
    }
    if (AtKeyword(p, "item"))
        e.kind = EntryKind::Item;
    else if (AtKeyword(p, "check"))
        e.kind = EntryKind::Check;
    else if (AtKeyword(p, "radio"))
        e.kind = EntryKind::Radio;
    else
        return false;
    Next(p);
    e.name = DeclareName(p, scope);
    e.label = ExpectString(p);
    ParseItemOptions(p, e);
    if (p.token.kind == TokenKind::LeftBrace) e.handler = ParseHandler(p);
    menu->entries.push_back(std::move(e));
    return true;
}

// The menu's own name goes into nameScope, its entries' names into scope.
QguiMenu *ParseMenu(Parser &p, std::set<std::string> &nameScope, std::set<std::string> &scope, FrameRec *frame,
                    bool labelRequired)
{
    // Tested before counting, so 32 levels pass and the 33rd fails. A throw leaves the counter
    // raised, which does no harm because it abandons the parser.
    if (p.menuDepth >= kMaxMenuDepth) Fail(p.token, "menus nested deeper than " + std::to_string(kMaxMenuDepth));
    Expect(p, "menu");
    p.menuDepth++;
    auto menu = std::make_unique<QguiMenu>();
    // Null for stand-alone menus; qgui_FindMenu relies on this to tell them from menus of a frame.
    menu->frame = frame;
    menu->name = DeclareName(p, nameScope);
    // Where the label is optional, a string before the brace is still taken as one.
    if (labelRequired || p.token.kind == TokenKind::String) menu->label = ExpectString(p);
    ExpectBrace(p, TokenKind::LeftBrace);
    while (p.token.kind != TokenKind::RightBrace)
        if (!ParseEntry(p, menu.get(), scope, frame)) Expected(p, "a menu entry");
    Next(p);
    p.menuDepth--;
    // The script owns every menu in this flat list, submenus ahead of the menu around them;
    // entries hold plain pointers. Those stay valid as the list grows, since only the owning
    // pointers move.
    p.script->menus.push_back(std::move(menu));
    return p.script->menus.back().get();
}

// ---- Parts ----------------------------------------------------------------

void ParseGeometry(Parser &p, PartRec &part)
{
    Expect(p, "at");
    part.x0 = ExpectInteger(p);
    part.y0 = ExpectInteger(p);
    Expect(p, "size");
    // Kept so that a bad size is reported at the width, though the check has to wait for both
    // numbers.
    Token at = p.token;
    part.width0 = ExpectInteger(p);
    part.height0 = ExpectInteger(p);
    if (!GoodSize(part.width0, part.height0)) Fail(at, kSizeMessage);
    part.anchors = AnchorLeft | AnchorTop;
    if (!Accept(p, "anchor")) return;
    static const std::map<std::string, int> edges = {
        {"left", AnchorLeft}, {"right", AnchorRight}, {"top", AnchorTop}, {"bottom", AnchorBottom}};
    // A written anchor replaces the default instead of adding to it: `anchor right` alone drops
    // left and top. At least one edge must follow the keyword.
    part.anchors = 0;
    do {
        if (p.token.kind != TokenKind::Name || !edges.count(p.token.text)) Expected(p, "an edge");
        part.anchors |= edges.at(p.token.text);
        Next(p);
    } while (p.token.kind == TokenKind::Name && edges.count(p.token.text));
}

// Reads options in any order and checks them after the loop, so a repeated option simply overrides
// the earlier one. With none given the field runs from 0 to 100 in steps of 1 and starts at 0.
void ParseNumberOptions(Parser &p, PartRec &part)
{
    part.minimum = 0, part.maximum = 100, part.step = 1;
    bool hasValue = false, hasDecimals = false;
    // Longest fraction written in range, step or value. `range 0 1 step 0.05` gives 2, used unless
    // the script states decimals itself.
    int decimals = 0;
    // Starting positions only; the defaults pass both checks below, so a message appears only
    // after the option itself has set its place.
    Token rangeAt = p.token, stepAt = p.token;
    for (;;) {
        if (AtKeyword(p, "range")) {
            Next(p);
            rangeAt = p.token;
            part.minimum = ExpectNumber(p, &decimals);
            part.maximum = ExpectNumber(p, &decimals);
        } else if (AtKeyword(p, "step")) {
            Next(p);
            stepAt = p.token;
            part.step = ExpectNumber(p, &decimals);
        } else if (AtKeyword(p, "value")) {
            Next(p);
            part.value = ExpectNumber(p, &decimals);
            hasValue = true;
        } else if (Accept(p, "decimals")) {
            part.decimals = ExpectInteger(p);
            hasDecimals = true;
        } else {
            break;
        }
    }
    // Equal bounds are allowed and leave the field a single value.
    if (part.minimum > part.maximum)
        Fail(rangeAt, "empty range " + QString::number(part.minimum).toStdString() + " " +
                          QString::number(part.maximum).toStdString());
    if (part.step <= 0) Fail(stepAt, "step must be positive");
    if (!hasValue) part.value = part.minimum;
    if (!hasDecimals) part.decimals = decimals;
}

// Adds the part to its frame before name and geometry are parsed, so a later failure frees it
// along with the frame.
PartRec *NewPart(FrameRec *frame, PartKind kind)
{
    auto part = std::make_unique<PartRec>();
    // Must come before toolkit is set, or it would wipe the back pointer. The cleared creationList
    // also matters: AppendPairs takes null to mean that no pairs are waiting.
    std::memset(&part->part, 0, sizeof part->part);
    // The way back from the public part to its record, used by HandPairs. It holds the record's
    // address, so the record must stay where it was allocated.
    part->part.toolkit = part.get();
    part->kind = kind;
    part->frame = frame;
    part->minimum = part->maximum = part->step = part->value = 0;
    part->decimals = 0;
    frame->parts.push_back(std::move(part));
    return frame->parts.back().get();
}

bool ParsePart(Parser &p, FrameRec *frame, std::set<std::string> &scope)
{
    PartKind kind;
    if (AtKeyword(p, "canvas"))
        kind = PartKind::Canvas;
    else if (AtKeyword(p, "label"))
        kind = PartKind::Label;
    else if (AtKeyword(p, "number"))
        kind = PartKind::Number;
    else if (AtKeyword(p, "button"))
        kind = PartKind::Button;
    else
        return false;
    Next(p);
    PartRec *part = NewPart(frame, kind);
    part->name = DeclareName(p, scope);
    if (kind == PartKind::Label || kind == PartKind::Button) part->label = ExpectString(p);
    ParseGeometry(p, *part);
    if (kind == PartKind::Number) ParseNumberOptions(p, *part);
    // Canvases and labels take no handler; a brace after one is left over and fails as a frame
    // statement.
    if ((kind == PartKind::Number || kind == PartKind::Button) && p.token.kind == TokenKind::LeftBrace)
        part->handler = ParseHandler(p);
    return true;
}

// ---- Frames ---------------------------------------------------------------

void Once(const Token &at, std::set<std::string> &seen, FrameRec *frame)
{
    // Guards the statements that may appear once per frame. Parts and menubar do not pass through
    // here, so a second menubar block adds its menus to the same bar.
    if (!seen.insert(at.text).second) Fail(at, "duplicate '" + at.text + "' in frame '" + frame->name + "'");
}

void ParseMenuBar(Parser &p, FrameRec *frame, std::set<std::string> &scope)
{
    ExpectBrace(p, TokenKind::LeftBrace);
    while (p.token.kind != TokenKind::RightBrace) {
        if (!AtKeyword(p, "menu")) Expected(p, "'menu' or '}'");
        QguiMenu *m = ParseMenu(p, scope, scope, frame, true);
        MenuEntry e;
        e.kind = EntryKind::Submenu;
        e.name = m->name;
        e.label = m->label;
        e.submenu = m;
        frame->menuBar->entries.push_back(std::move(e));
    }
    Next(p);
}

void ParseFrameStatement(Parser &p, FrameRec *frame, std::set<std::string> &scope, std::set<std::string> &seen)
{
    // Accept moves on, so the keyword is copied first for Once to name and locate.
    Token at = p.token;
    if (Accept(p, "title")) {
        Once(at, seen, frame);
        frame->title = ExpectString(p);
    } else if (Accept(p, "size")) {
        Once(at, seen, frame);
        Token sizeAt = p.token;
        frame->width = ExpectInteger(p);
        frame->height = ExpectInteger(p);
        if (!GoodSize(frame->width, frame->height)) Fail(sizeAt, kSizeMessage);
    } else if (Accept(p, "messageline")) {
        Once(at, seen, frame);
        frame->messageLine = true;
    } else if (Accept(p, "menubar")) {
        ParseMenuBar(p, frame, scope);
    } else if (Accept(p, "ondisplay")) {
        Once(at, seen, frame);
        frame->onDisplay = ParseHandler(p);
    } else if (Accept(p, "onclose")) {
        Once(at, seen, frame);
        frame->onClose = ParseHandler(p);
        // Tells an empty `onclose { }` from a frame that has no onclose at all.
        frame->hasOnClose = true;
    } else if (!ParsePart(p, frame, scope)) {
        Expected(p, "a frame statement");
    }
}

// `value NAME` must name a number field or a check item of the frame.
void CheckFieldRefs(FrameRec *frame, const std::vector<FieldRef> &refs)
{
    // Runs once the frame's closing brace is read, so a handler may refer to a field declared
    // after it.
    for (const FieldRef &r : refs) {
        bool found = false;
        for (auto &part : frame->parts)
            if (part->name == r.name && part->kind == PartKind::Number) found = true;
        MenuEntry *e = FindEntry(frame->menuBar, r.name);
        // Plain items and radio items do not count as fields, even when the name matches.
        if (e && e->kind == EntryKind::Check) found = true;
        if (!found) throw ScriptError(r.line, r.column, "unknown field '" + r.name + "'");
    }
}

void ParseFrame(Parser &p)
{
    Expect(p, "frame");
    auto frame = std::make_unique<FrameRec>();
    std::memset(&frame->frame, 0, sizeof frame->frame);
    // Set after the clearing above; qgui_FrameFindPart gets from the public frame to its record
    // through this pointer.
    frame->frame.toolkit = frame.get();
    frame->script = p.script;
    frame->name = DeclareName(p, p.scriptNames);
    frame->title = frame->name;
    frame->width = 640, frame->height = 480;
    // Every frame gets a bar, even without a menubar statement, so ParseMenuBar and CheckFieldRefs
    // use it without a null test.
    auto bar = std::make_unique<QguiMenu>();
    bar->frame = frame.get();
    frame->menuBar = bar.get();
    frame->frame.menu = bar.get();
    p.script->menus.push_back(std::move(bar));
    // Parts and menu entries share one scope, so a button and a menu item of the same frame cannot
    // have the same name.
    std::set<std::string> scope, seen;
    std::vector<FieldRef> refs;
    p.fieldRefs = &refs;
    ExpectBrace(p, TokenKind::LeftBrace);
    while (p.token.kind != TokenKind::RightBrace) ParseFrameStatement(p, frame.get(), scope, seen);
    Next(p);
    // refs is local to this function, so the parser must not keep pointing at it.
    p.fieldRefs = nullptr;
    CheckFieldRefs(frame.get(), refs);
    p.script->frames.push_back(std::move(frame));
}

void ParseTopLevel(Parser &p)
{
    while (p.token.kind != TokenKind::End) {
        if (AtKeyword(p, "frame")) {
            ParseFrame(p);
        } else if (AtKeyword(p, "menu")) {
            // A fresh scope for each stand-alone menu lets two of them both have an item `copy`.
            // Their own names go into scriptNames and must differ from the frames' names as well.
            std::set<std::string> scope;
            p.fieldRefs = nullptr;
            p.script->standalone.push_back(ParseMenu(p, p.scriptNames, scope, nullptr, false));
        } else {
            Expected(p, "'frame' or 'menu'");
        }
    }
}

}  // namespace

// Returns a script the caller owns, to be freed with qgui_ParseResultFree, or null with *error set
// to a line such as `main.win:3:7: expected a name, found '{'`. On success *error is left alone.
QguiScript *ParseScript(const std::string &path, const std::string &text, const QguiCommand *table, std::string *error)
{
    auto script = std::make_unique<QguiScript>();
    script->path = path;
    script->table = table;
    Parser p{Lexer{text}, Token{}, script.get(), {}, nullptr};
    try {
        // Loads the first token; the parsing functions expect one to be waiting.
        Next(p);
        ParseTopLevel(p);
    } catch (const ScriptError &e) {
        *error = path + ":" + std::to_string(e.line) + ":" + std::to_string(e.column) + ": " + e.what();
        // Leaving here destroys the half-built script with the frames and menus already handed to
        // it.
        return nullptr;
    }
    return script.release();
}

}  // namespace orvui
