// The VS_VERSIONINFO block: a tree of nodes, each a length word, a value
// length, a type (0 binary, 1 text), a NUL-terminated UTF-16 key, then the
// value and the children, each aligned to 32 bits from the block start.
#include <algorithm>
#include <cstring>

#include "little_endian.h"
#include "platform/pe_version.h"
#include "platform/text.h"

namespace platform::pe {
namespace {

constexpr std::size_t kHeaderSize = 6;
constexpr std::uint16_t kTextType = 1;

std::size_t Align4(std::size_t offset) { return (offset + 3) & ~std::size_t{3}; }

struct Node {
  std::size_t end = 0;
  std::u16string key;
  BlockValue value;
  std::size_t children = 0;  // where the first child starts
};

// The node at start, which must end by limit. The root is cut at the
// block's end instead: the block may have been cut to a shorter resource.
std::optional<Node> ParseNode(std::span<const std::uint8_t> block, std::size_t start,
                              std::size_t limit) {
  if (limit - start < kHeaderSize) return std::nullopt;
  const std::uint8_t* header = block.data() + start;
  std::size_t length = ReadU16(header);
  if (start == 0) length = std::min(length, limit);
  if (length < kHeaderSize || length > limit - start) return std::nullopt;
  Node node;
  node.end = start + length;
  std::size_t at = start + kHeaderSize;
  for (;;) {
    if (node.end - at < 2) return std::nullopt;
    char16_t c = ReadU16(block.data() + at);
    at += 2;
    if (c == 0) break;
    node.key.push_back(c);
  }
  at = std::min(Align4(at), node.end);
  std::size_t valueLength = ReadU16(header + 2);
  node.value.text = ReadU16(header + 4) == kTextType;
  std::size_t room = node.end - at;
  if (node.value.text) {
    // Text lengths count characters; some compilers wrote bytes, so a text
    // value is cut at its node's end rather than refused.
    node.value.size = std::min(valueLength * 2, room & ~std::size_t{1});
  } else if (valueLength <= room) {
    node.value.size = valueLength;
  } else {
    return std::nullopt;
  }
  node.value.offset = at;
  node.children = std::min(Align4(at + node.value.size), node.end);
  return node;
}

// The child of parent with the given key; children are walked in order and
// each is at least a header long, so the walk ends.
std::optional<Node> FindChild(std::span<const std::uint8_t> block, const Node& parent,
                              std::u16string_view key) {
  std::size_t at = parent.children;
  while (at < parent.end) {
    auto child = ParseNode(block, at, parent.end);
    if (!child) return std::nullopt;
    if (EqualsIgnoreCase(child->key, key)) return child;
    at = Align4(child->end);
  }
  return std::nullopt;
}

}  // namespace

std::optional<BlockValue> FindBlockValue(std::span<const std::uint8_t> block,
                                         std::u16string_view subBlock) {
  auto value = FindBlockNode(block, subBlock);
  if (!value || value->size == 0) return std::nullopt;
  return value;
}

std::optional<BlockValue> FindBlockNode(std::span<const std::uint8_t> block, std::u16string_view subBlock) {
  if (block.size() < kHeaderSize) return std::nullopt;
  auto node = ParseNode(block, 0, block.size());
  std::size_t at = 0;
  while (node && at < subBlock.size()) {
    std::size_t next = subBlock.find(u'\\', at);
    if (next == std::u16string_view::npos) next = subBlock.size();
    if (next > at) node = FindChild(block, *node, subBlock.substr(at, next - at));
    at = next + 1;
  }
  if (!node) return std::nullopt;
  return node->value;
}

std::optional<VsFixedFileInfo> FixedFileInfoOf(std::span<const std::uint8_t> block) {
  auto value = FindBlockValue(block, u"\\");
  if (!value || value->text || value->size < sizeof(VsFixedFileInfo)) return std::nullopt;
  std::uint32_t words[13];
  for (std::size_t i = 0; i < 13; ++i) words[i] = ReadU32(block.data() + value->offset + i * 4);
  VsFixedFileInfo info;
  static_assert(sizeof(words) == sizeof(info));
  std::memcpy(&info, words, sizeof(info));
  return info;
}

std::size_t CopyVersionBlock(std::span<const std::uint8_t> block, void* out,
                             std::size_t capacity) {
  std::size_t size = std::min(block.size(), capacity);
  if (size < kHeaderSize) return 0;
  auto* bytes = static_cast<std::uint8_t*>(out);
  std::memcpy(bytes, block.data(), size);
  WriteU16(bytes, static_cast<std::uint16_t>(std::min<std::size_t>(ReadU16(bytes), size)));
  return size;
}

std::size_t BlockLength(const void* block) { return ReadU16(static_cast<const std::uint8_t*>(block)); }

std::u16string FileVersionText(const VsFixedFileInfo& info) {
  std::string text = std::to_string(info.fileVersionMS >> 16) + "." +
                     std::to_string(info.fileVersionMS & 0xFFFF) + "." +
                     std::to_string(info.fileVersionLS >> 16) + "." +
                     std::to_string(info.fileVersionLS & 0xFFFF);
  return Widen(text);
}

}  // namespace platform::pe
