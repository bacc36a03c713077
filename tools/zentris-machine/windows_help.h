// The "/?" help of the reg, sc and attrib commands, laid out as the Windows
// tools lay out theirs. One function per verb (reg_help.cpp, sc_help.cpp,
// attrib_help.cpp), so that a verb's syntax and its help change together.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace zentris::help {

// "/?" or "-?" (and --help, which no Windows tool takes as anything else).
bool IsHelpWord(const std::string& word);
// The arguments after a verb ask for its help: one help word alone, so that
// data such as "/d /?" stays data.
bool AsksForHelp(const std::vector<std::string>& args);

// reg /? (verb empty) and reg VERB /?; nothing for a verb without help.
std::optional<std::string> RegHelp(const std::string& verb);
// sc /? (verb empty) and sc VERB /?.
std::optional<std::string> ScHelp(const std::string& verb);
std::string AttribHelp();

}  // namespace zentris::help
