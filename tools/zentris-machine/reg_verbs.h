// The verbs of the reg command (query, add, ...), each in a file of its own,
// registered at start-up like the tool's commands:
//
//   static const zentris::reg::VerbRegistration verb{"save", "reg save KEY FILE [/y]", RunSave};
//
// and what they share: reg.exe's messages, its prompts and its options.
#pragma once

#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/status.h"

namespace zentris::reg {

// A verb gets the arguments after its name and returns the exit code.
using VerbFunction = int (*)(const std::vector<std::string>& args);

struct Verb {
  std::string name;  // lower case
  std::string usage;
  VerbFunction run;
};

std::vector<Verb>& Verbs();

struct VerbRegistration {
  VerbRegistration(std::string name, std::string usage, VerbFunction run) {
    Verbs().push_back({std::move(name), std::move(usage), run});
  }
};

std::string AsciiLower(std::string text);

// "ERROR: text" on standard error; returns reg.exe's failure exit code, 1.
int Fail(const std::string& text);
// reg.exe's answer to arguments it cannot use, for verb "QUERY", "ADD", ...
int SyntaxError(const std::string& verb);
// The refusal of a key name that is no key of this machine: a root it lacks
// is named, anything else is an invalid key name as reg.exe has it.
int InvalidKeyName(const std::string& verb, const std::string& key);
// The message of a failed registry call, as reg.exe words it.
int FailStatus(platform::Status status);
// "The operation completed successfully."; returns 0.
int Completed();
// Asks a Yes/No question on the terminal; true for an answer of yes. At the
// end of standard input it says on standard error that no answer came.
bool Confirm(const std::string& question);
// A question not answered yes: "The operation was canceled by the user.";
// returns 1, since nothing was done.
int Canceled();

// Options of a verb, written /name or -name in any letter case. `known`
// lists each option (lower case, without the slash) and whether it takes an
// argument. All other arguments are words, collected in order (so an
// unknown option shows as a word too many). Nothing when an option is
// repeated or misses its argument.
struct Options {
  std::vector<std::string> words;
  std::map<std::string, std::string> given;
  bool Has(const std::string& name) const { return given.count(name) != 0; }
  const std::string& Get(const std::string& name) const { return given.at(name); }
};
std::optional<Options> ParseOptions(const std::vector<std::string>& args,
                                    std::initializer_list<std::pair<const char*, bool>> known);

}  // namespace zentris::reg
