// CCopyData (one copied file) and CCopiedDataList (the copied files of one
// copy run, in processing order).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "toolkit/package/runtime_class.h"

namespace package {

class CCopyData : public CObject {
 public:
  static const RuntimeClass kRuntimeClass;

  const RuntimeClass* GetRuntimeClass() const override { return &kRuntimeClass; }
  // `path`, then `shared` as 16 bits (stored as its low half, read back
  // zero-extended).
  void Serialize(Archive& archive) override;

  std::u16string path;
  std::int32_t shared = 0;
};

class CCopiedDataList : public CObject {
 public:
  static const RuntimeClass kRuntimeClass;

  const RuntimeClass* GetRuntimeClass() const override { return &kRuntimeClass; }
  // The number of records as 16 bits, then each record.
  void Serialize(Archive& archive) override;

  void Append(std::unique_ptr<CCopyData> record) { records_.push_back(std::move(record)); }
  const std::vector<std::unique_ptr<CCopyData>>& Records() const { return records_; }
  void RemoveAll() { records_.clear(); }

  std::int32_t count = 0;  // the number of records at the last Serialize

 private:
  std::vector<std::unique_ptr<CCopyData>> records_;
};

}  // namespace package
