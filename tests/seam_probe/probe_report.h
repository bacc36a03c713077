// The seam probe's output: one line per case, "area<TAB>case<TAB>outcome",
// the same text on every backend for the same behaviour, so that the lines
// of two runs can be compared case by case.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace probe {

// Prints one case of the current area.
void Area(std::string_view name);
void Case(std::string_view name, std::string_view outcome);

// One case for each (what, input) pair of a table, named "prefix, what",
// with the outcome that `probe` gives for the input.
template <typename Table, typename Probe>
void CaseEach(std::string_view prefix, const Table& table, Probe&& probe) {
  for (const auto& [what, input] : table) Case(std::string(prefix) + ", " + what, probe(input));
}

// "ok", or "err N" with the last error: read at once after the call.
std::string Outcome(bool succeeded);
// Outcome(succeeded) followed by what `more` gives, called only after the
// last error was read: the text of a case that also shows what the call did.
template <typename More>
std::string After(bool succeeded, More&& more) {
  std::string text = Outcome(succeeded);
  return text + more();
}
// The same for a call whose success shows as a status (0 is success).
std::string StatusOf(std::uint32_t status);
// A number in decimal or in hexadecimal ("0x1F").
std::string Number(std::uint64_t value);
std::string Hex(std::uint64_t value);
// UTF-16 text as UTF-8, with control characters and NULs spelled "\0", "\n".
std::string Text(std::u16string_view text);
// Names joined with commas.
std::string List(const std::vector<std::u16string>& names);

// The directory every file case works in, and a name in it.
inline constexpr std::u16string_view kBase = u"C:\\ZentrisProbe";
std::u16string At(std::u16string_view name);

// The areas, each a function of its own file.
void ProbeFileNames();
void ProbeFileDispositions();
void ProbeFileSharing();
void ProbeFileOperations();
void ProbeFileIo();
void ProbeTempNames();
void ProbeWildcards();
void ProbeProfiles();
void ProbeMachineFacts();
void ProbeRegistry();
void ProbeServices();
void ProbeProcesses();
void ProbeText();
void ProbeSynchronization();
void ProbePrivileges();
void ProbeVersions();
void ProbeLz();
void ProbeFormats();

}  // namespace probe
