// A host program that loads the plugin at run time and calls its pick:
//   plugin_host PLUGIN DATABASE ROW
// prints the chosen row; ends with 1 when the pick failed, 2 when the
// plugin cannot be loaded.
#include <dlfcn.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "plugin_entry.h"

namespace {

constexpr std::size_t kAnswerSize = 512;

struct CloseLibrary {
  void operator()(void* handle) const { dlclose(handle); }
};
using Library = std::unique_ptr<void, CloseLibrary>;

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: plugin_host PLUGIN DATABASE ROW\n");
    return 2;
  }
  const Library plugin(dlopen(argv[1], RTLD_NOW | RTLD_LOCAL));
  if (!plugin) {
    std::fprintf(stderr, "cannot load %s: %s\n", argv[1], dlerror());
    return 2;
  }
  auto* pick = reinterpret_cast<PickFunction>(dlsym(plugin.get(), kPickEntry));
  if (pick == nullptr) {
    std::fprintf(stderr, "%s has no %s\n", argv[1], kPickEntry);
    return 2;
  }
  std::array<char, kAnswerSize> answer{};
  const int status = pick(argv[2], std::atoi(argv[3]), answer.data(), answer.size());
  std::printf("%s\n", answer.data());
  return status;
}
