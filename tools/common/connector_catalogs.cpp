#include "common/connector_catalogs.h"

#include <vector>

#include "common/help_text.h"
#include "common/json_text.h"
#include "platform/text.h"
#include "quillex_setup/quillex_catalog.h"
#include "tavrix_setup/tavrix_catalog.h"

namespace zentris {
namespace {

constexpr const setup::ConnectorCatalog* kCatalogs[] = {&quillex::kCatalog, &tavrix::kCatalog};

constexpr std::size_t kNameColumn = 27;  // past the longest name, REGISTRYKEYDIRECTORY

std::string Utf8(std::u16string_view text) { return platform::WideToUtf8(std::u16string(text)); }

std::string JsonEntryPoints(unsigned mask) {
  std::string out = "[";
  const char* names[] = {"install", "upgrade", "remove"};
  for (unsigned bit = 0; bit < 3; ++bit) {
    if (!(mask & (1u << bit))) continue;
    if (out.size() > 1) out += ", ";
    out += json::String(names[bit]);
  }
  return out + "]";
}

// One parameter as the tables show it.
struct ShownParameter {
  std::u16string_view name;
  unsigned readBy;
  std::string meaning;
  std::string_view whenEmpty;
};

// The entry frame's parameters, then the library's own.
std::vector<ShownParameter> Parameters(const setup::ConnectorCatalog& catalog) {
  std::vector<ShownParameter> shown;
  for (const auto& frame : setup::kFrameParameters) {
    std::string meaning(frame.meaning);
    if (frame.name == u"Options") meaning += " " + Utf8(catalog.componentWord);
    shown.push_back({frame.name, frame.readBy, std::move(meaning), frame.whenEmpty});
  }
  for (const auto& own : catalog.parameters) {
    shown.push_back({own.name, own.readBy, std::string(own.meaning), own.whenEmpty});
  }
  return shown;
}

}  // namespace

std::span<const setup::ConnectorCatalog* const> ConnectorCatalogs() { return kCatalogs; }

const setup::ConnectorCatalog* FindCatalog(std::string_view library) {
  std::size_t slash = library.find_last_of("/\\");
  if (slash != std::string_view::npos) library.remove_prefix(slash + 1);
  for (std::string_view suffix : {".so", ".dll", ".DLL"}) {
    if (library.size() > suffix.size() && library.substr(library.size() - suffix.size()) == suffix) {
      library.remove_suffix(suffix.size());
      break;
    }
  }
  for (const auto* catalog : kCatalogs) {
    if (catalog->library == library) return catalog;
  }
  return nullptr;
}

bool IsKnownSection(std::u16string_view section) {
  for (const auto* catalog : kCatalogs) {
    for (const auto& known : catalog->sections) {
      if (known.name == section) return true;
    }
  }
  return false;
}

std::string KnownSectionNames() {
  std::string names;
  for (const auto* catalog : kCatalogs) {
    for (const auto& known : catalog->sections) names += (names.empty() ? "" : ", ") + Utf8(known.name);
  }
  return names;
}

std::string EntryPointNames(unsigned mask) {
  if (mask == setup::kByAll) return "all";
  std::string out;
  const char* names[] = {"install", "upgrade", "remove"};
  for (unsigned bit = 0; bit < 3; ++bit) {
    if (mask & (1u << bit)) out += (out.empty() ? "" : ", ") + std::string(names[bit]);
  }
  return out;
}

std::string CatalogText(const setup::ConnectorCatalog& catalog, std::size_t width) {
  std::string out = std::string(catalog.library) + " (" + std::string(catalog.connector) + ", selected by " +
                    Utf8(catalog.componentWord) + " in Options):\n";
  out += "  Parameters (read by; meaning; when empty):\n";
  for (const auto& parameter : Parameters(catalog)) {
    std::string text = "(" + EntryPointNames(parameter.readBy) + ") " + parameter.meaning +
                       "; when empty: " + std::string(parameter.whenEmpty);
    out += Wrapped("    " + Utf8(parameter.name), kNameColumn, text, width);
  }
  out += "  Package sections (copied by; where to):\n";
  for (const auto& section : catalog.sections) {
    std::string text = "(" + EntryPointNames(section.copiedBy) + (section.removed ? "; removed by remove" : "") + ") " +
                       std::string(section.destination);
    out += Wrapped("    " + Utf8(section.name), kNameColumn, text, width);
  }
  return out;
}

std::string CatalogJson(const setup::ConnectorCatalog& catalog) {
  std::string out = "{\"library\": " + json::String(catalog.library) +
                    ", \"componentWord\": " + json::String(Utf8(catalog.componentWord)) + ", \"parameters\": [";
  bool first = true;
  for (const auto& parameter : Parameters(catalog)) {
    out += std::string(first ? "" : ", ") + "{\"name\": " + json::String(Utf8(parameter.name)) +
           ", \"readBy\": " + JsonEntryPoints(parameter.readBy) + ", \"meaning\": " + json::String(parameter.meaning) +
           ", \"whenEmpty\": " + json::String(parameter.whenEmpty) + "}";
    first = false;
  }
  out += "], \"sections\": [";
  first = true;
  for (const auto& section : catalog.sections) {
    out += std::string(first ? "" : ", ") + "{\"name\": " + json::String(Utf8(section.name)) +
           ", \"copiedBy\": " + JsonEntryPoints(section.copiedBy) +
           ", \"removed\": " + (section.removed ? "true" : "false") +
           ", \"destination\": " + json::String(section.destination) + "}";
    first = false;
  }
  return out + "]}\n";
}

}  // namespace zentris
