// The MS Mail connector's parameters and package sections (see
// toolkit/setup/connector_catalog.h): the gates and procedures take the
// component word and the section names from here.
#pragma once

#include <string_view>

#include "toolkit/setup/connector_catalog.h"

namespace tavrix {

// The word in "Options" that selects this connector (case-sensitive).
inline constexpr std::u16string_view kComponentWord = u"TAVRIX";

inline constexpr char16_t kInstallDirSection[] = u"INSTALLDIR";
inline constexpr char16_t kMapDbSection[] = u"MAPDB";
inline constexpr char16_t kCommonSection[] = u"COMMON";
inline constexpr char16_t kKeyFilesSection[] = u"KEYFILES";
inline constexpr char16_t kSystem32Section[] = u"SYSTEM32";

inline constexpr setup::ParameterInfo kParameters[] = {
    {u"KELDRIMSystem", setup::kByInstall | setup::kByUpgrade, "the shared directory (section COMMON)",
     "install: c:\\Program Files\\Common Files\\KELDRIM; upgrade: the section is not copied"},
    {u"SERVICENAME", setup::kByInstall,
     "the gateway's Windows service, KELDRIM. put before it when it lacks KELDRIM; the part after its first . "
     "names its keys and package",
     "none"},
    {u"SERVICEDESCRIPTION", setup::kByInstall, "the gateway service's description", "none"},
    {u"TABPAGE", setup::kByInstall, "the Tab Page value", "none"},
    {u"INSTALLDIRECTORY", setup::kByInstall, "the connector's install directory (section INSTALLDIR)",
     "none: creating it fails (-9)"},
    {u"LOGDIRECTORY", setup::kByInstall, "the gateway's log directory", "INSTALLDIRECTORY\\Log"},
    {u"REGISTRYKEYDIRECTORY", setup::kByInstall, "where the rule hive files go (section KEYFILES)",
     "INSTALLDIRECTORY\\Tmp"},
    {u"MAPDIRECTORY", setup::kByInstall | setup::kByUpgrade, "the address-mapping database's directory (section MAPDB)",
     "install: INSTALLDIRECTORY\\Mapping; upgrade: the section is not copied"},
    {u"TargetService", setup::kByUpgrade | setup::kByRemove, "the installed gateway service",
     "upgrade: none (no service is found, -7); removal: KELDRIM.Tavrix"},
};

inline constexpr setup::SectionInfo kSections[] = {
    {kInstallDirSection, setup::kByInstall | setup::kByUpgrade, true,
     "INSTALLDIRECTORY (upgrade: the installed service's directory)"},
    {kMapDbSection, setup::kByInstall | setup::kByUpgrade, false, "MAPDIRECTORY"},
    {kCommonSection, setup::kByInstall | setup::kByUpgrade, true, "KELDRIMSystem"},
    {kKeyFilesSection, setup::kByInstall, true, "REGISTRYKEYDIRECTORY (rule hive files)"},
    {kSystem32Section, setup::kByInstall | setup::kByUpgrade, true, "the Windows system directory"},
};

inline constexpr setup::ConnectorCatalog kCatalog{"tavrix_setup", "the MS Mail connector", kComponentWord, kParameters,
                                                  kSections};

}  // namespace tavrix
