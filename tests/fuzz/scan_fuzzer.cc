// Fuzzes the directive scan and the loads it leads to. The first input byte
// sets the size of the pieces the auto text arrives in, and the input's
// length the size of the directive queue's chunks, a few bytes, so that
// directives run over chunk edges; the rest is the auto text. The data files
// it can name are a fixed set held in memory. The scan uses the search the
// tool would choose, or the form that the environment variable
// SCAN_FUZZER_SEARCH names; built with NIMBREL_PLAIN_SCAN, it fuzzes the
// portable search through the scan.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "auto_scan.h"
#include "directive_queue.h"
#include "hex_field.h"
#include "keyword_search.h"
#include "keyword_search_seam.h"
#include "load.h"
#include "memory_disk.h"
#include "ram_image.h"

namespace {

MemoryDataFiles& data_files() {
  static MemoryDataFiles files = [] {
    MemoryDataFiles files;
    files.files["a"].bytes = std::string(16, 'a');
    files.files["b"].bytes = "";
    files.files["c"].bytes = std::string(0x10000, 'c');
    files.files["top"].bytes = std::string(RamImage::kSize, 't');
    files.files["big"].bytes = std::string(RamImage::kSize + 1, 'g');
    files.files["dir"].measurable = false;
    files.files["fifo"].regular = false;
    files.files["out"].identity = files.output_file;
    files.files["bad"].bytes = "bad";
    files.files["bad"].readable = false;
    return files;
  }();
  return files;
}

/// The scan done the plain way, one position at a time over the whole
/// text, to hold the tool's scan to.
std::vector<LoadDirective> reference_scan(std::string text) {
  static const char keyword[] = "local dload ";
  auto fold = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; };
  std::vector<LoadDirective> found;
  for (std::size_t position = 0; position < text.size();) {
    bool match = text.size() - position >= 12;
    for (std::size_t i = 0; match && i < 12; ++i)
      match = fold(static_cast<unsigned char>(text[position + i])) == keyword[i];
    if (!match) {
      ++position;
      continue;
    }
    std::size_t name = position + 12;
    std::size_t blank = text.find(' ', name);
    std::string address;
    if (blank == std::string::npos) {
      blank = text.size();
    } else {
      text[blank] = '\0';
      std::size_t end = text.find_first_of(std::string("\n\r ", 3), blank + 1);
      address = text.substr(blank + 1, end == std::string::npos
                                           ? std::string::npos
                                           : end - blank - 1);
    }
    std::string full_name = text.substr(name, blank - name);
    found.push_back(
        {full_name.substr(0, full_name.find('\0')),
         hex_field_value(reinterpret_cast<const unsigned char*>(address.data()),
                         address.size())});
    position = name + 1;
  }
  return found;
}

bool same(const std::vector<LoadDirective>& a,
          const std::vector<LoadDirective>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i].name != b[i].name || a[i].address != b[i].address) return false;
  }
  return true;
}

/// Every form of the search that this processor runs, and the chosen one,
/// find what the portable one finds, from every place.
bool searches_agree(const std::string& text) {
  static const std::vector<KeywordSearchForm> forms = [] {
    std::vector<KeywordSearchForm> forms = keyword_search_forms();
    forms.push_back({"chosen", find_keyword, true});
    return forms;
  }();
  const auto* begin = reinterpret_cast<const unsigned char*>(text.data());
  const unsigned char* end = begin + text.size();
  for (const KeywordSearchForm& form : forms) {
    if (!form.runs_here) continue;
    for (const unsigned char* from = begin; from < end;) {
      const unsigned char* found = form.search(from, end);
      if (found != find_keyword_plain(from, end)) return false;
      from = found == end ? end : found + 1;
    }
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const char* wanted = std::getenv("SCAN_FUZZER_SEARCH");
  if (wanted == nullptr) return 0;
  for (const KeywordSearchForm& form : keyword_search_forms()) {
    if (std::strcmp(form.name, wanted) != 0) continue;
    if (!form.runs_here) {
      std::printf("The scan fuzzer can't use %s: this processor lacks it\n",
                  wanted);
      std::exit(0);
    }
    force_keyword_search(form.search);
    std::printf("The scan fuzzer uses the %s search\n", wanted);
    return 0;
  }
  std::printf("This build has no %s search\n", wanted);
  std::exit(1);
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  if (size == 0) return 0;
  std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
  std::size_t chunk_size = size % 16 + 1;
  std::vector<LoadDirective> directives = scan_text(text, text.size() + 1);

  // However the text is split into reads or views, and however small the
  // queue's chunks, the scan finds what the plain scan finds.
  if (!same(directives, reference_scan(text)) ||
      !same(scan_text(text, data[0] % 64 + 1, chunk_size), directives) ||
      !same(scan_text(text, data[0] % 64 + 12, chunk_size, true), directives) ||
      !searches_agree(text))
    std::abort();

  static std::FILE* console = std::fopen("/dev/null", "w");
  std::optional<RamImage> image = RamImage::obtain();
  if (!image || !console) std::abort();
  data_files().reads.clear();
  DirectiveQueue queue = queue_of(directives, chunk_size);
  Loader(data_files(), *image)
      .load_directives(queue, data_files().output_file, console, console);
  if (image->largest_end() > RamImage::kSize) std::abort();

  // Every section the image hands out must lie inside it.
  for (std::uint32_t start :
       {0u, image->largest_end(), image->largest_end() / 2,
        directives.empty() ? 0u : RamImage::offset_of(directives[0].address)}) {
    if (std::optional<RamImage::Section> section = image->section(start)) {
      unsigned sum = 0;
      for (std::size_t i = 0; i < section->length; i += 4096)
        sum += section->bytes[i];
      if (section->length) sum += section->bytes[section->length - 1];
      std::fprintf(console, "%u", sum);
    }
  }
  return 0;
}
