/*
 * parser_test.cpp: the window script language: scripts that parse and what
 * they make, and a table of faulty scripts with their exact reports.
 */
#include "orvui_support.h"

#include <fstream>
#include <iterator>

using namespace orvui_test;

namespace {

// Parses scripts and looks at the result from outside: parts, menus and item states are looked up
// by name, and failures are compared with the full text of their report. Sound scripts come from a
// text here, from the data path and from the documentation; faulty ones are short texts with one
// expected message each. A script that parses is freed at the end of its test, and the frames and
// parts found in it are not used after that. The scripts are parsed against a command table, since
// an unknown command is itself an error.
const char kGood[] = R"qsl(# comment
frame f {
    title "A \"quoted\" title"
    size 300 200
    messageline
    menubar {
        menu file "&File" {
            item open "Open" key "Ctrl+O" { call alpha openfile "Any (*)" }
            separator
            check grid "Grid" checked { call beta value grid }
            menu sub "More" { item deep "Deep" disabled { call gamma } }
        }
        menu mode "Mode" {
            radio r1 "One" checked { call alpha "1" }
            radio r2 "Two" { call alpha "2" "extra" }
        }
    }
    label l "Width" at 0 0 size 50 20
    number w at 50 0 size 60 20 range 2 1000 step 0.5 value 8 { call beta value w }
    button b "Go" at 110 0 size 40 20 { call gamma value w "lit" }
    canvas c at 0 24 size 300 176 anchor left right top bottom
    ondisplay { call alpha value w }
}
menu pop { item p1 "P" { call beta "x" } menu psub "Sub" { item p2 "Q" } }
)qsl";

TEST(Parser, GoodScriptMakesFramesPartsAndMenus) {
    std::string error;
    QguiScript *script = Parse("good.qsl", kGood, &error);
    ASSERT_NE(script, nullptr) << error;
    QguiFrame *frame = qgui_PartFind(script, "f");
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(qgui_PartFind(script, "c"), nullptr); /* parts are found in their frame */
    for (const char *name : {"l", "w", "b", "c"}) EXPECT_NE(qgui_FrameFindPart(frame, name), nullptr) << name;
    EXPECT_EQ(qgui_FrameFindPart(frame, "nothing"), nullptr);
    // The canvas keeps the numbers of the script: it starts at 24 and is 176 high, which ends at
    // 200, the height of the frame.
    QguiPart *c = qgui_FrameFindPart(frame, "c");
    EXPECT_EQ(c->x, 0);
    EXPECT_EQ(c->y, 24);
    EXPECT_EQ(c->width, 300);
    EXPECT_EQ(c->height, 176);
    EXPECT_NE(qgui_FindMenu(script, "pop"), nullptr);
    EXPECT_NE(qgui_FindMenu(script, "sub"), nullptr); /* menus of a menu bar too */
    EXPECT_EQ(qgui_FindMenu(script, "p1"), nullptr);  /* an item is no menu */
    // Neither state is ever -1, so a value that was not filled in would show up in the comparisons
    // below.
    int enabled = -1, checked = -1;
    // An item without a keyword is enabled and unchecked, as "open" is; "disabled" and "checked"
    // each change one of the two values.
    struct Row { const char *item; int enabled, checked; } rows[] = {
        {"open", 1, 0}, {"grid", 1, 1}, {"deep", 0, 0}, {"r1", 1, 1}, {"r2", 1, 0}};
    for (const Row &r : rows) {
        ASSERT_EQ(qgut_MenuItemState(frame, r.item, &enabled, &checked), 0) << r.item;
        EXPECT_EQ(enabled, r.enabled) << r.item;
        EXPECT_EQ(checked, r.checked) << r.item;
    }
    // An unknown item is told by the return value, not by a report.
    EXPECT_EQ(qgut_MenuItemState(frame, "nothing", &enabled, &checked), -1);
    EXPECT_STREQ(qgut_FrameTitle(frame), "A \"quoted\" title");
    qgui_ParseResultFree(script, nullptr);
}

