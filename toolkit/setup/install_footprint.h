// What an install of a connector leaves on the machine besides its files:
// the registry values it writes and the service it registers. The install
// procedures write the values from these lists, and `zentris-setup verify`
// checks a machine against the same lists, so the two cannot drift apart.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace setup {

// One value below HKEY_LOCAL_MACHINE.
struct ExpectedValue {
  enum class Kind { kString, kDword };
  // How a value found on the machine is judged.
  enum class Match {
    kExact,           // the data written
    kAnyString,       // written only when missing: any string value will do
    kUnderDirectory,  // a path in the directory `text` (the file name was taken over)
  };

  std::u16string key;
  std::u16string name;
  Kind kind = Kind::kString;
  std::u16string text;       // kString: the data (kUnderDirectory: the directory)
  std::uint32_t number = 0;  // kDword
  Match match = Match::kExact;
};

inline ExpectedValue StringValue(std::u16string key, std::u16string name, std::u16string text,
                                 ExpectedValue::Match match = ExpectedValue::Match::kExact) {
  return {std::move(key), std::move(name), ExpectedValue::Kind::kString, std::move(text), 0, match};
}
inline ExpectedValue DwordValue(std::u16string key, std::u16string name, std::uint32_t number) {
  return {std::move(key), std::move(name), ExpectedValue::Kind::kDword, {}, number, ExpectedValue::Match::kExact};
}

// Writes the values in order through RegistryKey (the keys are created),
// stopping at the first that fails: 1 when all were written, else 0.
// A kAnyString value is written only when the key holds no string of that
// name yet.
int WriteValues(std::span<const ExpectedValue> values);

struct ExpectedService {
  std::u16string name;        // as registered with the service control manager
  std::u16string executable;  // its image path
};

struct InstallFootprint {
  std::u16string packageComponent;  // names the archive log
  std::vector<ExpectedValue> values;
  ExpectedService service;
};

// A connector's entry among the gateway's managed applications under `key`;
// the connectors differ only in their application type and their subkey.
std::vector<ExpectedValue> ManagedApplicationValues(const std::u16string& key, std::uint32_t appType,
                                                    const std::u16string& configurationSubkey);

// Adds what the service's installation records beside the service (its
// image path and description) for `footprint.service`.
void AddServiceRecord(InstallFootprint& footprint, const std::u16string& description);

}  // namespace setup
