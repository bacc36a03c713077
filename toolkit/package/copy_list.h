// CCopyList: the copy run of one package. It holds the section table, reads
// the package member by member and installs each member whose section has a
// destination, recording it in the attached archive log.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "toolkit/package/copy_data.h"
#include "toolkit/package/runtime_class.h"

namespace package {

class ArchiveLog;
class CZIPFile;
class MemberBatch;

// One row of the section table: where the members of a section go.
class CopySection : public CObject {
 public:
  CopySection(std::u16string_view sectionName, std::u16string_view destinationDirectory)
      : section(sectionName), destination(destinationDirectory) {}

  std::u16string section;
  std::u16string destination;
};

class CCopyList : public CObject {
 public:
  static const RuntimeClass kRuntimeClass;
  static constexpr std::uint16_t kPackageFormat = 2;

  CCopyList() = default;
  CCopyList(const CCopyList&) = delete;
  CCopyList& operator=(const CCopyList&) = delete;

  const RuntimeClass* GetRuntimeClass() const override { return &kRuntimeClass; }

  void SetPackage(std::u16string_view path) { package = path; }
  void AttachArchiveLog(ArchiveLog* archiveLog) { log = archiveLog; }
  // 0 when either text is empty. A repeated section name is added too; the
  // first entry of a name wins.
  int AddSection(std::u16string_view section, std::u16string_view destination);
  std::u16string LookupDestination(std::u16string_view section) const;

  // The copy run: a size pass, then every member. 0 when the package cannot
  // be read to its end (the members before the fault stay installed), or when
  // a member of a section with a destination could not be installed (the
  // other members are still installed and recorded).
  int CopyPackage();
  int OpenAndCopy(std::u16string_view path);
  // 0 when the format number is not the one this reader knows, or when a
  // member with a destination could not be installed.
  int ReadMembers(Archive& archive);
  // One member, put in place before it returns: 1 when it is installed or
  // left alone, 0 when it is skipped or not installed.
  int ProcessMember(CZIPFile& member);

  std::int32_t GetSpaceRequirement();
  // "COPYLISTSIZE": the total size of the members with a destination; any
  // other key: the version of the member of that file name.
  int QueryPackage(std::u16string_view path, std::u16string_view key, std::u16string& out);
  void SumSizes(Archive& archive, std::u16string& out);
  void FindVersion(Archive& archive, std::u16string_view fileName, std::u16string& out);

  CCopiedDataList copied;
  std::vector<std::unique_ptr<CopySection>> sections;
  std::u16string package;
  std::int32_t spaceTotal = 0;
  ArchiveLog* log = nullptr;

 private:
  static constexpr int kStaged = 2;  // StageMember: the result comes at the batch's commit

  // ProcessMember as one member of a batch: 0 (no destination) or 1 (not a
  // file) at once, else kStaged, and the member's record, archive log line
  // and message follow at the commit.
  int StageMember(CZIPFile& member, MemberBatch& batch);

  bool allInstalled_ = true;  // of the copy run in progress
  int lastResult_ = 0;        // of the member last finished
};

}  // namespace package
