// The inline region's key decoding on any bytes: every byte is taken in
// the end (nothing is held once the wait for more is over), what comes out
// is a character, a key ncurses knows or a mouse report, and bytes that
// come in pieces decode as they do in one piece. With the cursor's
// position awaited, as the screen looks for it after each piece read: at
// most one answer, a cell of the screen, and the same keys in the same
// order either way.
#include <fuzzer/FuzzedDataProvider.h>

#include <optional>
#include <vector>

#ifndef NCURSES_WIDECHAR
#define NCURSES_WIDECHAR 1
#endif
#include <curses.h>

#include "fuzz/fuzz_check.h"
#include "platform/terminal/key_decoder.h"

namespace {

constexpr std::size_t kMaxPiece = 16;
constexpr char32_t kLastCodePoint = 0x10FFFF;
constexpr char32_t kFirstSurrogate = 0xD800, kLastSurrogate = 0xDFFF;

struct Seen {
  terminal::Input::Kind kind;
  int code;
  bool alt;
  terminal::Input::Mouse mouse;
  int mx, my;
  bool operator==(const Seen&) const = default;
};

void Check(const terminal::Input& in) {
  switch (in.kind) {
    case terminal::Input::Kind::kChar: {
      const auto c = static_cast<char32_t>(in.code);
      FUZZ_CHECK(in.code >= 0 && c <= kLastCodePoint && !(c >= kFirstSurrogate && c <= kLastSurrogate));
      break;
    }
    case terminal::Input::Kind::kKey:
      FUZZ_CHECK((in.code >= KEY_MIN && in.code <= KEY_MAX) || in.code == terminal::kKeyPasteStart ||
                 in.code == terminal::kKeyPasteEnd);
      break;
    case terminal::Input::Kind::kMouse: break;
    case terminal::Input::Kind::kPaste:   // made of keys by the reader, never decoded
    case terminal::Input::Kind::kSignal:  // the reader's, never decoded
    case terminal::Input::Kind::kNone: FUZZ_CHECK(false); break;
  }
}

struct Decoded {
  std::vector<Seen> inputs;
  std::optional<terminal::CursorPosition> position;
  bool operator==(const Decoded&) const = default;
};

// Everything decoded from `bytes` fed in pieces, with the wait for more
// over only at the end.
Decoded Decode(const std::string& bytes, const std::vector<std::size_t>& pieces, bool awaiting) {
  terminal::KeyDecoder d;
  if (awaiting) d.AwaitPosition();
  Decoded out;
  auto look = [&] {
    if (std::optional<terminal::CursorPosition> p = d.TakePosition()) {
      FUZZ_CHECK(awaiting && !out.position && p->row >= 0 && p->column >= 0);
      out.position = p;
    }
  };
  auto take = [&](bool flush) {
    while (std::optional<terminal::Input> in = d.Next(flush)) {
      Check(*in);
      out.inputs.push_back({in->kind, in->code, in->alt, in->mouse, in->mx, in->my});
    }
  };
  std::size_t at = 0;
  for (std::size_t n : pieces) {
    d.Feed(std::string_view(bytes).substr(at, n));
    at += n;
    look();
    // Once the answer is in, the keys are read as they come.
    if (!d.Awaiting()) take(false);
  }
  d.Feed(std::string_view(bytes).substr(at));
  look();
  d.StopAwaiting();
  take(true);
  look();
  FUZZ_CHECK(!d.Holding());
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  const std::size_t piece = in.ConsumeIntegralInRange<std::size_t>(1, kMaxPiece);
  const bool awaiting = in.ConsumeBool();
  const std::string bytes = in.ConsumeRemainingBytesAsString();
  std::vector<std::size_t> pieces;
  for (std::size_t at = 0; at + piece < bytes.size(); at += piece) pieces.push_back(piece);
  FUZZ_CHECK(Decode(bytes, pieces, awaiting) == Decode(bytes, {}, awaiting));
  return 0;
}
