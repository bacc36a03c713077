// CZIPFile: one package member (its stored bytes, its CFileInfo and where it
// was copied), and Extract, which installs it into a directory under the
// member's overwrite, version and shared rules.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "toolkit/package/copy_data.h"
#include "toolkit/package/file_info.h"
#include "toolkit/package/runtime_class.h"

namespace package {

class Archive;
class MemberBatch;
class TemporaryFile;

// Where a member's stored bytes lie when it does not hold them: `length`
// bytes from `offset` of the stream that `archive` reads.
struct PackageBytes {
  Archive* archive = nullptr;
  std::uint64_t offset = 0;
  std::uint64_t length = 0;
};

class CZIPFile : public CObject {
 public:
  static const RuntimeClass kRuntimeClass;
  // Stored bytes above this size are left in a package whose source reads
  // at offsets, and copied from it in pieces when the member is installed:
  // memory stays bounded whatever the members' sizes.
  static constexpr std::uint32_t kLargestHeld = 1u << 20;

  const RuntimeClass* GetRuntimeClass() const override { return &kRuntimeClass; }
  // The data (ArchiveCount and bytes), then `info`. `copied` is not stored.
  // Loading leaves stored bytes above kLargestHeld in the package, when the
  // archive reads at offsets: they are read from there, while the archive
  // lives.
  void Serialize(Archive& archive) override;

  void Reset() {
    data.clear();
    inPackage_ = {};
  }
  // The stored bytes' length, whether `data` holds them or the package.
  std::uint64_t StoredSize() const { return inPackage_.archive ? inPackage_.length : data.size(); }
  const PackageBytes& InPackage() const { return inPackage_; }
  std::u16string GetSection() const { return info.section; }
  std::u16string GetFileName() const { return info.fileName; }
  std::u16string GetVersion() const { return info.version; }
  void GetFileInfo(CFileInfo& out) const { out = info; }
  void GetCopiedData(CCopyData& out) const;

  // 1 after writing the stored bytes to the file, 0 when it cannot be
  // created. A failed read or write raises FileException.
  int WriteData(std::u16string_view path);

  // 1 when the member is installed or left alone by its rules, 0 when it is
  // not installed. `destination` (a directory) becomes the full path of the
  // member's file, except when the member's name is empty or refused. The
  // member is expanded into a temporary file of the directory, which then
  // replaces the installed file in one move; no temporary file is left.
  // Stage and commit of a batch of one.
  int Extract(std::u16string& destination);

  // Extract as one member of a batch: decides by the member's rules and
  // writes its temporary file now (`destination` becomes the full path at
  // once); its move, messages, count and `copied` follow at the batch's
  // commit, where `done` gets Extract's result and the path `destination`
  // became. A failed write raises
  // FileException; the batch's members before it still wait for a commit.
  void Stage(std::u16string& destination, MemberBatch& batch,
             const std::function<void(int result, const std::u16string& path)>& done);

  std::vector<std::uint8_t> data;  // the stored bytes, unless the package keeps them
  CFileInfo info;
  CCopyData copied;

 private:
  // Expands the stored bytes into the open temporary file: the bytes
  // written, or an LZ error; `openFailure` names the file the LZ open
  // refused, if it did. A read error of the package raises FileException.
  std::int32_t ExpandInto(std::u16string_view directory, std::u16string_view target, TemporaryFile& expanded,
                          std::u16string& openFailure);

  PackageBytes inPackage_;  // where the stored bytes are when `data` does not hold them
};

// Whether an install name stays inside the directory it is appended to: not
// absolute, not drive- or network-qualified, no ":" and no ".." component.
bool IsContainedFileName(std::u16string_view fileName);

}  // namespace package