TEST(Parser, DendrogramScriptFromTheDataPath) {
    StartToolkit();
    QErrReport *slot = nullptr;
    // The bare file name is searched for on the data path. The script names its own commands, so
    // kCommands has to hold each of them or the parse fails.
    QguiScript *script = qgui_ParseVa(nullptr, "dendogram.qsl", qgui_GetTheRoot()->display, &slot, 1, kCommands, nullptr);
    // The streamed part runs only when the assertion fails, so the report is taken only if there
    // is one.
    ASSERT_NE(script, nullptr) << TakeError(&slot);
    QguiFrame *frame = qgui_PartFind(script, "dendogramframe");
    ASSERT_NE(frame, nullptr);
    EXPECT_STREQ(qgut_FrameTitle(frame), "Dendrogram Tool");
    EXPECT_NE(qgui_FrameFindPart(frame, "overviewarea"), nullptr);
    EXPECT_NE(qgui_FrameFindPart(frame, "fullviewarea"), nullptr);
    EXPECT_NE(qgui_FindMenu(script, "popupmenu"), nullptr);
    // Switched off and on again, with the state read after each step, so that a call without
    // effect cannot pass.
    qgui_MenuItemDisable(frame->menu, "distdivergence", &slot);
    EXPECT_EQ(slot, nullptr);
    int enabled = -1, checked = -1;
    ASSERT_EQ(qgut_MenuItemState(frame, "distdivergence", &enabled, &checked), 0);
    EXPECT_EQ(enabled, 0);
    qgui_MenuItemEnable(frame->menu, "distdivergence", &slot);
    qgut_MenuItemState(frame, "distdivergence", &enabled, &checked);
    EXPECT_EQ(enabled, 1);
    // One radio item from each of three settings, which the script itself has to mark as checked.
    for (const char *radio : {"disteuclidean", "agglomsimple", "originzero"}) {
        qgut_MenuItemState(frame, radio, &enabled, &checked);
        EXPECT_EQ(checked, 1) << radio;
    }
    // The slot is still null here, so the report read next can only come from this call.
    qgui_MenuItemEnable(frame->menu, "nosuchitem", &slot);
    EXPECT_EQ(TakeError(&slot), "no menu item named 'nosuchitem'");
    qgui_ParseResultFree(script, nullptr);
}

TEST(Parser, MissingScriptAndMissingTable) {
    StartToolkit();
    QErrReport *slot = nullptr;
    EXPECT_EQ(qgui_ParseVa(nullptr, "no-such-script.qsl", qgui_GetTheRoot()->display, &slot, 1, kCommands, nullptr),
              nullptr);
    std::string message = TakeError(&slot);
    // Only the start is compared, because the rest of the message lists the data path, which
    // differs between machines.
    EXPECT_EQ(message.rfind("no-such-script.qsl:0:0: cannot find script on the data path (", 0), 0u) << message;
    std::string path = WriteScript("empty.qsl", "");
    // The file exists, so the missing table is the only thing left to report. The position is 0:0,
    // as the fault lies in no line of the script.
    EXPECT_EQ(qgui_ParseVa(nullptr, path.c_str(), qgui_GetTheRoot()->display, &slot, nullptr), nullptr);
    EXPECT_EQ(TakeError(&slot), path + ":0:0: no command table given");
    // The same file parses once a table is given, which shows that the table and not the empty
    // text was refused.
    QguiScript *empty = qgui_ParseVa(nullptr, path.c_str(), qgui_GetTheRoot()->display, &slot, 1, kCommands, nullptr);
    EXPECT_NE(empty, nullptr); /* an empty script is a script without frames */
    qgui_ParseResultFree(empty, nullptr);
}

