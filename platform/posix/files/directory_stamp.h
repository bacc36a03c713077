// What a host directory's stat says about its entries: a change of them (a
// name made, removed or renamed) moves the modification and change times,
// and often the size and link count; a directory made anew at the same path
// has another inode.
#pragma once

#include <sys/stat.h>

#include <ctime>

namespace platform::posix {

struct DirectoryStamp {
  dev_t device = 0;
  ino_t inode = 0;
  struct timespec modified {};
  struct timespec changed {};
  off_t size = 0;
  nlink_t links = 0;

  static DirectoryStamp Of(const struct stat& st) {
    return {st.st_dev, st.st_ino, st.st_mtim, st.st_ctim, st.st_size, st.st_nlink};
  }
  bool operator==(const DirectoryStamp& o) const {
    return device == o.device && inode == o.inode && modified.tv_sec == o.modified.tv_sec &&
           modified.tv_nsec == o.modified.tv_nsec && changed.tv_sec == o.changed.tv_sec &&
           changed.tv_nsec == o.changed.tv_nsec && size == o.size && links == o.links;
  }
};

}  // namespace platform::posix
