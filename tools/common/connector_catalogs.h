// The setup libraries' tables of parameters and package sections, as the
// tools show and check them.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "common/help_text.h"
#include "toolkit/setup/connector_catalog.h"

namespace zentris {

std::span<const setup::ConnectorCatalog* const> ConnectorCatalogs();

// The table of the library a LIBRARY argument names (a bare name or a path,
// with or without its suffix), or null for another library.
const setup::ConnectorCatalog* FindCatalog(std::string_view library);

// True when some library copies a package section of this name.
bool IsKnownSection(std::u16string_view section);
// "INSTALLDIR, MAPDB, ..." for a message.
std::string KnownSectionNames();

// "install, upgrade" for an EntryPoints mask.
std::string EntryPointNames(unsigned entryPoints);

// The table as help text, lines within `width` columns .
std::string CatalogText(const setup::ConnectorCatalog& catalog, std::size_t width = kHelpWidth);
// The table as one JSON document.
std::string CatalogJson(const setup::ConnectorCatalog& catalog);

}  // namespace zentris
