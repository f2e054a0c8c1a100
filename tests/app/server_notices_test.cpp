// What pik makes of the server's notices: one printable line each, cut
// when long; of each stretch the first kShownNotices and then how many
// more; none said while held (the dialog is up), all of them after; and
// only those lines kept, however many the server sends.
#include <gtest/gtest.h>
#include <malloc.h>

#include <thread>
#include <vector>

#include "apps/pik/server_notices.h"

namespace pik_app {
namespace {

using platform::ServerNotice;

TEST(NoticeLine, OneEscapedLineWithSeverityAndDetail) {
  const struct {
    const char* name;
    ServerNotice notice;
    std::string line;
  } cases[] = {
      {"severity and message", {"NOTICE", "00000", "hello", ""}, "server NOTICE: hello"},
      {"detail joined", {"WARNING", "01000", "warned", "the detail"}, "server WARNING: warned (the detail)"},
      {"no severity: the state", {"", "01000", "changed context", ""}, "server notice [01000]: changed context"},
      {"escapes, line breaks and the bell",
       {"NOTICE", "00000", "a \x1b]0;TITLE\x07 cr\rlf\nend", "x\x1b[2Jy"},
       "server NOTICE: a \\x1b]0;TITLE\\x07 cr lf end (x\\x1b[2Jy)"},
      {"a password",
       {"NOTICE", "00000", "host=h password=s3cret user=u", ""},
       "server NOTICE: host=h password=*** user=u"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(NoticeLine(c.notice), c.line);
  }
}

TEST(NoticeLine, ALongNoticeIsCutNeitherInACharacterNorInAnEscape) {
  const std::string head = "server NOTICE: ";
  const std::size_t room = kNoticeBytes - head.size();
  const struct {
    const char* name;
    std::string message, line;
  } cases[] = {
      {"fits", std::string(room, 'a'), head + std::string(room, 'a')},
      {"a byte over", std::string(room + 1, 'a'), head + std::string(room, 'a') + "..."},
      // A three-byte character across the cut goes whole.
      {"a character across", std::string(room - 1, 'a') + "\u4E2D", head + std::string(room - 1, 'a') + "..."},
      // "\x1b" across the cut goes whole.
      {"an escape across", std::string(room - 2, 'a') + "\x1b" + "bb", head + std::string(room - 2, 'a') + "..."},
      {"an escape just before", std::string(room - 4, 'a') + "\x1b" + "bb",
       head + std::string(room - 4, 'a') + "\\x1b..."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(NoticeLine({"NOTICE", "00000", c.message, ""}), c.line);
  }
}

struct Lines {
  std::vector<std::string> said;
  NoticeLog::Writer Writer() {
    return [this](std::string_view line) { said.emplace_back(line); };
  }
};

ServerNotice Note(std::size_t i) { return {"NOTICE", "00000", "n" + std::to_string(i), ""}; }
std::vector<std::string> NoteLines(std::size_t from, std::size_t to) {
  std::vector<std::string> lines;
  for (std::size_t i = from; i < to; ++i) lines.push_back("server NOTICE: n" + std::to_string(i));
  return lines;
}
std::vector<std::string> operator+(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST(NoticeLog, EachStretchSaysItsFirstNoticesAndHowManyMore) {
  const struct {
    std::size_t count;
    std::vector<std::string> said;
  } cases[] = {
      {0, {}},
      {kShownNotices, NoteLines(0, kShownNotices)},
      {kShownNotices + 1,
       NoteLines(0, kShownNotices) + std::vector<std::string>{"1 more notice from the server was not shown"}},
      {kShownNotices + 7,
       NoteLines(0, kShownNotices) + std::vector<std::string>{"7 more notices from the server were not shown"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.count);
    Lines out;
    NoticeLog log(out.Writer());
    for (std::size_t i = 0; i < c.count; ++i) log.Add(Note(i));
    // As they come: the first ones are said at once.
    EXPECT_EQ(out.said.size(), std::min(c.count, kShownNotices));
    log.Release();
    EXPECT_EQ(out.said, c.said);
  }
}

TEST(NoticeLog, NothingIsSaidWhileHeldAndAllOfItAfter) {
  Lines out;
  NoticeLog log(out.Writer());
  const platform::NoticeSink sink = log.Sink();
  for (std::size_t i = 0; i < kShownNotices + 2; ++i) sink(Note(i));
  // The stretch before ends: its count is said.
  log.Hold();
  const std::vector<std::string> before =
      NoteLines(0, kShownNotices) + std::vector<std::string>{"2 more notices from the server were not shown"};
  EXPECT_EQ(out.said, before);
  // A stretch of its own, from threads of their own, as searches run.
  constexpr std::size_t kThreads = 4, kEach = 1000;
  std::vector<std::thread> threads;
  for (std::size_t t = 0; t < kThreads; ++t)
    threads.emplace_back([&sink] {
      for (std::size_t i = 0; i < kEach; ++i) sink({"WARNING", "01000", "w", ""});
    });
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(out.said, before);
  log.Release();
  std::vector<std::string> after = before;
  after.insert(after.end(), kShownNotices, "server WARNING: w");
  after.push_back(std::to_string(kThreads * kEach - kShownNotices) +
                  " more notices from the server were not shown");
  EXPECT_EQ(out.said, after);
  // Said as they come again.
  sink(Note(0));
  EXPECT_EQ(out.said.back(), "server NOTICE: n0");
}

TEST(NoticeLog, AMillionHeldNoticesKeepOnlyTheLinesShown) {
  Lines out;
  NoticeLog log(out.Writer());
  log.Hold();
  const std::string big(kNoticeBytes, 'x');
  const std::size_t before = mallinfo2().uordblks;
  constexpr std::size_t kNotices = 1'000'000;
  for (std::size_t i = 0; i < kNotices; ++i) log.Add({"NOTICE", "00000", big, ""});
  const std::size_t held = mallinfo2().uordblks - before;
  // The lines shown, with room to spare; one more each would be 1 GB.
  EXPECT_LT(held, 4 * kShownNotices * kNoticeBytes);
  log.Release();
  ASSERT_EQ(out.said.size(), kShownNotices + 1);
  EXPECT_EQ(out.said.back(),
            std::to_string(kNotices - kShownNotices) + " more notices from the server were not shown");
}

}  // namespace
}  // namespace pik_app
