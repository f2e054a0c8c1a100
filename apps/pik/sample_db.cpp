/*
 * Resolves the sample database from the running executable's real path, with error codes rather
 * than exceptions for failed lookups.
 */
#include "apps/pik/sample_db.h"

#include <filesystem>
#include <system_error>

namespace pik_app {

std::string SampleDatabase() {
  std::error_code ec;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (!ec) {
    // /opt/bin/pik gives /opt/share/pik/sample.db: the first parent drops pik, the second bin.
    const std::filesystem::path installed = self.parent_path().parent_path() / "share" / "pik" / "sample.db";
    if (std::filesystem::is_regular_file(installed, ec)) return installed.string();
  }
  return PIK_SAMPLE_DB;
}

}  // namespace pik_app
