/*
 * Turns the parsed command line into what the loads need. The records are built first, then the
 * options take pointers to them, so the records must stay in place while a loader uses those
 * options. After the loads, the same record of written bytes steers the fill.
 */
#include "load_records.h"

LoadRecords::LoadRecords(const CommandLine& line, const SideFiles& side_files,
                         std::size_t directive_count) {
  // The CRC's place is checked against the loads' places and names.
  if (side_files.need_load_tracking() || line.overlap != OverlapMode::allow ||
      line.crc32_at)
    tracking.emplace(line.overlap, RamImage::kSize, directive_count);
  // grab() dereferences this record whenever a fill is given, so the condition must go on covering
  // `fill`.
  if (side_files.need_loaded_bytes() || line.fill || line.summary)
    loaded.emplace(RamImage::kSize);
}

LoadOptions load_options_for(const CommandLine& line, LoadRecords& records,
                             SideFiles& side_files, DeclaredList& declared) {
  LoadOptions options;
  options.data_folder = line.data_folder;
  options.limit = line.limit;
  options.quiet = line.quiet;
  options.tracking = records.tracking_if_kept();
  if (records.loaded) options.loaded = &*records.loaded;
  options.side_files = &side_files;
  if (line.declared_list != nullptr) options.declared = &declared;
  return options;
}

void fill_unloaded(RamImage& image, const LoadedBytes& loaded,
                   std::uint32_t grab_start, std::uint8_t fill) {
  // Stops at the largest end, so the image past the section is left alone.
  loaded.for_each_unloaded_run(grab_start, image.largest_end(),
                               [&](std::uint32_t start, std::uint32_t end) {
                                 image.fill(start, end, fill);
                               });
}
