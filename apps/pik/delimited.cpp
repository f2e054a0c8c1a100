/*
 * Turns a stream of bytes into records and hands each one to a callback. ReadDelimited checks what
 * kind of input it has, then feeds chunks to a DelimitedParser; ParseDelimited drives the same
 * parser from text in memory. The parser keeps its progress in members, so a chunk may end
 * anywhere, even between CR and LF or inside a quoted field. Finish must follow the last Feed, or
 * a final record without a line end is lost. The field strings are reused for the next record, so
 * a sink must copy what it wants to keep.
 */
#include "apps/pik/delimited.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>

namespace pik_app {

namespace {

constexpr char kQuote = '"';
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
constexpr std::size_t kReadChunk = 1 << 16;

// Closes a descriptor of its own when it goes.
class Descriptor {
 public:
  // Takes a negative descriptor too, so the result of a failed open can be stored first and tested
  // afterwards; the destructor then closes nothing.
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  // A copy would close the same descriptor number twice, and the second close could hit a file
  // opened in between.
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int Get() const { return fd_; }

 private:
  int fd_;
};

// What may be read as rows: a file, a pipe or a FIFO (which <(command)
// is), and on standard input also a socket. A device could block, never
// end or change something by being read.
const char* RefusedKind(mode_t mode, bool standardInput) {
  // Null means the kind is accepted; otherwise the result is the phrase that ends the error
  // message.
  if (S_ISREG(mode) || S_ISFIFO(mode) || (standardInput && S_ISSOCK(mode))) return nullptr;
  if (S_ISDIR(mode)) return "a directory";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
  return "not a regular file, a pipe or a FIFO";
}

}  // namespace

void DelimitedParser::Fail(std::size_t line, const std::string& what) const {
  throw Failure{"input line " + std::to_string(line) + ": " + what};
}

// Adds one byte to the current field. Only quoted content comes this way; unquoted runs are
// appended whole in Feed, with a length check of their own.
void DelimitedParser::Put(char c) {
  std::string& f = fields_[used_];
  if (f.size() == kMaxFieldBytes) Fail(recordLine_, "a field is longer than 1,000,000,000 bytes");
  f.push_back(c);
}

// Leaves `fields_[used_]` existing and empty, which the appending code relies on. clear() keeps
// the string's capacity, so later records of similar size need few allocations.
void DelimitedParser::EndField() {
  ++used_;
  if (fields_.size() <= used_) fields_.emplace_back();
  else fields_[used_].clear();
}

// The views point into `fields_`, so the first field may be cleared only after the sink has
// returned. The other fields are cleared by EndField as the next record reaches them.
void DelimitedParser::EndRecord() {
  views_.assign(fields_.begin(), fields_.begin() + static_cast<std::ptrdiff_t>(used_));
  used_ = 0;
  sink_(views_, recordLine_);
  fields_[0].clear();
}

// A CR counts as a line end at once. If an LF follows, the kAfterCr state swallows it without
// counting, so CRLF advances the line number by one even when the pair is split between two
// chunks.
void DelimitedParser::LineEnd(char c) {
  ++line_;
  state_ = c == '\r' ? State::kAfterCr : State::kRecordStart;
}

void DelimitedParser::Feed(std::string_view bytes) {
  if (fields_.empty()) fields_.emplace_back();
  std::size_t i = 0;
  if (atStart_) {
    // The mark may come in pieces; what is not the mark is data.
    while (i < bytes.size() && mark_.size() < kByteOrderMark.size() && bytes[i] == kByteOrderMark[mark_.size()])
      mark_.push_back(bytes[i++]);
    // If the chunk runs out while the mark is still incomplete, neither branch is taken and
    // `atStart_` stays true, so the next call goes on comparing from where this one stopped.
    if (mark_.size() == kByteOrderMark.size()) {
      atStart_ = false;
    } else if (i < bytes.size()) {
      // Cleared before the nested Feed, which would otherwise test the held bytes for a mark
      // again. Say two bytes match and then an 'a' comes: the two are parsed as data first, and
      // the loop below goes on at the 'a'.
      atStart_ = false;
      const std::string held = std::move(mark_);
      mark_.clear();
      Feed(held);
    }
  }
  // For kLines the separator equals the line end, so it never splits a line: where a run stops,
  // the line-end test comes first and closes the record.
  const char separator = dialect_ == Dialect::kCsv ? ',' : dialect_ == Dialect::kTsv ? '\t' : '\n';
  // Lines are taken exactly: only LF ends one, a CR before it stays.
  const bool crEnds = dialect_ != Dialect::kLines;
  auto IsLineEnd = [crEnds](char b) { return b == '\n' || (crEnds && b == '\r'); };
  while (i < bytes.size()) {
    const char c = bytes[i];
    switch (state_) {
      case State::kAfterCr:
        state_ = State::kRecordStart;
        // Only an LF directly after the CR is skipped; any other byte falls through and starts a
        // new line.
        if (c == '\n') {
          ++i;
          continue;
        }
        [[fallthrough]];
      case State::kRecordStart:
        if (IsLineEnd(c)) {
          // An empty line: a record of one empty field for lines, none else.
          if (dialect_ == Dialect::kLines) {
            recordLine_ = line_;
            EndField();
            EndRecord();
          }
          LineEnd(c);
          ++i;
          continue;
        }
        // The byte is not consumed here; it falls through to be judged as the first byte of a
        // field. The line is noted now because a quoted field may move `line_` on before the
        // record ends.
        recordLine_ = line_;
        state_ = State::kFieldStart;
        [[fallthrough]];
      case State::kFieldStart:
        // A quote opens a quoted field only as the field's first byte. In a"b the state is already
        // kUnquoted, so the quote is kept as data.
        if (dialect_ == Dialect::kCsv && c == kQuote) {
          quoteLine_ = line_;
          state_ = State::kQuoted;
          ++i;
          continue;
        }
        state_ = State::kUnquoted;
        [[fallthrough]];
      case State::kUnquoted: {
        // The run of plain bytes at once.
        std::size_t end = i;
        while (end < bytes.size() && bytes[end] != separator && !IsLineEnd(bytes[end])) ++end;
        // An empty run means that `c` itself is the separator or a line end, which is handled
        // below. After a run that is not empty, the loop comes back for the byte that stopped it,
        // or leaves if the chunk is used up.
        if (end > i) {
          std::string& f = fields_[used_];
          // Compares with the room left. The subtraction cannot wrap, since neither this append
          // nor Put lets a field grow past the limit.
          if (end - i > kMaxFieldBytes - f.size()) Fail(recordLine_, "a field is longer than 1,000,000,000 bytes");
          f.append(bytes.data() + i, end - i);
          i = end;
          continue;
        }
        EndField();
        if (IsLineEnd(c)) {
          EndRecord();
          LineEnd(c);
        } else {
          state_ = State::kFieldStart;
        }
        ++i;
        continue;
      }
      case State::kQuoted:
        // Whether this quote closes the field or is half of a doubled one depends on the next
        // byte, which may be in the next chunk, hence a state of its own. "a""b" gives a"b.
        if (c == kQuote) state_ = State::kQuoteInQuoted;
        else {
          // Line ends inside quotes stay in the field. Counting the LF alone makes a CRLF here one
          // line, and keeps later line numbers in step with the input.
          if (c == '\n') ++line_;
          Put(c);
        }
        ++i;
        continue;
      case State::kQuoteInQuoted:
        if (c == kQuote) {
          Put(kQuote);
          state_ = State::kQuoted;
        } else if (c == separator) {
          EndField();
          state_ = State::kFieldStart;
        } else if (IsLineEnd(c)) {
          EndField();
          EndRecord();
          LineEnd(c);
        } else {
          Fail(line_, "a quoted field goes on after its closing quote (a quote inside it is written \"\")");
        }
        ++i;
        continue;
    }
  }
}

void DelimitedParser::Finish() {
  // The input ended part way through a possible mark, so the held bytes are data after all and
  // must be parsed before the state is examined.
  if (atStart_ && !mark_.empty()) {
    atStart_ = false;
    const std::string held = std::move(mark_);
    mark_.clear();
    Feed(held);
  }
  if (fields_.empty()) fields_.emplace_back();
  switch (state_) {
    // Reports the line where the quote was opened, since the end of the input says nothing about
    // where the mistake is. Fail does not return, so control cannot run into the next case.
    case State::kQuoted: Fail(quoteLine_, "a quoted field is not closed");
    // Input that stops after a separator still has an empty last field: "a,b," without a line end
    // gives three fields.
    case State::kFieldStart:
    case State::kUnquoted:
    case State::kQuoteInQuoted:
      EndField();
      EndRecord();
      break;
    // The last record was already delivered at its line end, so a final line break does not add an
    // empty record.
    case State::kRecordStart:
    case State::kAfterCr: break;
  }
  state_ = State::kRecordStart;
}

// Copies the fields into strings of their own, because the views handed to the sink do not outlast
// the call.
std::vector<Record> ParseDelimited(std::string_view text, Dialect dialect) {
  std::vector<Record> records;
  DelimitedParser parser(dialect, [&](const std::vector<std::string_view>& fields, std::size_t) {
    records.emplace_back(fields.begin(), fields.end());
  });
  parser.Feed(text);
  parser.Finish();
  return records;
}

void ReadDelimited(const std::string& path, Dialect dialect, const RecordSink& sink) {
  const bool standardInput = path == "-";
  const std::string name = standardInput ? "standard input" : path;
  int fd = STDIN_FILENO;
  // Set only for a path, so the descriptor is closed on return or throw, while standard input is
  // left open.
  std::optional<Descriptor> owned;
  struct stat st {};
  if (standardInput) {
    // Rows typed at the terminal would wait for an end of input that the
    // user does not know to give; the rows are meant to come from a pipe.
    if (::isatty(STDIN_FILENO))
      throw Failure{"standard input is a terminal; pipe the rows in (command | pik --tsv -) or give a file"};
  } else {
    // Looked at before it is opened: opening a device may already act.
    if (::stat(path.c_str(), &st) != 0) throw Failure{"cannot read " + name + ": " + std::strerror(errno)};
    if (const char* kind = RefusedKind(st.st_mode, false)) throw Failure{"cannot read " + name + ": " + kind};
    owned.emplace(::open(path.c_str(), O_RDONLY | O_NOCTTY | O_CLOEXEC));
    fd = owned->Get();
    if (fd < 0) throw Failure{"cannot read " + name + ": " + std::strerror(errno)};
  }
  // Checks the descriptor itself, as the path may name something else by the time it is opened.
  // For standard input this is the first look at its kind.
  if (::fstat(fd, &st) != 0) throw Failure{"cannot read " + name + ": " + std::strerror(errno)};
  if (const char* kind = RefusedKind(st.st_mode, standardInput))
    throw Failure{"cannot read " + name + ": " + kind};

  DelimitedParser parser(dialect, sink);
  std::string buffer(kReadChunk, '\0');
  for (;;) {
    const ssize_t got = ::read(fd, buffer.data(), buffer.size());
    // A signal handler that returns can interrupt the read before any data arrives; that is not an
    // error, so the read is tried again.
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) throw Failure{"cannot read " + name + ": " + std::strerror(errno)};
    if (got == 0) break;
    // The parser copies what it needs into its own fields, so the buffer can be overwritten by the
    // next read.
    parser.Feed(std::string_view(buffer.data(), static_cast<std::size_t>(got)));
  }
  parser.Finish();
}

}  // namespace pik_app
