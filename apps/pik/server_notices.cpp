#include "apps/pik/server_notices.h"

#include <utility>

#include "apps/pik/message.h"

namespace pik_app {

namespace {

constexpr char kCut[] = "...";
// A byte the message path shows as "\xHH".
constexpr std::size_t kEscapeBytes = 4;

bool IsContinuationByte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// A printable `text` cut to kNoticeBytes, neither within a character nor
// within an escape.
std::string Cut(std::string text) {
  if (text.size() <= kNoticeBytes) return text;
  std::size_t end = kNoticeBytes;
  while (end > 0 && IsContinuationByte(text[end])) --end;
  const std::size_t escape = text.rfind("\\x", end - 1);
  if (escape != std::string::npos && escape + kEscapeBytes > end) end = escape;
  text.resize(end);
  return text + kCut;
}

std::string MoreLine(std::size_t more) {
  return std::to_string(more) +
         (more == 1 ? " more notice from the server was" : " more notices from the server were") + " not shown";
}

}  // namespace

std::string NoticeLine(const platform::ServerNotice& n) {
  // Every piece is the server's: made printable (and its secrets masked)
  // whole, then cut, so that a kept notice of any size costs no more than
  // kNoticeBytes; the message path leaves a printable text as it is.
  std::string text = "server ";
  text += n.severity.empty() ? "notice [" + n.sqlState + "]" : n.severity;
  text += ": ";
  text += n.message;
  if (!n.detail.empty()) text += " (" + n.detail + ")";
  return Cut(Printable(text));
}

NoticeLog::NoticeLog(Writer say) : say_(std::move(say)) {
  if (!say_) say_ = [](std::string_view text) { Say(text); };
}

platform::NoticeSink NoticeLog::Sink() {
  return [this](const platform::ServerNotice& n) { Add(n); };
}

void NoticeLog::Add(const platform::ServerNotice& notice) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (taken_ == kShownNotices) {
    ++more_;
    return;
  }
  ++taken_;
  if (held_) kept_.push_back(NoticeLine(notice));
  else say_(NoticeLine(notice));
}

void NoticeLog::EndStretch() {
  for (const std::string& line : kept_) say_(line);
  if (more_ > 0) say_(MoreLine(more_));
  kept_.clear();
  taken_ = more_ = 0;
}

void NoticeLog::Hold() {
  std::lock_guard<std::mutex> lock(mutex_);
  EndStretch();
  held_ = true;
}

void NoticeLog::Release() {
  std::lock_guard<std::mutex> lock(mutex_);
  held_ = false;
  EndStretch();
}

NoticeLog& ServerNotices() {
  static NoticeLog log;
  return log;
}

}  // namespace pik_app
