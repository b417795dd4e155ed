#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "shared_kernel/text_form.h"

namespace shared_kernel {

// HPR identifiers nest: a log within a stem, a stem within an object
// definition, an object definition within a machine. Two logs are the same
// only when the whole chain is equal.

struct MachineId {
  std::int64_t id = 0;

  friend bool operator==(const MachineId&, const MachineId&) = default;
  std::size_t hash() const { return hashRecord("MachineId", id); }
  std::string toString() const { return TextForm("MachineId").field("id", id).str(); }
};

struct ObjectDefinitionId {
  MachineId machineId;
  std::int64_t objectKey = 0;

  friend bool operator==(const ObjectDefinitionId&, const ObjectDefinitionId&) = default;
  std::size_t hash() const { return hashRecord("ObjectDefinitionId", machineId, objectKey); }
  std::string toString() const {
    return TextForm("ObjectDefinitionId").field("machineId", machineId).field("objectKey", objectKey).str();
  }
};

struct StemId {
  std::int64_t stemNumber = 0;
  ObjectDefinitionId objectDefinitionId;

  friend bool operator==(const StemId&, const StemId&) = default;
  std::size_t hash() const { return hashRecord("StemId", stemNumber, objectDefinitionId); }
  std::string toString() const {
    return TextForm("StemId").field("stemNumber", stemNumber).field("objectDefinitionId", objectDefinitionId).str();
  }
};

struct LogId {
  std::int64_t logKey = 0;
  StemId stemId;

  friend bool operator==(const LogId&, const LogId&) = default;
  std::size_t hash() const { return hashRecord("LogId", logKey, stemId); }
  std::string toString() const { return TextForm("LogId").field("logKey", logKey).field("stemId", stemId).str(); }
};

// One log's measurements, in the units of the log table it was read from.
struct Log {
  LogId id;
  std::optional<std::int64_t> topDiameter;
  std::optional<std::int64_t> midDiameter;
  std::optional<std::int64_t> buttDiameter;
  std::int64_t length = 0;
  std::int64_t productKey = 0;

  friend bool operator==(const Log&, const Log&) = default;
  std::size_t hash() const {
    return hashRecord("Log", id, topDiameter, midDiameter, buttDiameter, length, productKey);
  }
  std::string toString() const;
};

}  // namespace shared_kernel

SHARED_KERNEL_STD_HASH(shared_kernel::MachineId);
SHARED_KERNEL_STD_HASH(shared_kernel::ObjectDefinitionId);
SHARED_KERNEL_STD_HASH(shared_kernel::StemId);
SHARED_KERNEL_STD_HASH(shared_kernel::LogId);
SHARED_KERNEL_STD_HASH(shared_kernel::Log);
