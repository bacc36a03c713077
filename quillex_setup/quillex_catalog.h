// The Lotus Notes connector's parameters and package sections (see
// toolkit/setup/connector_catalog.h): the gates and procedures take the
// component word and the section names from here.
#pragma once

#include "toolkit/setup/connector_catalog.h"

namespace quillex {

inline constexpr char16_t kComponentWord[] = u"QUILLEX";  // looked for in Options

inline constexpr char16_t kNotesFileSection[] = u"NOTESFILE";
inline constexpr char16_t kNotesDataFileSection[] = u"NOTESDATAFILE";
inline constexpr char16_t kNotesMappingDbSection[] = u"NOTESMAPPINGDB";
inline constexpr char16_t kNotesSharedDllSection[] = u"NOTESSHAREDDLL";
inline constexpr char16_t kNotesKeyFilesSection[] = u"NOTESKEYFILES";
inline constexpr char16_t kNotesSystemDllSection[] = u"NOTESSYSTEMDLL";

inline constexpr setup::ParameterInfo kParameters[] = {
    {u"KELDRIMSystem", setup::kByInstall | setup::kByUpgrade, "the shared directory (section NOTESSHAREDDLL)",
     "c:\\Program Files\\Common Files\\KELDRIM"},
    {u"SERVICENAME", setup::kByInstall, "the gateway's Windows service; the part after its first . names its keys",
     "none"},
    {u"SERVICEDESCRIPTION", setup::kByInstall, "the gateway service's description", "none"},
    {u"TABPAGE", setup::kByInstall, "the service's Tab Page value", "none"},
    {u"NOTESDIRECTORY", setup::kByInstall, "the Lotus Notes program directory (section NOTESFILE); must exist",
     "none: the check fails (-7)"},
    {u"NOTESSERVERNAME", setup::kByInstall, "the gateway server's name, written unless one is recorded", "none"},
    {u"INSTALLDIRECTORY", setup::kByInstall, "the connector's install directory",
     "NOTESDIRECTORY; another one needs nnotes.dll on the search path (else -12)"},
    {u"MAPDIRECTORY", setup::kByInstall | setup::kByUpgrade,
     "the address-mapping database's directory (section NOTESMAPPINGDB)",
     "install: INSTALLDIRECTORY\\Mapping; upgrade: the section is not copied"},
    {u"LOGDIRECTORY", setup::kByInstall, "the gateway's log directory", "INSTALLDIRECTORY\\Log"},
    {u"WORKDIRECTORY", setup::kByInstall, "the gateway's work directory", "INSTALLDIRECTORY\\Tmp"},
    {u"REGISTRYKEYDIRECTORY", setup::kByInstall, "where the rule hive files go (section NOTESKEYFILES)",
     "WORKDIRECTORY"},
    {u"TargetService", setup::kByRemove, "the installed gateway service to remove", "KELDRIM.Quillex"},
};

inline constexpr setup::SectionInfo kSections[] = {
    {kNotesFileSection, setup::kByInstall | setup::kByUpgrade, true,
     "NOTESDIRECTORY (upgrade: the installed service's directory)"},
    {kNotesDataFileSection, setup::kByInstall | setup::kByUpgrade, false,
     "the Lotus Notes data directory (Directory in notes.ini)"},
    {kNotesMappingDbSection, setup::kByInstall | setup::kByUpgrade, false, "MAPDIRECTORY"},
    {kNotesSharedDllSection, setup::kByInstall | setup::kByUpgrade, true, "KELDRIMSystem (shared DLLs)"},
    {kNotesKeyFilesSection, setup::kByInstall, false, "REGISTRYKEYDIRECTORY (rule hive files)"},
    {kNotesSystemDllSection, setup::kByInstall | setup::kByUpgrade, true, "the Windows system directory"},
};

inline constexpr setup::ConnectorCatalog kCatalog{"quillex_setup", "the Lotus Notes connector", kComponentWord,
                                                  kParameters, kSections};

}  // namespace quillex
