// A name index kept by the machine between processes: one file for each
// large host directory under name-indexes/ in the machine root (outside the
// drives, so no listing, diff or snapshot of the machine sees it), so that a
// process need not list a directory of 20,000 names before its first lookup.
//
// A saved index is a cache. It is used only while the directory's stamp is
// the one it was listed at, and only when that stamp was already older than
// the listing by more than the file system's clock can blur
// (ListingSettled): then any later change of the directory, by a process of
// the machine or by hand on the host, gives the directory another stamp. A
// file that is cut short, altered or of another layout fails its checks and
// the directory is listed instead; files are written whole under a
// temporary name and renamed into place.
#pragma once

#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "directory_stamp.h"

namespace platform::posix {

// Directories with fewer names are listed each time: listing them costs
// less than reading a file.
constexpr std::size_t kMinSavedNames = 1000;

struct SavedIndexHeader {
  std::string_view directory;   // the host directory listed
  DirectoryStamp stamp;         // its stamp, taken after listedAt and before the listing
  struct timespec listedAt {};  // the host's clock just before the stamp was taken
  bool ambiguous = false;       // two names differ only in case
};

// Whether every change of the directory made after `listedAt` shows in its
// stamp: the stamp's times lie further before it than a tick of the
// kernel's file clock (and the file system's granularity of times).
bool ListingSettled(const DirectoryStamp& stamp, const struct timespec& listedAt);

// The file that holds the saved index of a host directory.
std::string SavedIndexPath(const std::string& machineRoot, const std::string& directory);

// The bytes of a saved index: the header, the host names, a checksum.
std::string EncodeSavedIndex(const SavedIndexHeader& header, const std::vector<std::string_view>& names);

// The header and names of the bytes (views into them), when the bytes are a
// whole saved index of this layout with a matching checksum.
bool DecodeSavedIndex(std::string_view bytes, SavedIndexHeader& header, std::vector<std::string_view>& names);

// The bytes of the file, if it can be read.
std::optional<std::string> ReadSavedIndexFile(const std::string& path);

// Writes the file whole (a temporary file renamed over it); false when the
// machine cannot be written, which costs only the next process's listing.
bool WriteSavedIndexFile(const std::string& path, std::string_view bytes);

}  // namespace platform::posix
