// script_lexer.h: tokens of the window script language.
#ifndef ORVUI_SCRIPT_LEXER_H
#define ORVUI_SCRIPT_LEXER_H

#include <stdexcept>
#include <string>

namespace orvui {

enum class TokenKind { Name, String, Number, LeftBrace, RightBrace, End };

struct Token {
    TokenKind kind;
    std::string text;     // the name, the string's content or the number as written
    std::string written;  // the token as it appears in the script, for messages
    int line, column;
};

// Thrown inside the parser only; ParseScript turns it into the report.
struct ScriptError : std::runtime_error {
    int line, column;
    ScriptError(int l, int c, const std::string &message) : std::runtime_error(message), line(l), column(c) {}
};

struct Lexer {
    const std::string &text;
    size_t at = 0;
    int line = 1, column = 1;
};

// The next token; throws ScriptError on a character that starts none.
Token NextToken(Lexer &lexer);
bool IsKeyword(const std::string &name);

}  // namespace orvui

#endif
