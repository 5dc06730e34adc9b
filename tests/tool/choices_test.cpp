// The choices table against the window script: the menu bar and the pop-up
// menu offer every measure, linkage and origin of the table, in its order,
// with its label, and pass its keyword to the command that takes it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "tool/choices.h"
#include "tests/support/paths.h"

namespace {

struct MenuEntry {
    std::string name, label, command, argument;
    bool checked;
};

std::string WindowScript()
{
    std::ifstream in(SourceDir() + "/ui/dendogram.qsl");
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The entries of `menu NAME ... { ... }`, up to its first closing brace on a line of its own.
std::vector<MenuEntry> MenuEntries(const std::string &script, const std::string &menu)
{
    std::vector<MenuEntry> entries;
    size_t start = script.find("menu " + menu + " ");
    if (start == std::string::npos) return entries;
    std::string rest = script.substr(start);
    static const std::regex closing(R"(\n[ \t]*\}[ \t]*\n)");
    std::smatch close;
    std::string body = std::regex_search(rest, close, closing) ? rest.substr(0, close.position(0)) : rest;
    static const std::regex entry(R"re((radio|item) (\w+) "([^"]*)"( checked)?\s*\{ call (\w+) "(\w+)" \})re");
    for (std::sregex_iterator m(body.begin(), body.end(), entry), last; m != last; ++m)
        entries.push_back({(*m)[2], (*m)[3], (*m)[5], (*m)[6], (*m)[4].matched});
    return entries;
}

struct MenuCase {
    const char *menu;     // the menu's name in the script
    const char *prefix;   // of its entries' names before the keyword
    const ChoiceKind *kind;
    const char *command;  // the window command its entries call
    bool radio;           // the menu bar's radio items mark the initial choice
};

const MenuCase menuCases[] = {
    {"distance", "", &measureChoices, "setdistance", true},
    {"linkage", "", &linkageChoices, "setagglomeration", true},
    {"origin", "", &originChoices, "setorigin", true},
    {"popupdistance", "pop", &measureChoices, "setdistance", false},
    {"popuplinkage", "pop", &linkageChoices, "setagglomeration", false},
};

TEST(Choices, WindowMenusOfferTheTableRows)
{
    const std::string script = WindowScript();
    ASSERT_FALSE(script.empty());
    for (const MenuCase &c : menuCases) {
        std::vector<MenuEntry> entries = MenuEntries(script, c.menu);
        ASSERT_EQ((int)entries.size(), c.kind->count) << c.menu;
        for (int32_t i = 0; i < c.kind->count; ++i) {
            const Choice &row = c.kind->rows[i];
            const MenuEntry &e = entries[i];
            EXPECT_EQ(e.name, c.prefix + std::string(row.keyword)) << c.menu;
            EXPECT_EQ(e.label, row.label) << c.menu;
            EXPECT_EQ(e.command, c.command) << c.menu;
            EXPECT_EQ(e.argument, row.keyword) << c.menu;
            EXPECT_EQ(e.checked, c.radio && row.code == c.kind->initial) << c.menu << " " << row.keyword;
        }
    }
}

// Every name finds its row and no name is shared by two rows of a kind, so
// that what a user types cannot mean two things.
TEST(Choices, EveryNameFindsItsOwnRow)
{
    for (const ChoiceKind *kind : {&measureChoices, &linkageChoices, &originChoices}) {
        for (int32_t i = 0; i < kind->count; ++i) {
            const Choice &row = kind->rows[i];
            EXPECT_EQ(ChoiceOfCode(*kind, row.code), &row);
            EXPECT_EQ(FindChoice(*kind, row.keyword), &row);
            EXPECT_EQ(FindKeyword(*kind, row.keyword), &row);
            for (const char *name : row.shortNames) {
                if (!name) continue;
                EXPECT_EQ(FindChoice(*kind, name), &row) << name;
                EXPECT_EQ(FindKeyword(*kind, name), nullptr) << name;  // the window takes keywords only
            }
        }
        EXPECT_EQ(ChoiceOfCode(*kind, -1), nullptr);
        EXPECT_EQ(ChoiceOfCode(*kind, kind->count), nullptr);
        EXPECT_EQ(FindChoice(*kind, "bogus"), nullptr);
        EXPECT_EQ(FindChoice(*kind, nullptr), nullptr);
    }
}

}  // namespace
