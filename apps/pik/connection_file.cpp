#include "apps/pik/connection_file.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

#include "apps/pik/failure.h"

namespace pik_app {

namespace {
// A connection file longer than this is not one.
constexpr std::size_t kMaxConnectionFile = std::size_t{64} * 1024;
constexpr mode_t kPermissionBits = 07777;
constexpr std::size_t kModeChars = 8;  // "0644" and its end
}  // namespace

std::string ReadConnectionFile(const std::string& path,
                               const std::function<bool(const std::string&)>& holdsPassword) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0)
    throw Failure{"cannot read the connection file " + path + ": " + std::strerror(errno)};
  if (!S_ISREG(st.st_mode)) throw Failure{"the connection file " + path + " is not a regular file"};
  if (st.st_size > static_cast<off_t>(kMaxConnectionFile))
    throw Failure{"the connection file " + path + " is too long for a connection string"};
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  if (!in) throw Failure{"cannot read the connection file " + path};
  std::string s = text.str();
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
  if (s.find_first_of("\n\r") != std::string::npos)
    throw Failure{"the connection file " + path + " holds more than one line"};
  // As libpq refuses a password file: any access of the group's or of
  // others' is too much for a password.
  if ((st.st_mode & (S_IRWXG | S_IRWXO)) != 0 && holdsPassword(s)) {
    char mode[kModeChars] = {};
    std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & kPermissionBits));
    throw Failure{"the connection file " + path +
                  " holds a password and the group or others have access to it (mode " + mode +
                  "): pik refuses it; chmod 600 " + path};
  }
  return s;
}

}  // namespace pik_app
