/*
 * Loads a one-line connection string from disk and refuses input that cannot be one. The file's
 * kind and size are checked from its metadata before any content is read, and the content is then
 * checked for a second line. The caller supplies the test for a password, so this code needs no
 * knowledge of connection syntax.
 */
#include "apps/pik/connection_file.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include "apps/pik/failure.h"
#include "apps/pik/message.h"

namespace pik_app {

namespace {
// A connection file longer than this is not one.
constexpr std::size_t kMaxConnectionFile = std::size_t{64} * 1024;
}  // namespace

std::string ReadConnectionFile(const std::string& path,
                               const std::function<bool(const std::string&)>& holdsPassword) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0)
    throw Failure{"cannot read the connection file " + path + ": " + std::strerror(errno)};
  if (!S_ISREG(st.st_mode)) throw Failure{"the connection file " + path + " is not a regular file"};
  // The limit is inclusive: 65536 bytes pass and 65537 are refused, before anything is read into
  // memory.
  if (st.st_size > static_cast<off_t>(kMaxConnectionFile))
    throw Failure{"the connection file " + path + " is too long for a connection string"};
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  // A failed open shows in the state of `in`. An empty file sets the fail bit on `text` instead,
  // so it passes here and yields an empty string.
  if (!in) throw Failure{"cannot read the connection file " + path};
  std::string s = text.str();
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
  // Trailing line breaks are gone by now, so a break found here has text after it.
  if (s.find_first_of("\n\r") != std::string::npos)
    throw Failure{"the connection file " + path + " holds more than one line"};
  // Any permission bit for group or others counts, not just read: mode 0640 leaves 040 and goes on
  // to the password test, while 0600 leaves 0 and `holdsPassword` is not called.
  if ((st.st_mode & (S_IRWXG | S_IRWXO)) != 0 && holdsPassword(s))
    Say("warning: " + path + " holds a password and others may read it (chmod 600 it)");
  return s;
}

}  // namespace pik_app
