// script_lexer.cpp: splits a window script into tokens, tracking line and
// column (one column per UTF-8 character).
#include "script_lexer.h"

#include <array>
#include <cctype>
#include <string_view>

namespace orvui {

namespace {

// The lexer hands these out as ordinary Name tokens; the parser tells them apart by text and
// refuses them wherever a script picks its own name. The array size must grow with the list: a
// 34th word under the size 33 does not compile.
constexpr std::array<std::string_view, 33> kKeywords = {
    "frame",    "title",  "size",     "messageline", "menubar",  "ondisplay", "onclose", "canvas",    "label",
    "number",   "button", "at",       "anchor",      "left",     "right",     "top",     "bottom",    "range",
    "step",     "value",  "decimals", "menu",        "item",     "check",     "radio",   "separator", "checked",
    "disabled", "key",    "call",     "openfile",    "savefile", "ask"};

// Moves past one byte; a UTF-8 continuation byte does not start a column.
void Advance(Lexer &lx)
{
    unsigned char c = (unsigned char)lx.text[lx.at++];
    if (c == '\n') {
        lx.line++;
        lx.column = 1;
    } else if ((c & 0xC0) != 0x80) {
        // An é is the bytes C3 A9: C3 moves the column, A9 masks to 0x80 and leaves it alone.
        lx.column++;
    }
}

void SkipBlanksAndComments(Lexer &lx)
{
    while (lx.at < lx.text.size()) {
        char c = lx.text[lx.at];
        // The comment stops short of its newline, which the blank branch then takes, so the line
        // still gets counted.
        if (c == '#') {
            while (lx.at < lx.text.size() && lx.text[lx.at] != '\n') Advance(lx);
        } else if (std::isspace((unsigned char)c)) {
            Advance(lx);
        } else {
            return;
        }
    }
}

void LexString(Lexer &lx, Token &t)
{
    Advance(lx);  // opening quote
    for (;;) {
        // Strings cannot span lines. The error names the opening quote, held in t, not the place
        // where the text ran out.
        if (lx.at >= lx.text.size() || lx.text[lx.at] == '\n')
            throw ScriptError(t.line, t.column, "unterminated string");
        char c = lx.text[lx.at];
        if (c == '"') break;
        if (c == '\\') {
            // Taken before the backslash is passed, so a bad escape is reported at the backslash
            // itself.
            int l = lx.line, col = lx.column;
            Advance(lx);
            char e = lx.at < lx.text.size() ? lx.text[lx.at] : '\n';
            if (e != '"' && e != '\\') {
                if (e == '\n') throw ScriptError(t.line, t.column, "unterminated string");
                throw ScriptError(l, col, std::string("unknown escape '\\") + e + "' in string");
            }
            // The escaped character goes straight to the append below and skips the closing-quote
            // test, so \" does not end the string.
            c = e;
        }
        t.text += c;
        Advance(lx);
    }
    Advance(lx);  // closing quote
}

void LexNumber(Lexer &lx, Token &t)
{
    size_t start = lx.at;
    if (lx.text[lx.at] == '-') Advance(lx);
    auto digits = [&] {
        while (lx.at < lx.text.size() && std::isdigit((unsigned char)lx.text[lx.at])) Advance(lx);
    };
    digits();
    // A dot belongs to the number only with a digit after it: 1.5 is one token, while 5. yields 5
    // and the dot then fails as an unexpected character.
    if (lx.at + 1 < lx.text.size() && lx.text[lx.at] == '.' && std::isdigit((unsigned char)lx.text[lx.at + 1])) {
        Advance(lx);
        digits();
    }
    t.text = lx.text.substr(start, lx.at - start);
}

bool StartsName(char c) { return std::isalpha((unsigned char)c) || c == '_'; }
bool InName(char c) { return std::isalnum((unsigned char)c) || c == '_'; }

}  // namespace

bool IsKeyword(const std::string &name)
{
    for (auto k : kKeywords)
        if (k == name) return true;
    return false;
}

Token NextToken(Lexer &lx)
{
    SkipBlanksAndComments(lx);
    // Starts as End at the first byte after blanks, so end of file has a position for messages
    // too.
    Token t{TokenKind::End, "", "", lx.line, lx.column};
    if (lx.at >= lx.text.size()) return t;
    size_t start = lx.at;
    char c = lx.text[lx.at];
    char n = lx.at + 1 < lx.text.size() ? lx.text[lx.at + 1] : '\0';
    if (c == '{' || c == '}') {
        t.kind = c == '{' ? TokenKind::LeftBrace : TokenKind::RightBrace;
        Advance(lx);
    } else if (c == '"') {
        t.kind = TokenKind::String;
        LexString(lx, t);
    } else if (std::isdigit((unsigned char)c) || (c == '-' && std::isdigit((unsigned char)n))) {
        t.kind = TokenKind::Number;
        LexNumber(lx, t);
    } else if (StartsName(c)) {
        t.kind = TokenKind::Name;
        while (lx.at < lx.text.size() && InName(lx.text[lx.at])) Advance(lx);
        t.text = lx.text.substr(start, lx.at - start);
    } else {
        // Takes in the continuation bytes, so the message shows a whole UTF-8 character.
        size_t len = 1;
        while (start + len < lx.text.size() && ((unsigned char)lx.text[start + len] & 0xC0) == 0x80) len++;
        throw ScriptError(t.line, t.column, "unexpected character '" + lx.text.substr(start, len) + "'");
    }
    t.written = lx.text.substr(start, lx.at - start);
    return t;
}

}  // namespace orvui
