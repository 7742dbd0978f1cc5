#ifndef NIMBREL_AUTO_SCAN_H
#define NIMBREL_AUTO_SCAN_H

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

/// Supplies the text of an auto file, a piece at a time.
class TextSource {
 public:
  virtual ~TextSource() = default;
  /// Reads up to `capacity` bytes into `destination` and returns how many;
  /// 0 once the text has ended or can't be read further.
  virtual std::size_t read(unsigned char* destination, std::size_t capacity) = 0;
};

/// One `local dload` directive of an auto file.
struct LoadDirective {
  /// The data file's name up to its first NUL byte, as it is printed and
  /// opened; line-end bytes inside it stay.
  std::string name;
  /// The target address as written, not yet folded to an image offset.
  std::uint32_t address;
};

/// Finds the load directives of an auto text, in the order the loader meets
/// them, in one pass over the text that holds only a window of it in memory.
///
/// The keyword matches in any letter case and anywhere in the text. The
/// blank that ends a name is turned into a NUL as the directive is read,
/// and the search goes on from the name's second byte: so a keyword can't
/// match across a name's end, while one in an address field still does.
class DirectiveScanner {
 public:
  /// Obtains the scan's buffer; false when the memory can't be had.
  bool obtain_buffer();

  enum class Result { kScanned, kOutOfMemory };
  /// Reads `source` to its end and appends its directives to `directives`.
  Result scan(TextSource& source, std::vector<LoadDirective>& directives);

 private:
  bool have(std::size_t count);
  bool read_more();
  bool keyword_at(std::size_t index) const;
  std::size_t find_keyword() const;
  LoadDirective read_directive();

  struct Free {
    void operator()(unsigned char* block) const { std::free(block); }
  };
  std::unique_ptr<unsigned char, Free> bytes_;
  std::size_t capacity_ = 0;
  // The text not yet passed over is bytes_[start_, end_); ended_ once the
  // source has nothing more.
  std::size_t start_ = 0;
  std::size_t end_ = 0;
  bool ended_ = false;
  bool out_of_memory_ = false;
  TextSource* source_ = nullptr;
};

#endif
