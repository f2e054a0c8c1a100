// What a server says beside a result: PostgreSQL's NOTICE, WARNING and the
// like, an ODBC driver's informational diagnostics. A binding hands each one
// to the sink the program gives its connection and never prints it itself:
// the texts are the server's, unchecked, and the program alone knows where
// a line may go (not over its dialog) and how many are worth showing.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include "runtime/export.h"

namespace platform {

struct ServerNotice {
  // As the server names it ("NOTICE", "WARNING", in its language); empty
  // when the driver does not say.
  std::string severity;
  std::string sqlState;
  std::string message;  // the primary message
  std::string detail;   // empty for none
};

// Called on the thread that runs the statement (a search at the source has
// a thread of its own), so it must be safe from any; it must not throw.
using NoticeSink = std::function<void(const ServerNotice&)>;

class PIK_API NoticeTarget {
 public:
  // Before any statement runs; no sink: notices are dropped.
  void SetNoticeSink(NoticeSink sink) { sink_ = std::move(sink); }
  // For the binding: one notice to the sink, if any.
  void Tell(const ServerNotice& notice) const noexcept {
    if (!sink_) return;
    try {
      sink_(notice);
    } catch (...) {
      // A notice that cannot be kept is lost; the statement goes on.
    }
  }

 private:
  NoticeSink sink_;
};

}  // namespace platform
