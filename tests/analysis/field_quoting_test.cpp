// CSV fields and Newick labels: a name is left bare only where its format
// reads it back unchanged.
#include <gtest/gtest.h>

#include <string>

#include "analysis/field_quoting.h"

namespace {

struct QuotingCase {
    const char *text;
    const char *csv;     // RFC 4180
    const char *newick;  // single quotes, inner quotes doubled
};

const QuotingCase quotingCases[] = {
    {"plain", "plain", "plain"},
    {"", "", "''"},
    {"a,b", "\"a,b\"", "'a,b'"},
    {"say \"hi\"", "\"say \"\"hi\"\"\"", "'say \"hi\"'"},
    {"line\nbreak", "\"line\nbreak\"", "'line\nbreak'"},
    {"carriage\rreturn", "\"carriage\rreturn\"", "'carriage\rreturn'"},
    {"it's (x)", "it's (x)", "'it''s (x)'"},
    {"under_score", "under_score", "'under_score'"},  // bare, the underscore would read as a blank
    {"a:b;c", "a:b;c", "'a:b;c'"},
    {"[note]", "[note]", "'[note]'"},
    {"two words", "two words", "'two words'"},
    {"tab\tbed", "tab\tbed", "'tab\tbed'"},
};

TEST(FieldQuoting, NamesAreQuotedWhereTheirFormatNeedsIt)
{
    for (const QuotingCase &c : quotingCases) {
        EXPECT_EQ(CsvField(c.text), c.csv) << c.text;
        EXPECT_EQ(NewickLabel(c.text), c.newick) << c.text;
    }
}

}  // namespace
