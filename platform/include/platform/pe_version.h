// The version resource of a PE image (32- or 64-bit), read without loading
// it: from a byte buffer or a host file. Every offset and count in the image
// is checked; a malformed image reads as one without a version resource.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/version.h"

namespace platform::pe {

using Bytes = std::vector<std::uint8_t>;

// The VS_VERSIONINFO block of the image's version resource (type 16, name 1),
// as stored: at most its own length word and never more than the resource
// holds. Nothing when the image is not a PE image or has no such resource.
std::optional<Bytes> VersionBlockOfImage(std::span<const std::uint8_t> image);

// Reads size bytes at offset of an image into out; false when they are not
// all there.
using ReadAt = std::function<bool(std::uint64_t offset, std::size_t size, std::uint8_t* out)>;

// The same for an image read piece by piece.
std::optional<Bytes> VersionBlockOf(const ReadAt& read);

// The same for a host file, read piece by piece. opened (when given) tells
// whether the file could be opened at all.
std::optional<Bytes> VersionBlockOfFile(const std::string& hostPath, bool* opened = nullptr);

// One value in a version block: where it starts (offset from the block
// start), its size in bytes, and whether it is text (length in characters).
struct BlockValue {
  std::size_t offset = 0;
  std::size_t size = 0;
  bool text = false;
};

// The value of a sub-block: "\" (or "") is the root's own value, the fixed
// file information; "\StringFileInfo\040904b0\FileVersion" walks the children
// by key, ignoring letter case. Nothing when a node is missing or malformed,
// or the value is empty.
std::optional<BlockValue> FindBlockValue(std::span<const std::uint8_t> block,
                                         std::u16string_view subBlock);
// The same, also for a node whose value is empty (a table such as
// "\StringFileInfo"), as VerQueryValue finds it: size 0.
std::optional<BlockValue> FindBlockNode(std::span<const std::uint8_t> block, std::u16string_view subBlock);

// The fixed file information of a block: the root value, at least 52 bytes,
// with the VS_FIXEDFILEINFO signature.
std::optional<VsFixedFileInfo> FixedFileInfoOf(std::span<const std::uint8_t> block);

// The fixed file information of a host file's version resource.
std::optional<VsFixedFileInfo> FixedFileInfoOfFile(const std::string& hostPath);

// Copies a block into a caller's buffer of capacity bytes, cut to fit: the
// copy's length word is lowered to what was copied, so that walking the copy
// never leaves it. The number of bytes copied; 0 when capacity cannot hold a
// block header.
std::size_t CopyVersionBlock(std::span<const std::uint8_t> block, void* out, std::size_t capacity);

// The length word of a block that CopyVersionBlock filled: the extent a walk
// may read.
std::size_t BlockLength(const void* block);

// "major.minor.build.revision" of the file version words, each part an
// unsigned decimal number without leading zeros: 2.50.0.17.
std::u16string FileVersionText(const VsFixedFileInfo& info);

}  // namespace platform::pe
