// A setup library of the tests: gates that show what the frame hands them and
// fail on request, so the frame and the host can be tested before any
// connector exists.
//
// Options must contain PROBE. Further parameters:
//   Report=LEVEL:TEXT   reports TEXT at LEVEL (the text is an argument, not a format)
//   Long=N              reports a message of N characters
//   Throw=N             throws SetupStatus N
//   Foreign=1           throws an exception that is not a SetupStatus
//   Crash=ADDRESS       writes to that address (0: a crash, for the tests of
//                       symbolized backtraces)
#include <new>
#include <string>

#include "toolkit/setup/exports.h"
#include "toolkit/setup/setup_status.h"

namespace {

int callCount = 0;  // process-wide state of this one library

int RunProbe(const char16_t* entryName, setup::ParamList& list) {
  if (list.Value(u"Options").find(u"PROBE") == std::u16string::npos) return 0;
  ++callCount;
  setup::Report(setup::kLevelDetail, u"Probe %s call %d with %d parameters", entryName, callCount,
                static_cast<int>(list.Count()));
  for (const auto& entry : list.Entries()) {
    setup::Report(setup::kLevelDetail, u"\t%s=%s", entry.name, entry.value);
  }
  if (auto report = list.Lookup(u"Report")) {
    std::u16string text(*report);
    std::size_t colon = text.find(u':');
    int level = 0;
    for (std::size_t i = 0; i < colon && i < text.size(); ++i) level = level * 10 + (text[i] - u'0');
    setup::Report(level, u"%s", text.substr(colon == std::u16string::npos ? 0 : colon + 1));
  }
  if (auto length = list.Lookup(u"Long")) {
    std::u16string digits(*length);
    std::size_t n = std::stoul(std::string(digits.begin(), digits.end()));
    setup::Report(setup::kLevelProgress, u"%s", std::u16string(n, u'x'));
  }
  if (list.Lookup(u"Foreign")) throw std::bad_alloc();
  if (auto address = list.Lookup(u"Crash")) {
    std::u16string digits(*address);
    // From the parameter, so that the compiler cannot see the null pointer.
    *reinterpret_cast<volatile int*>(std::stoul(std::string(digits.begin(), digits.end()))) = 1;
  }
  if (auto code = list.Lookup(u"Throw")) {
    std::u16string digits(*code);
    setup::Fail(std::stoi(std::string(digits.begin(), digits.end())));
  }
  setup::Report(setup::kLevelProgress, u"Probe %s done", entryName);
  return 0;
}

int ProbeInstall(setup::ParamList& list) { return RunProbe(u"install", list); }
int ProbeUpgrade(setup::ParamList& list) { return RunProbe(u"upgrade", list); }
int ProbeRemove(setup::ParamList& list) { return RunProbe(u"remove", list); }

}  // namespace

ZENTRIS_SETUP_EXPORTS(ProbeInstall, ProbeUpgrade, ProbeRemove)
