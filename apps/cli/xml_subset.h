// A reader for the XML our annotation layer writer emits: elements,
// attributes, character data, the five entities and character references.
// Anything else (comments, CDATA, DOCTYPE, processing instructions other
// than the XML declaration) makes it give up, so that its caller can hand
// the document to a general XML reader instead.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

// An element's tag as our XML subset has it: its name and its attributes
// with entities and line ends resolved.
struct XmlTag {
    std::string_view name;
    std::vector<std::pair<std::string_view, std::string>> attributes;
    bool empty = false;  // written <name .../>

    const std::string *Find(std::string_view key) const
    {
        for (const auto &[name, value] : attributes)
            if (name == key) return &value;
        return nullptr;
    }
};

// A cursor over the document.
struct XmlScan {
    std::string_view doc;
    size_t at = 0;

    bool AtEnd() const { return at >= doc.size(); }
    bool Starts(std::string_view s) const { return doc.substr(at, s.size()) == s; }
    void SkipSpace()
    {
        while (at < doc.size() && (doc[at] == ' ' || doc[at] == '\t' || doc[at] == '\n' || doc[at] == '\r')) ++at;
    }
    std::string_view Name()
    {
        size_t start = at;
        auto nameChar = [](char c) {
            return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ':' ||
                   c == '-' || c == '_' || c == '.';
        };
        while (at < doc.size() && nameChar(doc[at])) ++at;
        return doc.substr(start, at - start);
    }
};

// Character data or an attribute value with its entities resolved and its
// line ends made one line feed (an attribute's white space one space, as
// XML normalises it); false for an entity XML does not define or a '<'.
bool DecodeXmlText(std::string_view raw, bool attribute, std::string *out);

// The tag at the cursor, which is just past its '<'.
bool ReadXmlTag(XmlScan &scan, XmlTag *tag);

// The character data up to the element's end tag, which must follow it.
bool ReadXmlContent(XmlScan &scan, std::string_view name, std::string *content);
