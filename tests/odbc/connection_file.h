// A connection text in a file of the test's own, readable by its owner
// only, as pik's --odbc-file and --pg-file take it; removed with it.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace pik_test {

class ConnectionFile {
 public:
  explicit ConnectionFile(const std::string& connectionText) {
    path_ = (std::filesystem::temp_directory_path() / ("pik-connection-" + std::to_string(getpid()))).string();
    std::ofstream(path_) << connectionText << "\n";
    chmod(path_.c_str(), S_IRUSR | S_IWUSR);
  }
  ~ConnectionFile() { std::filesystem::remove(path_); }
  ConnectionFile(const ConnectionFile&) = delete;
  ConnectionFile& operator=(const ConnectionFile&) = delete;
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

}  // namespace pik_test