TEST(Parser, ReportNamesThePathThatWasRead) {
    StartToolkit();
    std::string path = WriteScript("bad.qsl", "frame f {\n  size 10\n}\n");
    QErrReport *slot = nullptr;
    EXPECT_EQ(qgui_ParseVa(nullptr, path.c_str(), qgui_GetTheRoot()->display, &slot, 1, kCommands, nullptr), nullptr);
    ASSERT_NE(slot, nullptr);
    EXPECT_STREQ(slot->origin, "qgui_ParseVa");
    // Calls the parser directly because Parse would shorten the path that is checked here.
    EXPECT_EQ(std::string(slot->message), path + ":3:1: expected an integer, found '}'");
    qerr_DeleteErrorReportEx(&slot);
}

// Does nothing; the table below only needs a handler for each command name the example uses.
int Ignore(void *, void *, int, char **) { return 0; }

/* The example of the language's documentation parses as it stands. */
TEST(Parser, DocumentedExampleParses) {
    std::ifstream in(SourceDir() + "/docs/script-language.md");
    std::string doc((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Takes the first code block whose fence has no language name. The opening fence and its line
    // break are 4 characters, so the script starts at start + 4, and the search for the closing
    // fence starts there too, or it would find the opening one again.
    size_t start = doc.find("```\n"), end = doc.find("```", start + 4);
    ASSERT_NE(start, std::string::npos);
    std::string path = WriteScript("example.qsl", doc.substr(start + 4, end - start - 4));
    // Has to name each command of the documented example; a command added there and not here makes
    // the parse fail.
    const QguiCommand table[] = {{"load", Ignore}, {"save", Ignore}, {"grid", Ignore}, {"setmode", Ignore},
                                 {"setwidth", Ignore}, {"close", Ignore}, {nullptr, nullptr}};
    QErrReport *slot = nullptr;
    QguiScript *script = qgui_ParseVa(nullptr, path.c_str(), qgui_GetTheRoot()->display, &slot, 1, table, nullptr);
    ASSERT_NE(script, nullptr) << TakeError(&slot);
    EXPECT_NE(qgui_PartFind(script, "demoframe"), nullptr);
    EXPECT_NE(qgui_FindMenu(script, "popup"), nullptr);
    qgui_ParseResultFree(script, nullptr);
}

// A faulty script and its whole report, compared character by character.
struct BadCase {
    const char *text;
    const char *message;
};

/* Each faulty script gives exactly one report and no script. */
TEST(Parser, ErrorsGiveFileLineColumnAndMessage) {
    // Lines and columns count from 1 and point at the token that does not fit: in the first case
    // the '@' is character 23. An unterminated string is reported at its opening quote, an unknown
    // escape at its backslash, and a text that ends too early one column past its last character.
    const BadCase cases[] = {
        {"frame f { title \"x\" } @", "e.qsl:1:23: unexpected character '@'"},
        {"frame f {\n title \"never closed\n}", "e.qsl:2:8: unterminated string"},
        {"frame f { title \"a\\n\" }", "e.qsl:1:19: unknown escape '\\n' in string"},
        {"window w { }", "e.qsl:1:1: expected 'frame' or 'menu', found 'window'"},
        {"frame { }", "e.qsl:1:7: expected a name, found '{'"},
        {"frame menu { }", "e.qsl:1:7: expected a name, found 'menu'"},
        {"frame f { colour 3 }", "e.qsl:1:11: expected a frame statement, found 'colour'"},
        {"frame f {", "e.qsl:1:10: expected a frame statement, found end of file"},
        {"frame f { size 10 x }", "e.qsl:1:19: expected an integer, found 'x'"},
        {"frame f { size 1.5 2 }", "e.qsl:1:16: expected an integer, found '1.5'"},
        {"frame f { size 0 20 }", "e.qsl:1:16: size must be from 1 to 8192"},
        {"frame f { canvas c at 0 0 size 20 8193 }", "e.qsl:1:32: size must be from 1 to 8192"},
        {"frame f { title \"a\" title \"b\" }", "e.qsl:1:21: duplicate 'title' in frame 'f'"},
        {"frame f { canvas c at 0 0 size 5 5 canvas c at 0 0 size 5 5 }", "e.qsl:1:43: duplicate name 'c'"},
        {"frame f { } frame f { }", "e.qsl:1:19: duplicate name 'f'"},
        {"frame f { canvas c at 0 0 size 5 5 anchor middle }", "e.qsl:1:43: expected an edge, found 'middle'"},
        {"frame f { menubar { item i \"I\" } }", "e.qsl:1:21: expected 'menu' or '}', found 'item'"},
        {"frame f { menubar { menu m \"M\" { entry } } }", "e.qsl:1:34: expected a menu entry, found 'entry'"},
        {"frame f { menubar { menu m \"M\" { item i \"I\" checked } } }",
         "e.qsl:1:45: 'checked' is only for check and radio items"},
        {"frame f { menubar { menu m \"M\" { item i \"I\" { call nosuch } } } }",
         "e.qsl:1:52: unknown command 'nosuch'"},
        {"frame f { menubar { menu m \"M\" { item i \"I\" { run alpha } } } }",
         "e.qsl:1:47: expected 'call' or '}', found 'run'"},
        {"frame f { menubar { menu m \"M\" { item i \"I\" { call alpha 3 } } } }",
         "e.qsl:1:58: expected 'call' or '}', found '3'"},
        {"frame f { ondisplay { call alpha value nofield } }", "e.qsl:1:40: unknown field 'nofield'"},
        {"frame f { label l \"L\" at 0 0 size 5 5 ondisplay { call alpha value l } }",
         "e.qsl:1:68: unknown field 'l'"},
        {"menu p { item i \"I\" { call alpha value w } }", "e.qsl:1:40: unknown field 'w'"},
        {"frame f { number n at 0 0 size 5 5 range 5 2 }", "e.qsl:1:42: empty range 5 2"},
        {"frame f { number n at 0 0 size 5 5 step 0 }", "e.qsl:1:41: step must be positive"},
        {"frame f { menubar { menu m \"M\" { item i \"I\" item i \"J\" } } }", "e.qsl:1:50: duplicate name 'i'"},
        {"frame f { menubar { menu m \"M\" { item i \"I\" { call alpha openfile } } } }",
         "e.qsl:1:67: expected a string, found '}'"},
    };
    // Opens 41 menus, m0 to m40, and closes none. The first 32, m0 to m31, are allowed, so the
    // report has to stand at m32, before the parser reaches the end of the text. The column is
    // searched for because it depends on the length of the generated text; find counts from 0,
    // hence the + 1.
    std::string deep = "menu m0 {";
    for (int i = 1; i <= 40; i++) deep += " menu m" + std::to_string(i) + " \"x\" {";
    std::string deepError;
    EXPECT_EQ(Parse("e.qsl", deep, &deepError), nullptr);
    EXPECT_EQ(deepError, "e.qsl:1:" + std::to_string(deep.find("menu m32") + 1) + ": menus nested deeper than 32");
    for (const BadCase &c : cases) {
        std::string error;
        QguiScript *script = Parse("e.qsl", c.text, &error);
        // The check does not stop the loop, so each case is tried even after one has failed.
        EXPECT_EQ(script, nullptr) << c.text;
        EXPECT_EQ(error, c.message) << c.text;
        qgui_ParseResultFree(script, nullptr);
    }
}

/* Names are scoped: items of a stand-alone menu may repeat a frame's names. */
TEST(Parser, ScopesOfNames) {
    std::string error;
    // The names m and i occur in both frames, and i also in the stand-alone menu. Within one frame
    // a repeated i is an error, and so are two frames of one name; that is why the frames are f
    // and g.
    QguiScript *script = Parse("scopes.qsl",
                               "frame f { menubar { menu m \"M\" { item i \"I\" } } }\n"
                               "frame g { menubar { menu m \"M\" { item i \"I\" } } }\n"
                               "menu p { item i \"I\" }\n",
                               &error);
    EXPECT_NE(script, nullptr) << error;
    qgui_ParseResultFree(script, nullptr);
}

}  // namespace
