#include "toolkit/package/archive_log.h"

#include <new>
#include <unordered_set>
#include <vector>

#include "platform/files.h"
#include "platform/registry.h"
#include "platform/text.h"
#include "toolkit/files/directory_tree.h"
#include "toolkit/files/file_path.h"
#include "toolkit/package/package_errors.h"
#include "toolkit/package/package_file.h"
#include "toolkit/package/shared_dlls.h"
#include "toolkit/package/word_list.h"
#include "toolkit/registry/registry_key.h"
#include "toolkit/setup/message_format.h"
#include "toolkit/setup/message_sink.h"

namespace package {
namespace {
constexpr std::u16string_view kCurrentVersionKey = u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion";
constexpr std::u16string_view kDefaultCommonFiles = u"c:\\Program files\\Common files";

std::u16string CommonFilesFolder() {
  setup::RegistryKey key(platform::HkeyLocalMachine(), std::u16string(kCurrentVersionKey));
  std::u16string folder;
  if (!key.ReadString(u"CommonFilesDir", folder)) folder = kDefaultCommonFiles;
  return folder;
}

// The log is 8-bit text in the runtime's default locale, where each byte is
// the character of the same value.
std::u16string BytesToText(std::string_view bytes) {
  std::u16string text(bytes.size(), u'\0');
  for (std::size_t i = 0; i < bytes.size(); ++i) text[i] = static_cast<unsigned char>(bytes[i]);
  return text;
}

// Paths seen by one replay, in the order first seen.
class PathSet {
 public:
  bool Insert(const std::u16string& path) {
    if (!seen_.insert(path).second) return false;
    order_.push_back(path);
    return true;
  }
  bool Contains(const std::u16string& path) const { return seen_.count(path) != 0; }
  const std::vector<std::u16string>& InOrder() const { return order_; }

 private:
  std::unordered_set<std::u16string> seen_;
  std::vector<std::u16string> order_;
};
}  // namespace

ArchiveLog::ArchiveLog(std::u16string_view component) {
  files::FilePath logPath(CommonFilesFolder(), files::kStyleDrivePath);
  logPath.Append(u"KELDRIM");
  logPath.Append(setup::FormatText(u"%s.arclog", {component}));
  path = logPath.Text();
}

void ArchiveLog::ReportFileError(int cause) const {
  setup::Report(setup::kLevelDetail, u"File error processing %s - %d", path, cause);
}

int ArchiveLog::Open() {
  if (file) return 1;
  setup::Report(setup::kLevelDetail, u"Opening archive log %s", path);
  try {
    file = std::make_unique<TextFile>(path, TextFile::Mode::kAppend);
  } catch (const FileException& error) {
    ReportFileError(error.cause);
    return 0;
  }
  return 1;
}

int ArchiveLog::Append(std::u16string_view section, std::u16string_view filePath, int shared) {
  if (!Open()) return 0;
  std::u16string line;
  line.append(section).append((shared & 1) ? u" S \"" : u" - \"").append(filePath).append(u"\"\n");
  try {
    std::optional<std::string> bytes = platform::WideToDefaultLocale(line);
    if (!bytes) throw FileException{FileException::kDiskFull};
    file->Write(*bytes);
  } catch (const FileException& error) {
    ReportFileError(error.cause);
    return 0;
  }
  return 1;
}

int ArchiveLog::Flush() {
  if (!file) return 1;
  try {
    file->Flush();
  } catch (const FileException& error) {
    ReportFileError(error.cause);
    return 0;
  }
  return 1;
}

int ArchiveLog::Replay(std::optional<std::u16string_view> section) {
  const std::u16string rewritePath = path + u".new";
  PathSet shared;
  try {
    TextFile rewrite(rewritePath, TextFile::Mode::kCreate);
    TextFile log(path, TextFile::Mode::kRead);
    setup::Report(setup::kLevelDetail, u"Processing %s for files for %s", path,
                  section ? *section : std::u16string_view(u"all"));
    PathSet deleted;
    WordList words;
    std::string bytes;
    while (log.ReadLine(bytes)) {
      words.Split(BytesToText(bytes));
      if (words.Count() != 3 || (section && words[0] != *section)) {
        bytes.push_back('\n');
        rewrite.Write(bytes);
        continue;
      }
      const std::u16string& filePath = words[2];
      bool isShared = words[1].find(u'S') != std::u16string::npos;
      setup::Report(setup::kLevelTrace, u"File: %s - %d", filePath, isShared ? 1 : 0);
      if (isShared) {
        shared.Insert(filePath);
      } else if (!deleted.Contains(filePath)) {
        files::RemovePath(filePath, 1);
        deleted.Insert(filePath);
      }
    }
    log.Close();
    rewrite.Close();
    // One rename puts the rewrite in the log's place, so the lines of the
    // other sections are never without a file that holds them.
    if (!platform::MoveFileEx(rewritePath, path, platform::kMoveFileReplaceExisting)) {
      platform::Status status = platform::GetLastError();
      throw FileException{FileErrorCause(status), status};
    }
  } catch (const FileException& error) {
    ReportFileError(error.cause);
    return 0;
  } catch (const std::bad_alloc&) {
    ReportFileError(FileException::kGeneric);
    return 0;
  }
  for (const std::u16string& filePath : shared.InOrder()) DecrementReferenceCount(filePath);
  return 1;
}

std::vector<std::u16string> SharedFilesLoggedAfter(std::u16string_view logPath, std::uint64_t offset) {
  std::vector<std::u16string> paths;
  try {
    std::string bytes = ReadFileFrom(logPath, offset);
    WordList words;
    std::size_t start = 0;
    while (start < bytes.size()) {
      std::size_t end = bytes.find('\n', start);
      if (end == std::string::npos) end = bytes.size();
      // Read as Replay reads: the line without its CR LF, and a last line
      // without a line end counts.
      std::string_view line = std::string_view(bytes).substr(start, end - start);
      if (line.ends_with('\r')) line.remove_suffix(1);
      words.Split(BytesToText(line));
      if (words.Count() == 3 && words[1].find(u'S') != std::u16string::npos) paths.push_back(words[2]);
      start = end + 1;
    }
  } catch (const FileException&) {
  } catch (const std::bad_alloc&) {
  }
  return paths;
}

}  // namespace package
