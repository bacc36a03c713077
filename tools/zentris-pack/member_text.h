// The one-line description of a package member that list prints.
#pragma once

#include <string>

#include "toolkit/package/zip_file.h"

namespace pack {

// "section=\"...\" fileName=\"...\" version=\"...\" kind=N size=N ..."
std::string DescribeMember(const package::CZIPFile& member);

}  // namespace pack
