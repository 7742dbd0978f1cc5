#ifndef NIMBREL_SYSTEM_H
#define NIMBREL_SYSTEM_H

// Everything the tool needs of the system beyond standard C++, behind one
// interface: system_posix.cc implements it for POSIX systems and
// system_windows.cc for Windows. A port to another system is one more file
// that implements this header.
//
// Files are the system's descriptors: small integers, -1 for none.
//
// A call that fails returns the system's reason as a value, its error
// number: errno's number, or on Windows one of the system's own codes that
// errno has none for; 0 when the call worked. A call that gives nothing
// else returns the error number itself, a call that gives a value returns
// a Result. errno is read here and nowhere above.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include "text_source.h"

/// What a call that gives a value returns: the value when the call worked
/// (`error` 0), else the system's error number for why it failed.
template <typename Value>
struct Result {
  Value value{};
  int error = 0;
};

// Files

/// Tells files apart: two open files with equal identities are one file,
/// whatever names they were opened by.
struct FileIdentity {
  std::uint64_t volume;
  std::uint64_t file;
  bool operator==(const FileIdentity& other) const {
    return volume == other.volume && file == other.file;
  }
};

/// What the tool needs to know of an open file.
struct FileFacts {
  std::uint64_t length;
  /// A file on a disk, as opposed to a directory, a pipe or a device,
  /// whose length is its content's.
  bool is_regular_file;
  FileIdentity identity;
};

/// Opens `name` for reading, in binary mode; its descriptor.
Result<int> open_for_reading(const char* name);

/// Opens the data file `name` for reading, in binary mode, without waiting
/// for it: a named pipe without a writer, or a device that waits for a
/// carrier, opens at once (and is then refused by its facts), where an
/// open for reading would wait for ever. A regular file reads as it would
/// have. Its descriptor; once it is open, `facts` are the file's, or
/// nothing where file_facts can't tell them, which the open has learnt
/// anyway.
Result<int> open_data_file(const char* name, std::optional<FileFacts>& facts);

/// Opens `name` for writing, in binary mode: an existing file is emptied,
/// a missing one is created, readable and writable. Its descriptor.
Result<int> create_or_empty(const char* name);


/// The facts of an open file, as far as the system can tell them.
Result<FileFacts> file_facts(int descriptor);

/// Reads up to `capacity` bytes; how many, 0 at the end of the file. A
/// read that a signal breaks is made again.
Result<std::size_t> read_some(int descriptor, unsigned char* destination,
                              std::size_t capacity);

/// Writes `count` bytes with one write, and more only for what a short
/// write left; the error number of a write that fails.
int write_all(int descriptor, const unsigned char* bytes, std::size_t count);

/// Closes an open file; the error number when the system reports a
/// failure, which may be a write that failed late.
int close_file(int descriptor);

/// Empties the file named `name` if that name still leads to the file of
/// `identity`: a file that another process has renamed into its place is left
/// alone. False when the file is not emptied.
bool truncate_file(const char* name, const FileIdentity& identity);

/// The identity of the file that `name` leads to, or nothing when it leads
/// to none or the system can't tell which file it is.
std::optional<FileIdentity> identity_of_name(const char* name);

/// The name of the file that `name` leads to once symbolic links are
/// followed, where the system has them: `name` itself when it is no link.
/// The file there need not exist. An error when the links go round in a
/// loop or can't be read.
Result<std::string> resolve_links(const char* name);

/// Whether `name` is relative to the working directory in a way that lets it
/// be found in another directory instead, by putting that directory and a `/`
/// before it. On Windows a name that begins with either separator, or with
/// a drive, is not.
bool is_relative_name(const char* name);

/// Whether `c` separates the directories of a name: `/`, and on Windows `\`
/// too.
bool is_path_separator(char c);

/// Whether `name` leads to a file that is there and is neither a regular
/// file nor a directory: a device or a pipe, which can be written but not
/// replaced by another file.
bool leads_to_device_or_pipe(const char* name);

/// Opens the file that `name` leads to for writing where it is, neither
/// creating nor emptying it: a socket that the process has open, which
/// POSIX systems open by no name, through a copy of its descriptor. Its
/// descriptor.
Result<int> open_in_place(const char* name);

// Directories
//
// A side file's new file is made, renamed and removed by its name in
// its directory: however long the directory's own name is, the names that
// these calls take never pass the system's limit of a path.

/// A directory open for the calls below: its descriptor where the system
/// opens directories, and its name as a path's directory part, with its last
/// separator (empty for the working directory).
struct Directory {
  int descriptor = -1;
  std::string name;
};

/// Opens the directory `name`, a path's directory part; empty for the working
/// directory.
Result<Directory> open_directory(const std::string& name);

/// Closes a directory that open_directory opened.
void close_directory(const Directory& directory);

/// Creates `name` in `directory` for writing, in binary mode, as a file
/// that no one had, readable and writable as the user's files are; its
/// descriptor (error EEXIST when the name is taken).
Result<int> create_new_in(const Directory& directory, const char* name);

/// Gives the file `from` in `directory` the name `to` there in one step,
/// in place of any file that had it; the error number when that fails.
int replace_file_in(const Directory& directory, const char* from,
                    const char* to);

