/*
 * Checks the figures printed about an image: the summary of RAM use, section and limit, and the
 * line about its CRC-32. Each case fills an ImageFacts by position, has it printed to a stream and
 * compares the whole text, so that a changed format, digit count or rounding shows. No image or
 * load is involved.
 */
#include "image_facts.h"

#include <gtest/gtest.h>

#include <string>

#include "captured_stream.h"
#include "case_name.h"

namespace {

struct SummaryCase {
  const char* what;
  // By position: grab start, largest end, fill, limit, RAM used and bytes loaded; the CRC and its
  // place may follow. The bytes never loaded are the section's length less the loaded ones, as in
  // 0x53 - 0x50 = 0x3.
  ImageFacts facts;
  const char* text;
};

class SummaryTest : public testing::TestWithParam<SummaryCase> {};

TEST_P(SummaryTest, PrintsTheFiguresInTheirFormats) {
  std::FILE* file = std::tmpfile();
  print_summary(file, GetParam().facts);
  // Needed between writing and reading the same stream; it also takes the reading back to the
  // start.
  std::rewind(file);
  std::string text;
  char buffer[1024];
  while (std::size_t count = std::fread(buffer, 1, sizeof buffer, file))
    text.append(buffer, count);
  std::fclose(file);
  EXPECT_EQ(text, GetParam().text);
}

// RAM used is a figure of its own, not the section's length: in the last case it is 0x39 while the
// section has 0x21 bytes. The room left is the limit less the largest end, 0x98000 - 0x90021 =
// 0x7fdf.
INSTANTIATE_TEST_SUITE_P(
    Figures, SummaryTest,
    testing::Values(
        SummaryCase{"nothing loaded", {0, 0, 0, std::nullopt, 0, 0},
                    "RAM used: 0x0 of 0x200000 bytes (0.00%), largest end 00000000\n"
                    "Section: 0x0 bytes from 00000000 to 00000000, 0x0 loaded, "
                    "0x0 never loaded\n"},
        // 0x53 * 10000 / 0x200000 is 0.39...: the hundredths are cut, not
        // rounded.
        SummaryCase{"a share below a hundredth", {0x90000, 0x90053, 0, std::nullopt, 0x53, 0x50},
                    "RAM used: 0x53 of 0x200000 bytes (0.00%), largest end 00090053\n"
                    "Section: 0x53 bytes from 00090000 to 00090053, 0x50 loaded, "
                    "0x3 never loaded\n"},
        // 0x66665 * 10000 / 0x200000 = 1999.99...: 19.99, where rounding
        // would say 20.00.
        SummaryCase{"hundredths cut short", {0, 0x66665, 0, std::nullopt, 0x66665, 0x66665},
                    "RAM used: 0x66665 of 0x200000 bytes (19.99%), largest end 00066665\n"
                    "Section: 0x66665 bytes from 00000000 to 00066665, 0x66665 loaded, "
                    "0x0 never loaded\n"},
        SummaryCase{"the whole RAM, to a limit at its top",
                    {0x1FFFFF, 0x200000, 0xFF, 0x200000u, 0x200000, 1},
                    "RAM used: 0x200000 of 0x200000 bytes (100.00%), largest end 00200000\n"
                    "Section: 0x1 bytes from 001fffff to 00200000, 0x1 loaded, "
                    "0x0 never loaded\n"
                    "Limit: 00200000 of 00200000, 0x0 bytes free\n"},
        SummaryCase{"room below the limit", {0x90000, 0x90021, 0, 0x98000u, 0x39, 0x21},
                    "RAM used: 0x39 of 0x200000 bytes (0.00%), largest end 00090021\n"
                    "Section: 0x21 bytes from 00090000 to 00090021, 0x21 loaded, "
                    "0x0 never loaded\n"
                    "Limit: 00090021 of 00098000, 0x7fdf bytes free\n"}),
    case_name<SummaryCase>);

TEST(SummaryTest, TheSectionHoldsACrcAfterTheLoads) {
  CapturedStream out;
  // The CRC lies at the largest end, so the section grows from 0x21 to 0x25 bytes, and the four
  // new ones count as never loaded. RAM used and the largest end stay as the loads left them.
  ImageFacts facts{0x90000, 0x90021, 0, std::nullopt, 0x21, 0x21, 1u, 0x90021u};
  print_summary(out.get(), facts);
  EXPECT_EQ(out.text(),
            "RAM used: 0x21 of 0x200000 bytes (0.00%), largest end 00090021\n"
            "Section: 0x25 bytes from 00090000 to 00090025, 0x21 loaded, "
            "0x4 never loaded\n");
}

struct CrcLineCase {
  const char* what;
  // The fill, RAM used and loaded count are left 0, as the line shows none of them.
  ImageFacts facts;
  const char* text;
};

class CrcLineTest : public testing::TestWithParam<CrcLineCase> {};

TEST_P(CrcLineTest, TellsTheCrcWhatItCoversAndWhereItIs) {
  CapturedStream out;
  print_crc32(out.get(), GetParam().facts);
  EXPECT_EQ(out.text(), GetParam().text);
}

// A CRC stored inside the section is left out of the bytes covered: 0x21 - 4 = 0x1d. One stored
// after the loads lengthens the section instead: it still covers 0x21 bytes, but the end printed
// becomes 00090025.
INSTANTIATE_TEST_SUITE_P(
    Lines, CrcLineTest,
    testing::Values(
        CrcLineCase{"the whole section",
                    {0x10000, 0x90021, 0, std::nullopt, 0, 0, 0xB0416517u, std::nullopt},
                    "CRC-32: 0xb0416517 over 0x80021 bytes from 00010000 to 00090021\n"},
        CrcLineCase{"an empty section",
                    {0x90021, 0x90021, 0, std::nullopt, 0, 0, 0u, std::nullopt},
                    "CRC-32: 0x00000000 over 0x0 bytes from 00090021 to 00090021\n"},
        CrcLineCase{"stored inside", {0x90000, 0x90021, 0, std::nullopt, 0, 0,
                                      0xABCu, 0x90000u},
                    "CRC-32: 0x00000abc over 0x1d bytes from 00090000 to "
                    "00090021, stored at 00090000\n"},
        CrcLineCase{"stored after the loads",
                    {0x90000, 0x90021, 0, std::nullopt, 0, 0, 0xABCu, 0x90021u},
                    "CRC-32: 0x00000abc over 0x21 bytes from 00090000 to "
                    "00090025, stored at 00090021\n"}),
    case_name<CrcLineCase>);

}  // namespace
