/*
 * Reads a small part of XML strictly, returning false at whatever it does not handle. ReadXmlTag
 * and ReadXmlContent move a shared XmlScan cursor over the document, and both pass raw text to
 * DecodeXmlText, which resolves entities and line ends. The caller steps past '<' before
 * ReadXmlTag; for an element that is not empty, ReadXmlContent can then continue from where the
 * tag ended. After a false result the cursor and the outputs may be half advanced, so reading
 * cannot resume from there.
 */
#include "apps/cli/xml_subset.h"

#include <algorithm>
#include <charconv>
#include <iterator>

namespace {

// Expects a code point up to 0x10FFFF that is not a surrogate, which DecodeXmlText checks first.
// For example, 0xE9 takes the second branch and becomes the bytes C3 A9.
void AppendUtf8(std::string *out, unsigned code)
{
    if (code < 0x80) {
        *out += char(code);
    } else if (code < 0x800) {
        *out += char(0xC0 | (code >> 6));
        *out += char(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        *out += char(0xE0 | (code >> 12));
        *out += char(0x80 | ((code >> 6) & 0x3F));
        *out += char(0x80 | (code & 0x3F));
    } else {
        *out += char(0xF0 | (code >> 18));
        *out += char(0x80 | ((code >> 12) & 0x3F));
        *out += char(0x80 | ((code >> 6) & 0x3F));
        *out += char(0x80 | (code & 0x3F));
    }
}

}  // namespace

// Character data or an attribute value with its entities resolved and its
// line ends made one line feed (an attribute's white space one space, as
// XML normalises it); false for an entity XML does not define or a '<'.
bool DecodeXmlText(std::string_view raw, bool attribute, std::string *out)
{
    out->clear();
    out->reserve(raw.size());
    for (size_t i = 0; i < raw.size(); ++i) {
        char c = raw[i];
        if (c == '<') return false;
        if (c == '\r') {
            if (i + 1 < raw.size() && raw[i + 1] == '\n') ++i;
            c = '\n';
        }
        // Applies to white space written literally. A reference such as &#10; is appended further
        // down and stays a line feed, even in an attribute.
        if (attribute && (c == '\n' || c == '\t')) c = ' ';
        if (c != '&') {
            *out += c;
            continue;
        }
        size_t end = raw.find(';', i);
        if (end == std::string_view::npos) return false;
        std::string_view entity = raw.substr(i + 1, end - i - 1);
        static const std::pair<std::string_view, char> named[] = {
            {"amp", '&'}, {"lt", '<'}, {"gt", '>'}, {"quot", '"'}, {"apos", '\''}};
        auto found = std::find_if(std::begin(named), std::end(named), [entity](const auto &n) { return n.first == entity; });
        if (found != std::end(named)) {
            *out += found->second;
        } else if (entity.size() > 1 && entity[0] == '#') {
            const bool hex = entity[1] == 'x';
            unsigned code = 0;
            std::string_view digits = entity.substr(hex ? 2 : 1);
            // Conversion stops at the first character that is not a digit, so the end pointer must
            // be compared as well: "12a" would otherwise pass as 12. A number too large for
            // unsigned is reported through ec. "&#x41;" leaves the digits "41" and gives 65, the
            // letter A.
            auto [end_, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), code, hex ? 16 : 10);
            if (ec != std::errc() || end_ != digits.data() + digits.size() || digits.empty() || code == 0 ||
                code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
                return false;
            AppendUtf8(out, code);
        } else {
            return false;
        }
        // Jumps to the ';' so that the loop's increment continues just after the entity.
        i = end;
    }
    return true;
}

// The tag at the cursor, which is just past its '<'.
bool ReadXmlTag(XmlScan &scan, XmlTag *tag)
{
    tag->name = scan.Name();
    tag->attributes.clear();
    if (tag->name.empty()) return false;
    while (true) {
        size_t before = scan.at;
        scan.SkipSpace();
        if (scan.Starts("/>") || scan.Starts(">")) {
            tag->empty = scan.Starts("/>");
            scan.at += tag->empty ? 2 : 1;
            return true;
        }
        if (scan.at == before) return false;  // attributes are separated by white space
        std::string_view name = scan.Name();
        if (name.empty()) return false;
        scan.SkipSpace();
        if (!scan.Starts("=")) return false;
        ++scan.at;
        scan.SkipSpace();
        if (scan.AtEnd() || (scan.doc[scan.at] != '"' && scan.doc[scan.at] != '\'')) return false;
        // The value ends at the same kind of quote that opened it, so the other kind may appear
        // inside.
        size_t end = scan.doc.find(scan.doc[scan.at], scan.at + 1);
        if (end == std::string_view::npos || tag->Find(name)) return false;
        std::string value;
        if (!DecodeXmlText(scan.doc.substr(scan.at + 1, end - scan.at - 1), true, &value)) return false;
        // The name is a view into the document, which must outlive the tag; the decoded value is a
        // string of its own.
        tag->attributes.emplace_back(name, std::move(value));
        scan.at = end + 1;
    }
}

// The character data up to the element's end tag, which must follow it.
bool ReadXmlContent(XmlScan &scan, std::string_view name, std::string *content)
{
    // The first '<' has to begin the matching end tag, so an element with child elements is
    // refused, while "<a></a>" gives an empty string.
    size_t end = scan.doc.find('<', scan.at);
    if (end == std::string_view::npos || !DecodeXmlText(scan.doc.substr(scan.at, end - scan.at), false, content)) return false;
    scan.at = end;
    if (!scan.Starts("</")) return false;
    scan.at += 2;
    if (scan.Name() != name) return false;
    scan.SkipSpace();
    if (!scan.Starts(">")) return false;
    ++scan.at;
    return true;
}
