// SZDD against its anchors, side by side in one run (the synthetic inputs
// are the same bytes on every machine, the real files this machine's):
// - expansion against libmspack at its fastest use (one decompressor,
//   memory to a preallocated buffer), ours memory to a preallocated buffer
//   as well: at least 5 times its throughput on a 30 MB program-like mix
//   (mscompress's file and ours) and on incompressible binary input, at
//   least 3 times on runs of zeros and on 10,000 small files;
// - compression: never larger than mscompress on the mix and on text,
//   incompressible, run-length and small inputs;
// - compression of real files of this machine, copied as they are into a
//   temporary directory, in name order (the programs of /usr/bin and the
//   shared libraries of /usr/lib, 4 MB of each, and 2 MB of the documents
//   of /usr/share/doc that are not compressed already, no file above
//   1 MB): never larger than mscompress,
//   and at least 8 times faster, both file to file: mscompress at its
//   fastest, one run over all the files of a set, against our compressor in
//   this process reading each file and writing its compressed form.
// A ratio is the anchor's time over ours: above 1 when ours is faster.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <utility>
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
constexpr double kCompressFigure = 8.0;
constexpr int kRuns = 5;
constexpr int kRunsInTurn = 9;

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

// Best times of two pieces of work run in turn, so that a busy spell of the
// machine slows both rather than one.
std::pair<double, double> BestSecondsInTurn(const std::function<void()>& first, const std::function<void()>& second,
                                            int runs = kRunsInTurn) {
  double bestFirst = 1e300, bestSecond = 1e300;
  for (int i = 0; i < runs; ++i) {
    bestFirst = std::min(bestFirst, Seconds(first));
    bestSecond = std::min(bestSecond, Seconds(second));
  }
  return {bestFirst, bestSecond};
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
  auto [oursSeconds, theirSeconds] = BestSecondsInTurn(
      [&] {
        for (const Bytes& file : files) OursExpand(file, ours);
      },
      [&] {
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

// Real files of one kind, copied into a directory of their own.
struct FileSet {
  const char* name;
  std::vector<std::string> paths;
  std::uintmax_t bytes = 0;
};

Bytes ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

bool IsElf(const std::filesystem::path& path) {
  char magic[4] = {};
  std::ifstream in(path, std::ios::binary);
  return in.read(magic, 4) && std::memcmp(magic,
                                          "\x7F"
                                          "ELF",
                                          4) == 0;
}

// Files that are already compressed would measure nothing.
bool IsDocument(const std::filesystem::path& path) {
  static const char* const kCompressed[] = {".gz", ".xz", ".bz2", ".zst", ".zip", ".png", ".jpg", ".gif", ".svgz"};
  std::string extension = path.extension().string();
  return std::none_of(std::begin(kCompressed), std::end(kCompressed), [&](const char* e) { return extension == e; });
}

// The regular files under `from` (links left out) that `keep` accepts, in
// name order, copied as they are into `into` until they hold `budget` bytes.
FileSet CopyFiles(const char* name, const std::string& from, bool (*keep)(const std::filesystem::path&),
                  std::uintmax_t budget, const std::string& into) {
  namespace fs = std::filesystem;
  constexpr std::uintmax_t kLargest = 1'000'000;  // no one file takes a set's whole budget
  std::vector<fs::path> found;
  std::error_code error;
  for (fs::recursive_directory_iterator it(from, fs::directory_options::skip_permission_denied, error), end; it != end;
       it.increment(error)) {
    if (error) break;
    std::error_code ignored;
    if (it->is_regular_file(ignored) && !it->is_symlink(ignored)) found.push_back(it->path());
  }
  std::sort(found.begin(), found.end());
  FileSet set{name, {}, 0};
  fs::create_directories(into);
  for (const fs::path& path : found) {
    std::error_code failed;
    std::uintmax_t size = fs::file_size(path, failed);
    if (failed || size == 0 || size > kLargest || set.bytes + size > budget || !keep(path)) continue;
    std::string target = into + "/" + std::to_string(set.paths.size()) + path.extension().string();
    if (!fs::copy_file(path, target, failed)) continue;
    set.paths.push_back(target);
    set.bytes += size;
  }
  return set;
}

std::uintmax_t TotalSize(const std::vector<std::string>& paths, const char* suffix) {
  std::uintmax_t total = 0;
  for (const std::string& path : paths) total += std::filesystem::file_size(path + suffix);
  return total;
}

// Both compressors over one set, file to file, best times in turn.
bool CompareRealCompression(const FileSet& set) {
  if (set.paths.empty()) return Check(false, set.name);
  // Each side starts without its outputs: mscompress will not replace one.
  auto removeAll = [&](const char* suffix) {
    for (const std::string& path : set.paths) std::filesystem::remove(path + suffix);
  };
  auto ours = [&] {
    removeAll(".zs");
    for (const std::string& path : set.paths) {
      Bytes compressed = szdd::CompressBytes(ReadBytes(path));
      std::ofstream out(path + ".zs", std::ios::binary | std::ios::trunc);
      out.write(reinterpret_cast<const char*>(compressed.data()), static_cast<std::streamsize>(compressed.size()));
    }
  };
  bool ran = true;
  auto theirs = [&] {
    removeAll("_");
    ran = MscompressFiles(set.paths) && ran;
  };
  auto [oursSeconds, theirSeconds] = BestSecondsInTurn(ours, theirs, 3);
  if (!Check(ran, "mscompress ran")) return false;
  std::uintmax_t oursBytes = TotalSize(set.paths, ".zs");
  std::uintmax_t theirBytes = TotalSize(set.paths, "_");
  bool same = true;
  for (const std::string& path : set.paths) {
    Bytes expanded;
    same = same && szdd::ExpandBytes(ReadBytes(path + ".zs"), expanded) == szdd::ExpandStatus::kDone &&
           expanded == ReadBytes(path);
  }
  double ratio = theirSeconds / oursSeconds;
  std::printf(
      "compress %-28s %5zu files %5.1f MB   ours %.3f s %9ju bytes   mscompress %.3f s %9ju bytes   speed %.1fx "
      "(figure %.0fx)\n",
      set.name, set.paths.size(), static_cast<double>(set.bytes) / 1e6, oursSeconds, oursBytes, theirSeconds,
      theirBytes, ratio, kCompressFigure);
  bool ok = Check(same, "our compressed files expand to the originals");
  ok = Check(oursBytes <= theirBytes, set.name) && ok;
  return Check(ratio >= kCompressFigure, set.name) && ok;
}

bool CompareRealFiles(const std::string& work) {
  const FileSet sets[] = {
      CopyFiles("programs of /usr/bin", "/usr/bin", IsElf, 4'000'000, work + "/bin"),
      CopyFiles("libraries of /usr/lib", "/usr/lib", IsElf, 4'000'000, work + "/lib"),
      CopyFiles("documents of /usr/share/doc", "/usr/share/doc", IsDocument, 2'000'000, work + "/doc"),
  };
  bool ok = true;
  for (const FileSet& set : sets) ok = CompareRealCompression(set) && ok;
  return ok;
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
  // Memory to memory against the program: shown, not a figure (the real
  // files below are).
  std::printf("compress mix 30 MB   ours %.3f s %zu bytes   mscompress %.3f s %zu bytes   speed %.1fx\n", oursSeconds,
              ours.size(), theirSeconds, theirs->size(), theirSeconds / oursSeconds);
  ok = Check(ours.size() <= theirs->size(), "compressed size of the mix") && ok;
  ok = CompareRealFiles(work.Path()) && ok;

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
