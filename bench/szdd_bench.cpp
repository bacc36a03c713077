// SZDD against its anchors, side by side in one run (deterministic inputs:
// the same bytes on every machine):
// - expansion against libmspack at its fastest use (one decompressor,
//   memory to a preallocated buffer), ours memory to a preallocated buffer
//   as well: at least 5 times its throughput on a 30 MB program-like mix
//   (mscompress's file and ours) and on incompressible binary input, at
//   least 3 times on runs of zeros and on 10,000 small files;
// - compression: never larger than mscompress on the mix and on text,
//   incompressible, run-length and small inputs, and at least 20 times
//   faster than mscompress on the mix (the program, file to file, against
//   our compressor memory to memory).
// A ratio is the anchor's time over ours: above 1 when ours is faster.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "anchors/szdd_anchors.h"
#include "platform/szdd.h"
#include "support/szdd_samples.h"
#include "support/temp_machine.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using namespace zentris::anchors;
using namespace zentris::test;
namespace szdd = platform::szdd;

constexpr double kExpandFigure = 5.0;
constexpr double kRunsExpandFigure = 3.0;
constexpr double kSmallFilesExpandFigure = 3.0;
constexpr double kCompressFigure = 20.0;
constexpr int kRuns = 5;

double Seconds(const std::function<void()>& work) {
  auto start = std::chrono::steady_clock::now();
  work();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double BestSeconds(const std::function<void()>& work) {
  double best = 1e300;
  for (int i = 0; i < kRuns; ++i) best = std::min(best, Seconds(work));
  return best;
}

bool Check(bool ok, const char* what) {
  if (!ok) std::printf("MISSED: %s\n", what);
  return ok;
}

// Our writer's counterpart of the anchor's output: a preallocated buffer.
class BufferWriter final : public szdd::ByteWriter {
 public:
  explicit BufferWriter(std::span<std::uint8_t> buffer) : next_(buffer.data()), end_(buffer.data() + buffer.size()) {}
  bool Write(const void* data, std::size_t size) override {
    if (size > static_cast<std::size_t>(end_ - next_)) return false;
    std::memcpy(next_, data, size);
    next_ += size;
    return true;
  }

 private:
  std::uint8_t* next_;
  std::uint8_t* end_;
};

std::size_t OursExpand(const Bytes& file, std::span<std::uint8_t> output) {
  szdd::MemoryReader reader(file);
  BufferWriter writer(output);
  szdd::ExpandResult result = szdd::Expand(reader, writer);
  return result.status == szdd::ExpandStatus::kDone ? result.written : 0;
}

std::size_t TheirExpand(MspackExpander& anchor, const Bytes& file, std::span<std::uint8_t> output) {
  MspackExpander::Result result = anchor.Expand(file, output);
  return result.error == 0 ? result.written : 0;
}

// Expands every file with both, checks both give the originals, prints the
// throughputs and their ratio.
bool CompareExpansion(const char* name, const std::vector<Bytes>& files, const std::vector<Bytes>& originals,
                      double figure) {
  std::size_t total = 0, largest = 0;
  for (const Bytes& original : originals) {
    total += original.size();
    largest = std::max(largest, original.size());
  }
  Bytes ours(largest), theirs(largest);
  MspackExpander anchor;
  bool same = true;
  for (std::size_t i = 0; i < files.size(); ++i) {
    const Bytes& original = originals[i];
    std::size_t mine = OursExpand(files[i], ours), their = TheirExpand(anchor, files[i], theirs);
    same = same && mine == original.size() && their == original.size() &&
           std::equal(original.begin(), original.end(), ours.begin()) &&
           std::equal(original.begin(), original.end(), theirs.begin());
  }
  double oursSeconds = BestSeconds([&] {
    for (const Bytes& file : files) OursExpand(file, ours);
  });
  double theirSeconds = BestSeconds([&] {
    for (const Bytes& file : files) TheirExpand(anchor, file, theirs);
  });
  double mb = static_cast<double>(total) / 1e6;
  double ratio = theirSeconds / oursSeconds;
  std::printf("expand %-22s ours %7.1f MB/s   libmspack %6.1f MB/s   ratio %5.1fx (figure %.0fx)\n", name,
              mb / oursSeconds, mb / theirSeconds, ratio, figure);
  bool ok = Check(same, "expanded bytes differ");
  return Check(ratio >= figure, name) && ok;
}

bool CompareExpansion(const char* name, const Bytes& file, const Bytes& original, double figure) {
  return CompareExpansion(name, std::vector<Bytes>{file}, std::vector<Bytes>{original}, figure);
}

// Members of a package of the shape users meet: mostly small, a few KB at most.
bool CompareSmallFiles() {
  constexpr int kFiles = 10'000;
  std::vector<Bytes> originals, files;
  for (int i = 0; i < kFiles; ++i) {
    std::size_t size = 200 + static_cast<std::size_t>(i * 7919 % 3900);
    originals.push_back(i % 2 ? MixedBytes(size, 100 + i) : TextBytes(size, 100 + i));
    files.push_back(szdd::CompressBytes(originals.back()));
  }
  return CompareExpansion("10,000 files 0.2-4 KB", files, originals, kSmallFilesExpandFigure);
}

}  // namespace

