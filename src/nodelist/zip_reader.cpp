/*
 * Unpacks the first file of a zip archive held wholly in memory. UnpackFirstFile searches
 * backwards for the end record, walks the central directory from there, and follows the chosen
 * entry's offset to its local header and data. Sizes, method and CRC come from the central
 * directory; the local header only tells where the data begin. Failures in between go through
 * Fail, which sets the reason and returns false in one step.
 */
#include "nodelist/zip_reader.h"

#include <zlib.h>

#include <cstdint>
#include <cstring>

namespace tolvane::nodelist {
namespace {

constexpr uint32_t kLocalHeader = 0x04034b50;
constexpr uint32_t kCentralHeader = 0x02014b50;
constexpr uint32_t kEndOfDirectory = 0x06054b50;
constexpr size_t kEndSize = 22;
constexpr size_t kCentralSize = 46;
constexpr size_t kLocalSize = 30;
constexpr uint16_t kStored = 0;
constexpr uint16_t kDeflated = 8;
// A packed nodelist is a few megabytes; this bounds what a damaged size field can ask for.
constexpr uint32_t kMaxUnpacked = 256U << 20;

// Little-endian, whatever the host's byte order. There is no bounds check here, so callers must
// first make sure that at + 1 lies within the bytes.
uint16_t Read16(const std::string& bytes, size_t at) {
  return static_cast<uint16_t>(static_cast<uint8_t>(bytes[at]) |
                               (static_cast<uint8_t>(bytes[at + 1]) << 8));
}

uint32_t Read32(const std::string& bytes, size_t at) {
  return static_cast<uint32_t>(Read16(bytes, at)) |
         (static_cast<uint32_t>(Read16(bytes, at + 2)) << 16);
}

bool Fail(std::string* error, const char* why) {
  *error = why;
  return false;
}

bool Inflate(const char* data, size_t length, uint32_t expected, std::string* out,
             std::string* error) {
  // The buffer gets its full size up front, because inflate writes straight into it and never
  // grows it.
  out->assign(expected, '\0');
  z_stream stream{};
  // Negative window bits select raw deflate: zip entries carry no zlib header or trailer.
  if (inflateInit2(&stream, -MAX_WBITS) != Z_OK) {
    return Fail(error, "zlib cannot start");
  }
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data));
  stream.avail_in = static_cast<uInt>(length);
  stream.next_out = reinterpret_cast<Bytef*>(out->data());
  stream.avail_out = static_cast<uInt>(expected);
  int status = inflate(&stream, Z_FINISH);
  uLong produced = stream.total_out;
  inflateEnd(&stream);
  // Data that unpack to more than expected run out of room before the stream ends; data that
  // unpack to less leave produced too small. Both fail here.
  if (status != Z_STREAM_END || produced != expected) {
    return Fail(error, "the packed data are damaged");
  }
  return true;
}

}  // namespace

bool LooksLikeZip(const std::string& bytes) {
  return bytes.size() >= 4 && Read32(bytes, 0) == kLocalHeader;
}

bool UnpackFirstFile(const std::string& archive, std::string* content, std::string* name,
                     std::string* error) {
  if (archive.size() < kEndSize) {
    return Fail(error, "too short for a zip archive");
  }
  size_t end = std::string::npos;
  size_t lowest = archive.size() > kEndSize + 0xFFFF ? archive.size() - kEndSize - 0xFFFF : 0;
  // The record may be followed by a comment of up to 65535 bytes, hence the backward search. The
  // test precedes the decrement: for 100 bytes, at starts as 79, 78 is tried first and 0 last.
  for (size_t at = archive.size() - kEndSize + 1; at-- > lowest;) {
    if (Read32(archive, at) == kEndOfDirectory) {
      end = at;
      break;
    }
  }
  if (end == std::string::npos) {
    return Fail(error, "no zip directory found");
  }
  uint16_t entries = Read16(archive, end + 10);
  size_t at = Read32(archive, end + 16);
  for (uint16_t i = 0; i < entries; ++i) {
    if (at + kCentralSize > archive.size() || Read32(archive, at) != kCentralHeader) {
      return Fail(error, "the zip directory is damaged");
    }
    uint16_t flags = Read16(archive, at + 8);
    uint16_t method = Read16(archive, at + 10);
    uint32_t crc = Read32(archive, at + 16);
    uint32_t packed = Read32(archive, at + 20);
    uint32_t size = Read32(archive, at + 24);
    uint16_t nameLength = Read16(archive, at + 28);
    uint16_t extraLength = Read16(archive, at + 30);
    uint16_t commentLength = Read16(archive, at + 32);
    size_t local = Read32(archive, at + 42);
    if (at + kCentralSize + nameLength > archive.size()) {
      return Fail(error, "the zip directory is damaged");
    }
    name->assign(archive, at + kCentralSize, nameLength);
    // Moved on before the directory test, so that continue lands on the next header. The next pass
    // checks the new position against the archive's end.
    at += kCentralSize + nameLength + extraLength + commentLength;
    if (name->empty() || name->back() == '/' || name->back() == '\\') {
      continue;
    }
    if ((flags & 1) != 0) {
      return Fail(error, "the zip entry is encrypted");
    }
    if (method != kStored && method != kDeflated) {
      return Fail(error, "the zip entry uses a packing method other than deflate");
    }
    if (size > kMaxUnpacked || packed == 0xFFFFFFFF) {
      return Fail(error, "the zip entry is too large");
    }
    if (local + kLocalSize > archive.size() || Read32(archive, local) != kLocalHeader) {
      return Fail(error, "the zip entry's header is damaged");
    }
    // The local name and extra lengths are read anew, as the extra field may differ from the
    // central one.
    size_t data = local + kLocalSize + Read16(archive, local + 26) + Read16(archive, local + 28);
    // The first test keeps the subtraction from wrapping.
    if (data > archive.size() || packed > archive.size() - data) {
      return Fail(error, "the zip entry is cut short");
    }
    if (method == kStored) {
      if (packed != size) {
        return Fail(error, "the zip entry is damaged");
      }
      content->assign(archive, data, size);
    } else if (!Inflate(archive.data() + data, packed, size, content, error)) {
      return false;
    }
    uLong check = crc32(0L, reinterpret_cast<const Bytef*>(content->data()),
                        static_cast<uInt>(content->size()));
    // On a mismatch *content and *name stay filled, so callers must go by the result.
    if (check != crc) {
      return Fail(error, "the zip entry fails its CRC-32");
    }
    return true;
  }
  return Fail(error, "the zip archive holds no file");
}

}  // namespace tolvane::nodelist
