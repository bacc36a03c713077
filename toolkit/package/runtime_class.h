// The common object base class of the package engine's records and their
// run-time class records: class name, schema number and a factory that
// makes an object in its default state.
#pragma once

#include <memory>
#include <string_view>

namespace package {

class Archive;
class CObject;

struct RuntimeClass {
  const char* className;
  int schema;
  std::unique_ptr<CObject> (*create)();  // null for classes that cannot be made by name
};

class CObject {
 public:
  virtual ~CObject() = default;
  virtual const RuntimeClass* GetRuntimeClass() const;
  // Stores or loads the object's stored form; the base has none.
  virtual void Serialize(Archive& archive);

 protected:
  CObject() = default;
  CObject(const CObject&) = default;
  CObject& operator=(const CObject&) = default;
};

// The record of a serializable class by its name, or null.
const RuntimeClass* FindRuntimeClass(std::string_view className);

// The factory of a record: an object of T in its default state.
template <typename T>
std::unique_ptr<CObject> CreateObject() {
  return std::make_unique<T>();
}

}  // namespace package
