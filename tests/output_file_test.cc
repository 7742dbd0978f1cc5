/*
 * Checks that a write leaves the output file holding the whole section, or empties it and reports
 * the reason on the error stream. Tests of failures choose the failing call through FailingFiles
 * before the file is created, then look at the content and the message left behind.
 */
#include "output_file.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <optional>
#include <string>

#include "captured_stream.h"
#include "case_name.h"
#include "failing_files.h"
#include "ram_image.h"
#include "system.h"
#include "test_folder.h"

namespace {

using Call = FailingFiles::Call;

const std::string kSection = "the whole section";

class OutputFileTest : public TestFolder {
 protected:
  void SetUp() override {
    TestFolder::SetUp();
    // Earlier text tells an untouched file from an emptied one: it must survive a failed create.
    put("out", "an earlier output file");
  }
  void TearDown() override {
    forget_output_file_for_signals();
    TestFolder::TearDown();
  }

  /// Creates the output file "out" through `files` and writes the section
  /// into it; whether that worked.
  bool write(FailingFiles& files) {
    OutputFile output(path("out").c_str(), files);
    // A failed create returns false with no message written here; its error number is dropped.
    if (output.create() != 0) return false;
    RamImage::Section section{
        reinterpret_cast<const unsigned char*>(kSection.data()),
        kSection.size()};
    return output.write_whole_or_empty(section, err.get());
  }

  CapturedStream err;
};

TEST_F(OutputFileTest, AWriteThatWorksLeavesTheWholeSection) {
  FailingFiles files;
  EXPECT_TRUE(write(files));
  EXPECT_EQ(content("out"), kSection);
  EXPECT_EQ(err.text(), "");
  // Truncation belongs to the failure path alone.
  EXPECT_EQ(files.made(Call::truncate), 0);
}

TEST_F(OutputFileTest, ACreateThatFailsSaysWhy) {
  FailingFiles files;
  files.fail(Call::create_or_empty, 1, EACCES);
  OutputFile output(path("out").c_str(), files);
  EXPECT_EQ(output.create(), EACCES);
  EXPECT_EQ(content("out"), "an earlier output file");
}

struct FailureCase {
  const char* what;
  Call call;
};

class OutputFileFailureTest : public OutputFileTest,
                              public testing::WithParamInterface<FailureCase> {};

TEST_P(OutputFileFailureTest, LeavesTheFileEmptyAndSaysWhy) {
  FailingFiles files;
  files.fail(GetParam().call, 1);
  EXPECT_FALSE(write(files));
  EXPECT_EQ(content("out"), "");
  EXPECT_EQ(err.text(), std::string("Can't write output file!\n: ") +
                            system_error_text(ENOSPC) + "\n");
  // When only the close fails, the section has already been written, so the file must still be
  // emptied.
  EXPECT_EQ(files.made(Call::truncate), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Calls, OutputFileFailureTest,
    testing::Values(FailureCase{"a write that fails half way", Call::write},
                    FailureCase{"a close that fails", Call::close}),
    case_name<FailureCase>);

TEST_F(OutputFileTest, ATruncationThatFailsStillFailsTheWriteOnce) {
  // The truncation is what empties the file: without it, half the section
  // stays.
  FailingFiles files;
  files.fail(Call::write, 1);
  files.fail(Call::truncate, 1, EIO);
  EXPECT_FALSE(write(files));
  // Half of the 17 bytes, rounded down, is 8, so "the whol" stays.
  EXPECT_EQ(content("out"), kSection.substr(0, kSection.size() / 2));
  // The message gives the write's error, ENOSPC, and the truncation's EIO adds no second one.
  EXPECT_EQ(err.text(), std::string("Can't write output file!\n: ") +
                            system_error_text(ENOSPC) + "\n");
}

}  // namespace
