#include "reg_verbs.h"

#include <algorithm>
#include <cctype>
#include <iostream>

#include "machine_admin/registry_transaction.h"
#include "platform/text.h"
#include "reg_key_path.h"

namespace zentris::reg {
namespace {

std::string Upper(std::string text) {
  for (auto& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

}  // namespace

std::string AsciiLower(std::string text) {
  for (auto& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

std::vector<Verb>& Verbs() {
  static std::vector<Verb> verbs;
  return verbs;
}

int Fail(const std::string& text) {
  std::cerr << "ERROR: " << text << "\n";
  return 1;
}

int SyntaxError(const std::string& verb) {
  return Fail("Invalid syntax.\nType \"REG " + Upper(verb) + " /?\" for usage.");
}

int InvalidKeyName(const std::string& verb, const std::string& key) {
  if (auto root = AbsentRoot(platform::Utf8ToWide(key))) return Fail(AbsentRootMessage(*root));
  return Fail("Invalid key name.\nType \"REG " + Upper(verb) + " /?\" for usage.");
}

int FailStatus(platform::Status status) {
  switch (status) {
    case platform::kFileNotFound:
      return Fail("The system was unable to find the specified registry key or value.");
    case platform::kAccessDenied:
      return Fail("Access is denied.");
    case platform::kInvalidParameter:  // a name too long, a key too deep
      return Fail("The parameter is incorrect.");
    case platform::kRegistryCorrupt:
    case platform::kRegistryIoFailed: {
      std::string problem = platform::posix::LastDatabaseProblem();
      return Fail(problem.empty() ? "The registry cannot be read." : problem);
    }
    default:
      return Fail("The registry call failed with status " + std::to_string(status) + ".");
  }
}

int Completed() {
  std::cout << "The operation completed successfully.\n";
  return 0;
}

int Canceled() {
  std::cout << "The operation was canceled by the user.\n";
  return 1;
}

bool Confirm(const std::string& question) {
  for (;;) {
    std::cout << question << " " << std::flush;
    std::string answer;
    if (!std::getline(std::cin, answer)) {
      std::cout << "\n" << std::flush;
      std::cerr << "reg: no answer on standard input (/f or /y answers yes)\n";
      return false;
    }
    answer = AsciiLower(answer);
    if (answer == "y" || answer == "yes") return true;
    if (answer == "n" || answer == "no") return false;
  }
}

std::optional<Options> ParseOptions(const std::vector<std::string>& args,
                                    std::initializer_list<std::pair<const char*, bool>> known) {
  Options options;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    std::string name = arg.size() >= 2 && (arg[0] == '/' || arg[0] == '-') ? AsciiLower(arg.substr(1)) : "";
    auto option = std::find_if(known.begin(), known.end(),
                               [&](const auto& k) { return name == k.first; });
    // Anything else is a word: host paths begin with a slash too.
    if (option == known.end()) {
      options.words.push_back(arg);
      continue;
    }
    if (options.Has(name)) return std::nullopt;
    std::string value;
    if (option->second) {
      if (i + 1 >= args.size()) return std::nullopt;
      value = args[++i];
    }
    options.given[name] = value;
  }
  return options;
}

}  // namespace zentris::reg
