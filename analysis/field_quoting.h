// Names written into the text formats the batch commands print, so that a
// reader of the format gets back the name itself whatever bytes it holds.
#ifndef SIGARBOR_ANALYSIS_FIELD_QUOTING_H
#define SIGARBOR_ANALYSIS_FIELD_QUOTING_H

#include <string>
#include <string_view>
#include <vector>

// A CSV field as RFC 4180 writes one: as it is, or, when it holds a comma,
// a double quote, a carriage return or a line feed, in double quotes with
// each inner double quote doubled.
std::string CsvField(std::string_view text);

// A Newick label: bare when it is not empty and holds no blank, no control
// byte and none of ( ) [ ] ' : ; , _ (a bare underscore reads as a blank);
// else in single quotes with each inner single quote doubled.
std::string NewickLabel(std::string_view name);

// The items of a comma-separated list as the command line takes them ("a,,b"
// gives "a", "", "b"; no quoting).
std::vector<std::string> SplitCommas(const std::string &text);

#endif
