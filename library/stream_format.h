// The control's own stream format, used by IPersistStreamInit and, inside a
// storage, by IPersistStorage. All numbers little-endian.
//
//   offset  size  field
//   0       4     signature: the bytes 'P' 'I' 'K' 'S'
//   4       2     format version: 1
//   6       2     reserved, 0
//   8       4     payload size in bytes
//   12      ...   payload: the stored properties' values in the order of
//                 their table (control/stored_properties.h), each in its
//                 type; in version 1:
//                   PikSQL     text
//                   PikHeight  16-bit signed integer
//                   PikWidth   16-bit signed integer
//                   PikTitle   text
//                   Caption    text
//                 a text is its length in 16-bit units (32-bit), then the
//                 units
//
// A reader takes its own version only. A later version raises the version
// number and keeps the five values first in the payload, so that it can
// still read version 1 streams; the payload size lets any reader check the
// whole stream before it changes anything.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "control/stored_properties.h"
#include "runtime/rt.h"

namespace pik::stream {

inline constexpr std::uint8_t kSignature[4] = {'P', 'I', 'K', 'S'};
inline constexpr std::uint16_t kVersion = 1;
inline constexpr std::size_t kHeaderSize = 12;
// Far beyond any real settings; a larger size is a damaged stream, refused
// before anything is allocated for it.
inline constexpr std::uint32_t kMaxPayload = 64u << 20;

// One value per stored property, indexed by its StoredId, each of the
// property's type (rt::Text or rt::Int16).
using Values = std::array<rt::Variant, control::kStoredCount>;

enum class Fault {
  kNone,
  kForeign,    // not our signature, or a reserved field set
  kNewer,      // a version after ours
  kOlder,      // a version before ours (there is none)
  kTruncated,  // fewer bytes than the header or the payload size says
  kCorrupt,    // a payload size or a text length that does not add up
};

// Header and payload.
std::vector<std::uint8_t> Encode(const Values& values);

// Checks a header; on success `payloadSize` is the payload's size.
Fault ReadHeader(const std::uint8_t (&header)[kHeaderSize], std::uint32_t& payloadSize);
// Reads a whole payload into `values`; `values` is untouched on a fault.
Fault ReadPayload(const std::vector<std::uint8_t>& payload, Values& values);

}  // namespace pik::stream
