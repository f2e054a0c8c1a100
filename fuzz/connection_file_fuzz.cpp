// A connection file of any bytes: its one line back without its line
// break, or a failure with a message; never a text that holds a line
// break, and never a read of more than the file.
#include <fuzzer/FuzzedDataProvider.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "apps/pik/connection_file.h"
#include "apps/pik/failure.h"
#include "fuzz/fuzz_check.h"

namespace {

// The file, private to its owner, removed when the input is done.
class TempFile {
 public:
  explicit TempFile(const std::string& bytes) {
    const char* dir = std::getenv("TMPDIR");
    path_ = std::string(dir != nullptr && *dir != '\0' ? dir : "/tmp") + "/pik-connection-fuzz.XXXXXX";
    const int fd = ::mkstemp(path_.data());
    FUZZ_CHECK(fd >= 0);
    std::size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
      FUZZ_CHECK(n > 0);
      done += static_cast<std::size_t>(n);
    }
    ::close(fd);
  }
  ~TempFile() { ::unlink(path_.c_str()); }
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const TempFile file(bytes);
  std::string text;
  try {
    text = pik_app::ReadConnectionFile(
        file.Path(), [](const std::string& t) { return t.find("password") != std::string::npos; });
  } catch (const pik_app::Failure& f) {
    FUZZ_CHECK(!f.message.empty());
    FUZZ_CHECK(f.message.find(file.Path()) != std::string::npos);
    return 0;
  }
  FUZZ_CHECK(text.find_first_of("\r\n") == std::string::npos);
  // The file's text, only its line breaks at the end taken off.
  FUZZ_CHECK(bytes.rfind(text, 0) == 0);
  FUZZ_CHECK(bytes.find_first_not_of("\r\n", text.size()) == std::string::npos);
  return 0;
}
