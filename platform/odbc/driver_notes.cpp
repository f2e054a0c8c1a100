/*
 * Splits a driver's message at each semicolon and line break, drops the parts that match a known
 * empty note, and joins the rest again unchanged.
 */
#include "platform/odbc/driver_notes.h"

#include <algorithm>

namespace odbc {

namespace {

constexpr std::string_view kMeaninglessNotes[] = {"No query has been executed with that handle"};
constexpr std::string_view kPartBreak = ";\n";
constexpr std::string_view kBlanks = " \t\r\n";

std::string_view Trimmed(std::string_view s) {
  const std::size_t first = s.find_first_not_of(kBlanks);
  if (first == std::string_view::npos) return {};
  return s.substr(first, s.find_last_not_of(kBlanks) - first + 1);
}

bool IsMeaningless(std::string_view part) {
  const std::string_view t = Trimmed(part);
  // The whole trimmed part must equal the note, so a part that says anything more is kept.
  return std::find(std::begin(kMeaninglessNotes), std::end(kMeaninglessNotes), t) != std::end(kMeaninglessNotes);
}

}  // namespace

std::string WithoutMeaninglessNotes(std::string_view said) {
  std::string out;
  for (;;) {
    const std::size_t end = said.find(kPartBreak);
    const std::string_view part = said.substr(0, end);
    if (!IsMeaningless(part)) {
      // The break goes only between kept parts: "A;\nnote;\nB" gives "A;\nB", and "A;\nnote" gives
      // "A".
      if (!out.empty()) out += kPartBreak;
      out += part;
    }
    if (end == std::string_view::npos) return out;
    said.remove_prefix(end + kPartBreak.size());
  }
}

}  // namespace odbc
