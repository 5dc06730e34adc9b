#include "analysis/field_quoting.h"

namespace {

std::string Quoted(std::string_view text, char quote)
{
    std::string quoted(1, quote);
    for (char c : text) {
        quoted += c;
        if (c == quote) quoted += quote;
    }
    return quoted + quote;
}

bool NeedsNewickQuotes(std::string_view name)
{
    if (name.empty()) return true;
    for (char c : name)
        if ((unsigned char)c <= ' ' || c == 0x7f || std::string_view("()[]':;,_").find(c) != std::string_view::npos)
            return true;
    return false;
}

}  // namespace

std::string CsvField(std::string_view text)
{
    if (text.find_first_of(",\"\r\n") == std::string_view::npos) return std::string(text);
    return Quoted(text, '"');
}

std::string NewickLabel(std::string_view name)
{
    return NeedsNewickQuotes(name) ? Quoted(name, '\'') : std::string(name);
}
