/*
 * Strips spaces, vets the first character after an optional sign, then lets from_chars convert and
 * demands that it consume everything.
 */
#include "platform/common/cell_number.h"

#include <charconv>
#include <system_error>

namespace platform {

bool ParseCellNumber(std::string_view s, double& value) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  if (s.empty()) return false;
  std::string_view digits = s;
  if (digits.front() == '+' || digits.front() == '-') digits.remove_prefix(1);
  // Stops "+-5", which would otherwise pass as -5 once the '+' is dropped.
  if (digits.empty() || !(digits.front() == '.' || (digits.front() >= '0' && digits.front() <= '9'))) return false;
  if (s.front() == '+') s.remove_prefix(1);  // from_chars takes no '+'
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  // "1e" parses as 1 and stops at the 'e': false, though value is already overwritten.
  return ec == std::errc() && end == s.data() + s.size();
}

}  // namespace platform
