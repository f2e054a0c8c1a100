// How the chosen row is printed on standard output, one line.
//
// Escaped (the default): the texts separated by tabs, each with backslash,
// tab, line feed and carriage return written as \\, \t, \n and \r, and
// every other control character (C0, DEL and the C1 range) as \xHH, one
// per byte of its UTF-8 form; so a line always holds one row and its
// fields, and nothing from the data reaches the terminal as a control.
// Raw: the texts as they are, separated by tabs. JSON: an array of strings,
// exact for any text.
#pragma once

#include <string>
#include <vector>

#include "apps/pik/options.h"

namespace pik_app {

std::string EscapedText(const std::string& text);
std::string JsonLine(const std::vector<std::string>& texts);
// The line for `format`, with its line feed.
std::string RowLine(const std::vector<std::string>& texts, OutputFormat format);

}  // namespace pik_app
