#include "toolkit/files/mapping_database.h"

#include "platform/files.h"
#include "toolkit/files/file_path.h"
#include "toolkit/setup/message_sink.h"

namespace files {

std::u16string MigrateMappingDatabase(std::u16string_view fileBase, std::u16string_view newDirectory) {
  using setup::kLevelDetail;
  using setup::Report;
  Report(kLevelDetail, u"Processing registry entry found for Mapping Db, File Base = %s", fileBase);
  std::size_t last = fileBase.rfind(u'\\');
  std::u16string oldDirectory(last == std::u16string_view::npos ? u"" : fileBase.substr(0, last));
  std::u16string baseName(last == std::u16string_view::npos ? fileBase : fileBase.substr(last));

  if (newDirectory != oldDirectory && DirectoryExists(oldDirectory)) {
    Report(kLevelDetail, u"Copying mapping files from registry-directory to new directory");
    for (std::u16string_view extension : {u".CDX", u".FPT", u".DBF"}) {
      std::u16string source = std::u16string(fileBase) + std::u16string(extension);
      std::u16string target = std::u16string(newDirectory) + baseName + std::u16string(extension);
      if (!platform::CopyFile(source, target, true)) {
        Report(kLevelDetail, u"Copy File <%s> to <%s> failed, GetLastError = %d", source, target,
               platform::GetLastError());
      }
    }
  } else {
    Report(kLevelDetail, u"Mapping Directory registry entry <%s> NOT used", oldDirectory);
  }
  Report(kLevelDetail, u"Completed processing registry entry");
  return baseName;
}

}  // namespace files
