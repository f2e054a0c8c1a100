/*
 * Turns the stored property values into little-endian bytes and back. The payload carries no names
 * or type tags: Encode and ReadPayload both walk control::kStoredProperties, so the order and
 * types in that table are the format. Reading takes two steps: ReadHeader judges the header and
 * yields the payload size, then ReadPayload decodes the bytes after it.
 */
#include "stream_format.h"

#include <cstring>

namespace pik::stream {

namespace {

void Put16(std::vector<std::uint8_t>& out, std::uint16_t v) {
  out.push_back(static_cast<std::uint8_t>(v & 0xFF));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
}

void Put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>((v >> (8 * i)) & 0xFF));
}

// The length counts UTF-16 units, not bytes: "AB" becomes 02 00 00 00 41 00 42 00.
void PutText(std::vector<std::uint8_t>& out, const rt::Text& t) {
  Put32(out, static_cast<std::uint32_t>(t.size()));
  for (char16_t c : t) Put16(out, static_cast<std::uint16_t>(c));
}

std::uint16_t Get16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
std::uint32_t Get32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

// Reads the payload front to back; every read checks what is left.
class Reader {
 public:
  // Keeps a bare pointer, so the vector must outlive the reader unchanged.
  explicit Reader(const std::vector<std::uint8_t>& bytes) : p_(bytes.data()), left_(bytes.size()) {}
  bool Int16(rt::Int16& v) {
    if (left_ < 2) return false;
    v = static_cast<rt::Int16>(Get16(p_));
    Skip(2);
    return true;
  }
  bool Text(rt::Text& t) {
    if (left_ < 4) return false;
    const std::uint32_t n = Get32(p_);
    Skip(4);
    // Checked before the resize, so a corrupt length cannot ask for a huge buffer. Dividing avoids
    // overflow in 2 * n: with 5 bytes left, n may be at most 2.
    if (n > left_ / 2) return false;
    t.resize(n);
    for (std::uint32_t i = 0; i < n; ++i) t[i] = static_cast<char16_t>(Get16(p_ + 2 * i));
    Skip(2 * static_cast<std::size_t>(n));
    return true;
  }
  bool AtEnd() const { return left_ == 0; }

 private:
  // Callers compare left_ first; the unsigned count would wrap otherwise.
  void Skip(std::size_t n) {
    p_ += n;
    left_ -= n;
  }
  const std::uint8_t* p_;
  std::size_t left_;
};

}  // namespace

std::vector<std::uint8_t> Encode(const Values& values) {
  std::vector<std::uint8_t> payload;
  for (std::size_t i = 0; i < control::kStoredCount; ++i) {
    if (control::kStoredProperties[i].type == control::StoredType::kText)
      PutText(payload, std::get<rt::Text>(values[i]));
    else Put16(payload, static_cast<std::uint16_t>(std::get<rt::Int16>(values[i])));
  }

  std::vector<std::uint8_t> out(std::begin(kSignature), std::end(kSignature));
  Put16(out, kVersion);
  // ReadHeader answers kForeign unless this field is 0.
  Put16(out, 0);
  Put32(out, static_cast<std::uint32_t>(payload.size()));
  out.insert(out.end(), payload.begin(), payload.end());
  return out;
}

Fault ReadHeader(const std::uint8_t (&h)[kHeaderSize], std::uint32_t& payloadSize) {
  if (std::memcmp(h, kSignature, sizeof kSignature) != 0) return Fault::kForeign;
  const std::uint16_t version = Get16(h + 4);
  if (version > kVersion) return Fault::kNewer;
  if (version < kVersion) return Fault::kOlder;
  if (Get16(h + 6) != 0) return Fault::kForeign;
  payloadSize = Get32(h + 8);
  // Too large a size is still stored in payloadSize, so go by the result first.
  if (payloadSize > kMaxPayload) return Fault::kCorrupt;
  return Fault::kNone;
}

Fault ReadPayload(const std::vector<std::uint8_t>& payload, Values& values) {
  // Filled apart, so that a failure half-way leaves the caller's values untouched.
  Values v;
  Reader r(payload);
  for (std::size_t i = 0; i < control::kStoredCount; ++i) {
    if (control::kStoredProperties[i].type == control::StoredType::kText) {
      rt::Text t;
      if (!r.Text(t)) return Fault::kCorrupt;
      v[i] = std::move(t);
    } else {
      rt::Int16 n = 0;
      if (!r.Int16(n)) return Fault::kCorrupt;
      v[i] = n;
    }
  }
  // Bytes left over mean the payload was not written from this table.
  if (!r.AtEnd()) return Fault::kCorrupt;
  values = std::move(v);
  return Fault::kNone;
}

}  // namespace pik::stream