/// Removes the file `name` from `directory`; the error number when that
/// fails.
int remove_file_in(const Directory& directory, const char* name);

/// The identity of the file that `name` in `directory` leads to, as
/// identity_of_name tells it.
std::optional<FileIdentity> identity_in(const Directory& directory,
                                        const char* name);

/// Whether a file can be renamed to `name` in `directory`: 0 when
/// there is none by that name, or one that is no directory; EISDIR for a
/// directory; else the system's reason why no file can have that name
/// (ENAMETOOLONG for a name past the system's limit, say).
int place_error_in(const Directory& directory, const char* name);

/// This process's number, which no other running process has.
unsigned long current_pid();

/// The system's text for `error_number`, which a call here returned.
const char* system_error_text(int error_number);

// The process

/// The command line's arguments as the tool reads them, `argc` of them:
/// `argv` where the system gives them as bytes; on Windows, which gives
/// them in UTF-16, in UTF-8. They last as long as the process.
char** command_line_arguments(int& argc, char** argv);

/// Gives each standard stream that was closed when the tool started a
/// harmless place to go, so that no file the tool opens takes a standard
/// stream's place. The error number when that fails.
int open_closed_standard_streams();

/// Makes the standard output write each byte as it is given: a line feed
/// goes out alone, without the carriage return that Windows' text streams
/// put before it.
void write_standard_output_as_is();

/// Makes a write past the process's file-size limit fail like any other
/// failed write, rather than end the process.
void let_writes_fail_past_file_size_limit();

/// Whether the standard output is a terminal.
bool standard_output_is_terminal();

/// Writes out what `stream` still holds; the error number when that fails
/// or when a write to it failed earlier.
int flush_stream(std::FILE* stream);

// Signals
//
// A signal here is SIGINT, SIGTERM, SIGHUP or SIGPIPE on POSIX systems,
// and a console's Ctrl-C, Ctrl-Break or close on Windows. It undoes what
// the run has noted as unfinished, below, and then ends the process as the
// signal would have ended it.

/// Sets the signals up to undo the run's unfinished work. On POSIX
/// systems a signal that was ignored when the tool started stays ignored,
/// as `nohup` and shells ask.
void undo_unfinished_work_on_signals();

/// While one of these exists, a signal waits: a file is made and
/// noted, or renamed and forgotten, in one step as far as a
/// signal can see.
class SignalsHeld {
 public:
  SignalsHeld();
  ~SignalsHeld();
  SignalsHeld(const SignalsHeld&) = delete;
  SignalsHeld& operator=(const SignalsHeld&) = delete;
};

/// Notes the output file, open as `descriptor`, which a signal
/// empties as truncate_file does: only if `name` still leads to the file of
/// `identity` (on Windows, the file open as `descriptor`, which Windows
/// won't let another take the place of while it is open).
void note_output_file_for_signals(const char* name, int descriptor,
                                  const FileIdentity& identity);
/// Forgets the output file: the run is finished with it.
void forget_output_file_for_signals();

/// Notes a new file, named `name` in `directory` and open as `descriptor`,
/// which a signal removes; five at most, one for each side file.
/// `directory` stays open until the file is forgotten.
void note_new_file_for_signals(const Directory& directory, const char* name,
                               int descriptor);
/// Forgets a new file noted by `name` in `directory`: it has gone, or has
/// taken its place.
void forget_new_file_for_signals(const Directory& directory, const char* name);

// The auto file

/// An auto file read from its descriptor: a pipe, a terminal, or a file
/// that isn't mapped.
class ReadAutoText : public TextSource {
 public:
  explicit ReadAutoText(int descriptor) : descriptor_(descriptor) {}
  TextRead read(unsigned char* destination, std::size_t capacity) override {
    Result<std::size_t> count = read_some(descriptor_, destination, capacity);
    return {count.value, count.error};
  }

 protected:
  int descriptor_;
};

/// A regular auto file shorter than this is read: mapping it would cost
/// more calls than reading it whole does.
constexpr std::uint64_t kAutoFileReadWhole = 64 * 1024;

/// The text of the auto file open as `descriptor`, up to its first end (on
/// a terminal, one end-of-file ends it): shown in place a window at a time
/// where the system can map the file and it is not short, read otherwise.
/// A read that fails ends the text, with the system's error number.
std::unique_ptr<TextSource> open_auto_text(int descriptor);

// The RAM image's memory

/// A zero-filled block of `size` bytes, a power of two, on the system's
/// small pages; nullptr when it can't be had. Pages that are never touched
/// take no memory.
unsigned char* obtain_image_memory(std::size_t size);

/// Gives back a block that obtain_image_memory or choose_image_pages handed
/// out.
void release_image_memory(unsigned char* block, std::size_t size);

/// Tells the system, before any of the block is touched, whether to back it
/// with large pages where it can: one fault and one page to clear in place
/// of one fault a small page. Returns the block to use, which for large
/// pages may be another, aligned to its size, in place of `block`, then
/// given back.
unsigned char* choose_image_pages(unsigned char* block, std::size_t size,
                                  bool large);

#endif
