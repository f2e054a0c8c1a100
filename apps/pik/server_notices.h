// What the server says beside the rows (NOTICE, WARNING and the like, on
// either route), said through the message path (message.h): each notice one
// line, "pik: server NOTICE: the message (its detail)", escaped and cut as
// every message is, and never over the dialog.
//
// The notices come in stretches: the one before the dialog, the one while
// it is up (searches at the source run queries), the one after. Of each,
// the first kShownNotices are said, then one line says how many more there
// were; only those lines and the count are kept, whatever the server sends.
// Outside the dialog a notice is said as it comes; while it is up (Hold)
// they are kept and said when it has ended (Release).
#pragma once

#include <cstddef>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/common/server_notice.h"

namespace pik_app {

inline constexpr std::size_t kShownNotices = 20;
// A notice's text is cut after this many bytes, and "..." said in its place.
inline constexpr std::size_t kNoticeBytes = 1000;

// The line a notice is said as, before the message path makes it printable.
std::string NoticeLine(const platform::ServerNotice& notice);

class NoticeLog {
 public:
  // `say` takes the text of one line (Say, by default).
  using Writer = std::function<void(std::string_view)>;
  explicit NoticeLog(Writer say = {});

  // A sink for a connection: safe from any thread.
  platform::NoticeSink Sink();
  void Add(const platform::ServerNotice& notice);
  // Ends the stretch and keeps the next one's notices, unsaid.
  void Hold();
  // Says what was kept and how many more there were, and ends the stretch;
  // notices are said as they come again.
  void Release();

 private:
  void EndStretch();  // with the mutex held

  Writer say_;
  std::mutex mutex_;
  bool held_ = false;
  std::vector<std::string> kept_;
  std::size_t taken_ = 0;  // of the stretch: said or kept
  std::size_t more_ = 0;   // of the stretch: neither
};

// The program's own, whose sink the server sources give their connections.
NoticeLog& ServerNotices();

}  // namespace pik_app
