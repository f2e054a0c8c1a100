#include "apps/pik/argument_secrets.h"

#include <string>
#include <string_view>
#include <vector>

#include "apps/pik/message.h"

namespace pik_app {

namespace {

constexpr char kBlank = 'x';

// Each secret wherever it stands in `arg`: more may be blanked than the
// password itself (the same letters elsewhere in the argument), never less.
void Blank(char* arg, const std::vector<std::string>& secrets) {
  std::string_view text(arg);
  for (const std::string& secret : secrets) {
    if (secret.empty()) continue;
    for (std::size_t at = text.find(secret); at != std::string_view::npos; at = text.find(secret, at + 1))
      for (std::size_t i = 0; i < secret.size(); ++i) arg[at + i] = kBlank;
  }
}

}  // namespace

void BlankPasswordsInArguments(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (argv[i] == nullptr) continue;
    // The passwords as written, in every form a message masks (message.h).
    Blank(argv[i], SecretsIn(argv[i]));
  }
}

}  // namespace pik_app