int main() {
  if (MscompressPath().empty()) {
    std::printf("mscompress is not installed (Debian package mscompress)\n");
    return 1;
  }
  zentris::test::TempDirectory work;
  bool ok = true;

  const Bytes mix = MixedBytes(30'000'000, 2024);
  Bytes ours;
  double oursSeconds = BestSeconds([&] { ours = szdd::CompressBytes(mix); });
  std::optional<Bytes> theirs;
  double theirSeconds = Seconds([&] { theirs = Mscompress(mix, work.Path()); });
  if (!Check(theirs.has_value(), "mscompress ran")) return 1;
  double ratio = theirSeconds / oursSeconds;
  std::printf("compress mix 30 MB   ours %.3f s %zu bytes   mscompress %.3f s %zu bytes   speed %.1fx (figure %.0fx)\n",
              oursSeconds, ours.size(), theirSeconds, theirs->size(), ratio, kCompressFigure);
  ok = Check(ratio >= kCompressFigure, "compression speed") && ok;
  ok = Check(ours.size() <= theirs->size(), "compressed size of the mix") && ok;

  ok = CompareExpansion("mix, mscompress file", *theirs, mix, kExpandFigure) && ok;
  ok = CompareExpansion("mix, our file", ours, mix, kExpandFigure) && ok;
  const Bytes binary = RandomBytes(8'000'000, 2025);
  ok = CompareExpansion("binary 8 MB", szdd::CompressBytes(binary), binary, kExpandFigure) && ok;
  const Bytes zeros(16'000'000, 0);
  ok = CompareExpansion("runs: zeros 16 MB", szdd::CompressBytes(zeros), zeros, kRunsExpandFigure) && ok;
  ok = CompareSmallFiles() && ok;

  const struct {
    const char* name;
    Bytes bytes;
  } inputs[] = {
      {"text 4 MB", TextBytes(4'000'000, 1)},
      {"random 1 MB", RandomBytes(1'000'000, 2)},
      {"zeros 1 MB", Bytes(1'000'000, 0)},
      {"mix 64 KB", MixedBytes(65'536, 3)},
      {"text 100 B", TextBytes(100, 4)},
  };
  for (const auto& input : inputs) {
    Bytes mine = szdd::CompressBytes(input.bytes);
    auto made = Mscompress(input.bytes, work.Path());
    if (!Check(made.has_value(), "mscompress ran")) return 1;
    std::printf("compress %-12s ours %9zu bytes   mscompress %9zu bytes   %+.2f%%\n", input.name, mine.size(),
                made->size(), 100.0 * (static_cast<double>(mine.size()) / static_cast<double>(made->size()) - 1));
    ok = Check(mine.size() <= made->size(), input.name) && ok;
  }
  std::printf(ok ? "szdd: all figures reached\n" : "szdd: figures missed\n");
  return ok ? 0 : 1;
}
