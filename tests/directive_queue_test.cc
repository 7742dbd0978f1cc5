#include "directive_queue.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "assertions.h"
#include "memory_disk.h"

bool operator==(const LoadDirective& a, const LoadDirective& b) {
  return a.name == b.name && a.address == b.address;
}

std::ostream& operator<<(std::ostream& stream, const LoadDirective& directive) {
  return stream << '{' << testing::PrintToString(directive.name) << ", 0x"
                << std::hex << directive.address << std::dec << '}';
}

namespace {

TEST(DirectiveQueueTest, GivesBackWhatWasQueuedAcrossEveryChunkEdge) {
  // Names of every length up to past two chunks, so that each chunk size
  // puts a chunk's end at every byte of a name and of the five-byte record
  // behind it. Each address has four different bytes, two of them 0, so
  // that bytes taken from the wrong place or in the wrong order show.
  std::vector<LoadDirective> directives;
  for (std::uint32_t length = 0; length < 24; ++length) {
    std::string name;
    for (std::uint32_t i = 0; i < length; ++i)
      name += static_cast<char>('a' + (length + i) % 26);
    directives.push_back({name, 0x80000000u | length << 16 | 0x5A00u});
    directives.push_back({"\r\n" + name, 0x00C30001u + length});
  }
  for (std::size_t chunk_size : {std::size_t{1}, std::size_t{2},
                                 std::size_t{3}, std::size_t{4},
                                 std::size_t{5}, std::size_t{6},
                                 std::size_t{7}, std::size_t{11},
                                 DirectiveQueue::kDefaultChunkSize}) {
    DirectiveQueue queue = queue_of(directives, chunk_size);
    EXPECT_EQ(drain(queue), directives) << "in chunks of " << chunk_size;
  }
}

TEST(DirectiveQueueTest, FindShowsWhatIsQueuedAndLeavesIt) {
  // Across every chunk edge, after some directives are taken out too, and
  // it stops at the first that the visit takes.
  std::vector<LoadDirective> directives;
  for (std::uint32_t length = 0; length < 12; ++length)
    directives.push_back({std::string(length, static_cast<char>('a' + length)),
                          0x80000000u | length << 16 | 0x5A00u});
  for (std::size_t chunk_size : {std::size_t{1}, std::size_t{3}, std::size_t{5},
                                 DirectiveQueue::kDefaultChunkSize}) {
    for (std::size_t taken : {std::size_t{0}, std::size_t{5}}) {
      DirectiveQueue queue = queue_of(directives, chunk_size);
      LoadDirective popped;
      for (std::size_t i = 0; i < taken; ++i) queue.pop(popped);
      std::vector<LoadDirective> shown;
      EXPECT_FALSE(queue.find([&](const LoadDirective& directive) {
        shown.push_back(directive);
        return false;
      }));
      std::vector<LoadDirective> left(directives.begin() + taken, directives.end());
      EXPECT_EQ(shown, left) << "in chunks of " << chunk_size;
      shown.clear();
      EXPECT_TRUE(queue.find([&](const LoadDirective& directive) {
        shown.push_back(directive);
        return directive.name.size() == 8;
      }));
      EXPECT_EQ(shown.size(), 8 - taken + 1) << "in chunks of " << chunk_size;
      EXPECT_EQ(drain(queue), left) << "in chunks of " << chunk_size;
    }
  }
}

TEST(DirectiveQueueTest, RecordSplitThreeAndTwo) {
  // "ab" fills the first chunk; its record's NUL and two address bytes end
  // the second, and the other two begin the third.
  DirectiveQueue queue = queue_of({{"ab", 0x44332211}, {"c", 0x88776655}}, 2);
  EXPECT_EQ(drain(queue),
            (std::vector<LoadDirective>{{"ab", 0x44332211}, {"c", 0x88776655}}));
}

TEST(DirectiveQueueTest, NameLongerThanManyChunks) {
  std::string name(100000, 'n');
  name[0] = 'f';
  name.back() = 'l';
  DirectiveQueue queue = queue_of({{name, 7}, {"next", 8}}, 4096);
  EXPECT_EQ(drain(queue),
            (std::vector<LoadDirective>{{name, 7}, {"next", 8}}));
}

TEST(DirectiveQueueTest, NameAddedInPieces) {
  // The scan adds a name as it reads it, over several reads.
  DirectiveQueue queue(3);
  for (const char* piece : {"lo", "ng.", "", "b", "in"})
    queue.add_to_name(reinterpret_cast<const unsigned char*>(piece),
                      std::char_traits<char>::length(piece));
  queue.end_directive(0x80010000);
  EXPECT_FALSE(queue.empty());
  LoadDirective directive;
  queue.pop(directive);
  EXPECT_EQ(directive, (LoadDirective{"long.bin", 0x80010000}));
  EXPECT_TRUE(queue.empty());
}

TEST(DirectiveQueueTest, SpanOfTheOffsetsTheAddressesStandFor) {
  // The top two bits of an address don't place it: the span is the
  // offsets', not the addresses'.
  EXPECT_EQ(DirectiveQueue().offsets_span(), 0u);
  EXPECT_EQ(queue_of({{"a", 0x80090000}}).offsets_span(), 0u);
  EXPECT_EQ(queue_of({{"a", 0x80090000}, {"b", 0x00010000}, {"c", 0xC0100000},
                      {"d", 0x40090000}})
                .offsets_span(),
            0xF0000u);
}

TEST(DirectiveQueueDeathTest, RefusesWhatWouldNeverEnd) {
  // A chunk that holds no byte would be added forever; an empty queue has
  // no directive to take out.
  if (!assertions_checked()) GTEST_SKIP() << "this build leaves assertions out";
  EXPECT_DEATH(DirectiveQueue queue(0), "chunk_size > 0");
  EXPECT_DEATH(
      {
        DirectiveQueue queue;
        LoadDirective directive;
        queue.pop(directive);
      },
      "empty\\(\\)");
}

}  // namespace
