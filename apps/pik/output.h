// How the chosen row is printed on standard output, one line.
//
// Escaped (the default): the texts separated by tabs, each with backslash,
// tab, line feed and carriage return written as \\, \t, \n and \r, and
// every other control character (C0, DEL and the C1 range) as \xHH, one
// per byte of its UTF-8 form; so a line always holds one row and its
// fields, and nothing from the data reaches the terminal as a control.
// Raw: the texts as they are, separated by tabs. JSON: an array of strings,
// exact for any text.
//
// The line is written in parts as it is made, never whole: a field may be
// as long as the memory holds once.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "apps/pik/options.h"

namespace pik_app {

// A field's text: UTF-8 where it is kept, or the control's 16-bit text,
// made into UTF-8 a part at a time.
using FieldText = std::variant<std::string_view, std::u16string_view>;
// Takes each part of the line in order.
using LineSink = std::function<void(std::string_view)>;

// The line for `format`, with its line feed, to `sink`.
void WriteRowLine(const std::vector<FieldText>& texts, OutputFormat format, const LineSink& sink);

std::string EscapedText(const std::string& text);
std::string JsonLine(const std::vector<std::string>& texts);
// The line for `format`, with its line feed.
std::string RowLine(const std::vector<std::string>& texts, OutputFormat format);

}  // namespace pik_app
