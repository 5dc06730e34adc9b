/*
 * Leaves a name bare when the target format, CSV or Newick, can hold it so, and otherwise sends it
 * through one shared quoting routine; the list splitter stands apart and knows no quotes.
 */
#include "analysis/field_quoting.h"

namespace {

std::string Quoted(std::string_view text, char quote)
{
    std::string quoted(1, quote);
    for (char c : text) {
        quoted += c;
        // O'Hara quoted with ' becomes 'O''Hara'.
        if (c == quote) quoted += quote;
    }
    return quoted + quote;
}

bool NeedsNewickQuotes(std::string_view name)
{
    if (name.empty()) return true;
    // The cast keeps bytes above 0x7f from comparing as negative where char is signed, so UTF-8
    // letters stay bare.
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

std::vector<std::string> SplitCommas(const std::string &text)
{
    std::vector<std::string> parts;
    size_t start = 0;
    for (size_t comma; (comma = text.find(',', start)) != std::string::npos; start = comma + 1)
        parts.push_back(text.substr(start, comma - start));
    parts.push_back(text.substr(start));
    return parts;
}
