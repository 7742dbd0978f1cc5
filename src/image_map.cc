#include "image_map.h"

namespace {

/// The version of the map's keys.
constexpr std::uint32_t kMapVersion = 1;

/// The length of the valid UTF-8 sequence that `bytes` begins with, or 0.
std::size_t utf8_sequence_length(std::string_view bytes) {
  auto byte = [&bytes](std::size_t i) {
    return static_cast<unsigned char>(bytes[i]);
  };
  // Read without a check, so `bytes` must not be empty; json_string's loop sees to that.
  unsigned char lead = byte(0);
  if (lead < 0x80) return 1;
  std::size_t length;
  // The bounds of the second byte rule out the overlong forms, the
  // surrogates and what lies beyond U+10FFFF.
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  // A sequence cut short by the end is invalid, and this must be known before its later bytes are
  // read.
  if (bytes.size() < length) return 0;
  if (byte(1) < low || byte(1) > high) return 0;
  for (std::size_t i = 2; i < length; ++i)
    if (byte(i) < 0x80 || byte(i) > 0xBF) return 0;
  return length;
}

/// Gathers the map's text and hands it to the side file a block at a
/// time, so that the whole map is never held.
class MapWriter {
 public:
  explicit MapWriter(StagedFile& file) : file_(file) {}

  MapWriter& operator<<(std::string_view text) {
    text_.append(text);
    if (text_.size() >= kBlock) flush();
    return *this;
  }
  MapWriter& operator<<(std::uint32_t number) {
    return *this << std::string_view(std::to_string(number));
  }

  /// Closes the file; the error number of the first write that failed,
  /// or else of the close's.
  int finish() {
    flush();
    return file_.finish(error_);
  }

 private:
  static constexpr std::size_t kBlock = 64 * 1024;

  void flush() {
    if (error_ == 0) error_ = file_.add(text_.data(), text_.size());
    text_.clear();
  }

  StagedFile& file_;
  std::string text_;
  int error_ = 0;
};

}  // namespace

std::string json_string(std::string_view bytes) {
  std::string text = "\"";
  while (!bytes.empty()) {
    auto byte = static_cast<unsigned char>(bytes[0]);
    std::size_t length = utf8_sequence_length(bytes);
    if (length == 0) {
      text += "\xEF\xBF\xBD";
      // Only one byte is passed over, so the next may start a sequence of its own: C3 41 gives
      // U+FFFD, then A.
      length = 1;
    } else if (byte == '"' || byte == '\\') {
      text += '\\';
      text += static_cast<char>(byte);
    } else if (byte < 0x20) {
      // Indexed from \b, which is 8: \n is 10 and finds 'n' at index 2. The NUL fills the place of
      // \v, which JSON gives no short form.
      static const char short_forms[] = "btn\0fr";
      if (byte >= '\b' && byte <= '\r' && byte != '\v') {
        text += '\\';
        text += short_forms[byte - '\b'];
      } else {
        static const char digits[] = "0123456789abcdef";
        text += "\\u00";
        text += digits[byte >> 4];
        text += digits[byte & 0xF];
      }
    } else {
      text.append(bytes.substr(0, length));
    }
    bytes.remove_prefix(length);
  }
  return text + "\"";
}

int MapFile::write(const LoadTracking& tracking, const ImageFacts& facts) {
  MapWriter map(*this);
  map << "{\n  \"map_version\": " << kMapVersion
      << ",\n  \"auto_file\": " << json_string(auto_file_)
      << ",\n  \"save_file\": " << json_string(output_file_)
      << ",\n  \"grab_start\": " << facts.grab_start
      << ",\n  \"largest_end\": " << facts.largest_end
      << ",\n  \"fill\": " << std::uint32_t{facts.fill};
  if (facts.limit) map << ",\n  \"limit\": " << *facts.limit;
  map << ",\n  \"ram_used\": " << facts.ram_used;
  if (facts.crc32) map << ",\n  \"crc32\": " << *facts.crc32;
  if (facts.crc32_at) map << ",\n  \"crc32_at\": " << *facts.crc32_at;
  map << ",\n  \"loads\": [";
  const LoadHistory& loads = tracking.history();
  for (std::size_t number = 0; number < loads.size(); ++number) {
    const LoadHistory::Load& load = loads[number];
    map << (number == 0 ? "\n" : ",\n") << "    {\"name\": "
        << json_string(loads.name(number)) << ", \"address\": " << load.address
        << ", \"start\": " << load.start << ", \"end\": " << load.end << "}";
  }
  map << (loads.size() == 0 ? "" : "\n  ") << "],\n  \"section\": [";
  bool first = true;
  auto add_run = [&](const ByteOwners::Run& run) {
    map << (first ? "\n" : ",\n") << "    {\"start\": " << run.start
        << ", \"end\": " << run.end << ", \"load\": ";
    if (run.load)
      map << *run.load;
    else
      map << "null";
    map << "}";
    first = false;
  };
  if (facts.crc32_at) {
    // The CRC's bytes are a run of their own, which no load wrote.
    std::uint32_t at = *facts.crc32_at;
    tracking.owners().for_each_run(facts.grab_start, at, add_run);
    add_run({at, at + CrcStamp::kLength, std::nullopt});
    tracking.owners().for_each_run(at + CrcStamp::kLength, facts.largest_end,
                                   add_run);
  } else {
    tracking.owners().for_each_run(facts.grab_start, facts.largest_end, add_run);
  }
  map << (first ? "" : "\n  ") << "]\n}\n";
  return map.finish();
}
