// The views of `zentris-pack list`: a table for people that fits 100
// columns, and one JSON document for scripts (the one-line form of all
// fields is member_text.h).
#pragma once

#include <string>
#include <vector>

#include "toolkit/package/file_info.h"

namespace pack {

// What list shows of one member.
struct ListedMember {
  package::CFileInfo info;
  long long stored = 0;  // bytes of data in the package
  std::string form;      // StoredForm
};

// A header line and one line per member, none wider than `width` columns:
// SECTION, NAME, VERSION, SIZE, STORED, FORM, then RULES: the installing
// rules that differ from a plain file's (kind=N, shared, keep-newer,
// never-overwrite). A cell too long for its column ends in "...".
std::vector<std::string> MemberTable(const std::vector<ListedMember>& members, std::size_t width = 100);

// {"members": [{"section": ..., "fileName": ..., "version": ..., "kind": N,
//   "size": N, "checkVersion": N, "overwriteMode": N, "shared": N,
//   "stored": N, "form": ..., "extra1".."extra4": ..., "extraValue": N}, ...]}
std::string MemberJson(const std::vector<ListedMember>& members);

}  // namespace pack
