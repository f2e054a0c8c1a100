#include "apps/pik/delimited.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

namespace pik_app {

namespace {

constexpr char kQuote = '"';

[[noreturn]] void Fail(std::size_t line, const std::string& what) {
  throw Failure{"input line " + std::to_string(line) + ": " + what};
}

}  // namespace

std::vector<Record> ParseDelimited(std::string_view text, char separator) {
  std::vector<Record> records;
  Record record;
  std::string field;
  std::size_t line = 1;
  std::size_t i = 0;
  const std::size_t n = text.size();
  auto atLineEnd = [&](std::size_t at) {
    return at < n && (text[at] == '\n' || (text[at] == '\r' && at + 1 < n && text[at + 1] == '\n'));
  };
  auto skipLineEnd = [&]() {
    i += text[i] == '\r' ? 2 : 1;
    ++line;
  };
  while (i < n) {
    // A record: fields until a line end or the end of the text.
    if (record.empty() && field.empty() && atLineEnd(i)) {
      skipLineEnd();  // an empty line
      continue;
    }
    if (text[i] == kQuote) {
      const std::size_t startLine = line;
      ++i;
      for (;;) {
        if (i >= n) Fail(startLine, "a quoted field is not closed");
        if (text[i] == kQuote) {
          if (i + 1 < n && text[i + 1] == kQuote) {
            field += kQuote;
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        if (text[i] == '\n') ++line;
        field += text[i++];
      }
      if (i < n && text[i] != separator && !atLineEnd(i))
        Fail(line, "a quoted field goes on after its closing quote (a quote inside it is written \"\")");
    } else {
      while (i < n && text[i] != separator && !atLineEnd(i)) field += text[i++];
    }
    record.push_back(std::move(field));
    field.clear();
    if (i >= n) break;
    if (text[i] == separator) {
      ++i;
      if (i >= n || atLineEnd(i)) record.emplace_back();  // a last field, empty
      if (i < n && atLineEnd(i)) {
        skipLineEnd();
        records.push_back(std::move(record));
        record.clear();
      }
      continue;
    }
    skipLineEnd();
    records.push_back(std::move(record));
    record.clear();
  }
  if (!record.empty()) records.push_back(std::move(record));
  return records;
}

std::vector<Record> ReadDelimited(const std::string& path, char separator) {
  const bool stdinput = path == "-";
  const std::string name = stdinput ? "standard input" : path;
  struct Closer {
    void operator()(std::FILE* f) const { std::fclose(f); }
  };
  std::unique_ptr<std::FILE, Closer> owned;
  std::FILE* in = stdin;
  // Rows typed at the terminal would wait for an end of input that the user
  // does not know to give; the rows are meant to come from a pipe or a file.
  if (stdinput && ::isatty(STDIN_FILENO))
    throw Failure{"standard input is a terminal; pipe the rows in (command | pik --tsv -) or give a file"};
  if (!stdinput) {
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) throw Failure{"cannot read " + name + ": a directory"};
    owned.reset(std::fopen(path.c_str(), "rb"));
    if (owned == nullptr) throw Failure{"cannot read " + name + ": " + std::strerror(errno)};
    in = owned.get();
  }
  std::string text;
  char buf[1 << 16];
  std::size_t got;
  while ((got = std::fread(buf, 1, sizeof buf, in)) > 0) text.append(buf, got);
  if (std::ferror(in)) throw Failure{"cannot read " + name + ": " + std::strerror(errno)};
  return ParseDelimited(text, separator);
}

}  // namespace pik_app
