// The expander on its own: the window's details, damaged and foreign files,
// and failing streams.
#include <gtest/gtest.h>

#include <random>
#include <thread>

#include "platform/szdd.h"
#include "support/szdd_samples.h"
#include "szdd_test_util.h"

namespace {

using namespace platform::szdd;
using namespace zentris::test;

Bytes HeaderFor(std::uint32_t length) {
  auto h = FormatHeader({0, length});
  return Bytes(h.begin(), h.end());
}

Bytes Pair(unsigned position, unsigned length) {
  return {static_cast<std::uint8_t>(position), static_cast<std::uint8_t>((position >> 4 & 0xF0) | (length - 3))};
}

// A match at the first byte's own position reaches a whole window back,
// into the initial spaces; so does one at position 0. Then "ab" and a match
// of the "ab" just written, overlapping itself: "       abababa".
Bytes SpacesWindowFile() {
  return Concat({HeaderFor(14), {0x0C}, Pair(4080, 3), Pair(0, 4), BytesOf("ab"), Pair(4087, 5)});
}

TEST(SzddExpand, WindowStartsAsSpacesWithTheFirstByteAt4080) {
  Bytes expanded;
  ASSERT_EQ(ExpandBytes(SpacesWindowFile(), expanded), ExpandStatus::kDone);
  EXPECT_EQ(std::string(expanded.begin(), expanded.end()), "       abababa");
}

// Keeps what it is given, and expands a file of its own inside every write.
class NestingWriter final : public ByteWriter {
 public:
  bool Write(const void* data, std::size_t size) override {
    Bytes nested;
    ExpandBytes(SpacesWindowFile(), nested);
    nestedRight += std::string(nested.begin(), nested.end()) == "       abababa";
    ++writes;
    const auto* p = static_cast<const std::uint8_t*>(data);
    bytes.insert(bytes.end(), p, p + size);
    return true;
  }
  Bytes bytes;
  int writes = 0;
  int nestedRight = 0;
};

TEST(SzddExpand, EveryExpansionStartsFromItsOwnFreshWindow) {
  // After files that filled the window with other bytes, in turn, at once
  // on several threads, and from inside another expansion's writes.
  const std::string spaces = "       abababa";
  const Bytes mixed = MixedBytes(300000, 25);
  const Bytes file = CompressBytes(mixed);
  Bytes expanded;
  ASSERT_EQ(ExpandBytes(file, expanded), ExpandStatus::kDone);
  ASSERT_EQ(ExpandBytes(SpacesWindowFile(), expanded), ExpandStatus::kDone);
  EXPECT_EQ(std::string(expanded.begin(), expanded.end()), spaces);

  MemoryReader reader(file);
  NestingWriter nesting;
  ASSERT_EQ(Expand(reader, nesting).status, ExpandStatus::kDone);
  EXPECT_TRUE(nesting.bytes == mixed);
  EXPECT_GT(nesting.writes, 1);
  EXPECT_EQ(nesting.nestedRight, nesting.writes);

  std::vector<int> wrong(6, 0);
  std::vector<std::thread> threads;
  for (std::size_t t = 0; t < wrong.size(); ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 20; ++i) {
        Bytes mine;
        bool big = (i + t) % 2 == 0;
        ExpandBytes(big ? file : SpacesWindowFile(), mine);
        if (big ? mine != mixed : std::string(mine.begin(), mine.end()) != spaces) ++wrong[t];
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(wrong, std::vector<int>(wrong.size(), 0));
}

void ExpectTruncationGivesAPrefix(const Bytes& original, const Bytes& file, std::size_t stride) {
  std::size_t previous = 0;
  for (std::size_t cut = kHeaderSize; cut <= file.size(); cut += stride) {
    Bytes expanded;
    ExpandStatus status = ExpandBytes(std::span<const std::uint8_t>(file).first(cut), expanded);
    ASSERT_EQ(status, cut == file.size() ? ExpandStatus::kDone : ExpandStatus::kTruncated) << cut;
    ASSERT_LE(expanded.size(), original.size());
    ASSERT_TRUE(std::equal(expanded.begin(), expanded.end(), original.begin())) << cut;
    ASSERT_GE(expanded.size(), previous) << cut;
    previous = expanded.size();
  }
}

TEST(SzddExpand, TruncatedFilesGiveTheBytesTheyHold) {
  Bytes small = MixedBytes(6000, 21);
  ExpectTruncationGivesAPrefix(small, CompressBytes(small), 1);
  Bytes large = MixedBytes(200000, 22);
  Bytes file = CompressBytes(large);
  ExpectTruncationGivesAPrefix(large, file, 997);

  Bytes expanded;
  EXPECT_EQ(ExpandBytes(std::span<const std::uint8_t>(file).first(kHeaderSize), expanded), ExpandStatus::kTruncated);
  EXPECT_TRUE(expanded.empty());
  EXPECT_EQ(ExpandBytes(std::span<const std::uint8_t>(file).first(file.size() / 2), expanded), ExpandStatus::kTruncated);
  EXPECT_GT(expanded.size(), large.size() / 3);
}

TEST(SzddExpand, HeadersDecideWhatAFileIs) {
  Bytes good = CompressBytes(BytesOf("some text to compress, some text to compress"));
  Bytes modeB = good;
  modeB[8] = 'B';
  Bytes otherMagic = good;
  otherMagic[7] = 0x34;
  struct Case {
    const char* name;
    Bytes file;
    HeaderKind kind;
    ExpandStatus status;
  };
  const Case cases[] = {
      {"empty file", {}, HeaderKind::kNotSzdd, ExpandStatus::kNotSzdd},
      {"the magic alone", Bytes(good.begin(), good.begin() + 8), HeaderKind::kNotSzdd, ExpandStatus::kNotSzdd},
      {"one byte short of a header", Bytes(good.begin(), good.begin() + 13), HeaderKind::kNotSzdd,
       ExpandStatus::kNotSzdd},
      {"other magic", otherMagic, HeaderKind::kNotSzdd, ExpandStatus::kNotSzdd},
      {"plain text", BytesOf("SZDX plain text that is not compressed"), HeaderKind::kNotSzdd, ExpandStatus::kNotSzdd},
      {"mode B", modeB, HeaderKind::kUnknownMode, ExpandStatus::kUnknownMode},
      {"the header alone, empty file", HeaderFor(0), HeaderKind::kSzdd, ExpandStatus::kDone},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Header header;
    EXPECT_EQ(ParseHeader(c.file, header), c.kind);
    Bytes expanded;
    EXPECT_EQ(ExpandBytes(c.file, expanded), c.status);
    EXPECT_TRUE(expanded.empty());
  }
}

TEST(SzddExpand, TheHeaderLengthBoundsTheOutput) {
  Bytes input = TextBytes(50000, 23);
  Bytes file = CompressBytes(input);
  Bytes body(file.begin() + kHeaderSize, file.end());
  for (std::uint32_t length : {0u, 1u, 17u, 4096u, 49999u}) {
    Bytes expanded;
    EXPECT_EQ(ExpandBytes(Concat({HeaderFor(length), body}), expanded), ExpandStatus::kDone);
    EXPECT_TRUE(expanded == Bytes(input.begin(), input.begin() + length)) << length;
  }
  // Promising more than the data holds is a truncated file; garbage after
  // a header never makes more than the header promises.
  Bytes expanded;
  EXPECT_EQ(ExpandBytes(Concat({HeaderFor(0xFFFFFFFF), body}), expanded), ExpandStatus::kTruncated);
  EXPECT_TRUE(expanded == input);
  std::mt19937 random(5);
  for (int i = 0; i < 200; ++i) {
    std::uint32_t length = random() % 70000;
    Bytes garbage = RandomBytes(random() % 9000, i);
    ExpandStatus status = ExpandBytes(Concat({HeaderFor(length), garbage}), expanded);
    EXPECT_TRUE(status == ExpandStatus::kDone || status == ExpandStatus::kTruncated);
    EXPECT_LE(expanded.size(), length);
  }
}

TEST(SzddExpand, ReportsFailingStreamsWithWhatWasWritten) {
  Bytes input = MixedBytes(300000, 24);
  Bytes file = CompressBytes(input);

  TrickleReader failing(std::span<const std::uint8_t>(file).first(file.size() / 2), 4096, true);
  VectorWriter writer;
  ExpandResult read = Expand(failing, writer);
  EXPECT_EQ(read.status, ExpandStatus::kReadError);
  EXPECT_EQ(read.written, writer.bytes.size());
  EXPECT_TRUE(std::equal(writer.bytes.begin(), writer.bytes.end(), input.begin()));

  MemoryReader reader(file);
  FullWriter full(100000);
  ExpandResult written = Expand(reader, full);
  EXPECT_EQ(written.status, ExpandStatus::kWriteError);
  EXPECT_LE(written.written, 100000u);
  EXPECT_EQ(written.written, full.bytes.size());
}

}  // namespace
