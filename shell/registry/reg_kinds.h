#pragma once
// The registry class's data kinds: one byte per value type, the table that
// turns a registry type into a kind and back. Roots, types and key text are
// the registry vocabulary (base/reg_vocabulary.h).
#include <cstdint>

#include "base/reg_vocabulary.h"

namespace shell {

// Reads never check the stored type; writers pick the type from the kind.
enum TRegDataKind : uint8_t {
  rdkUnknown = 0,
  rdkString = 1,
  rdkExpandString = 2,
  rdkInteger = 3,
  rdkBinary = 4,
  rdkNone = 5,
  rdkIntegerLittleEndian = 6,
  rdkIntegerBigEndian = 7,
  rdkLink = 8,
  rdkMultiString = 9,
  rdkResourceList = 10,
  rdkFullResourceDescriptor = 11,
  rdkResourceRequirementsList = 12,
};

// A type without its own kind (REG_QWORD, say) gives rdkUnknown.
uint8_t RegTypeToDataKind(uint32_t regType);
// rdkUnknown, and kinds outside the table, stand for a type the table lacks:
// they give `readType`, the type the value had when it was read, so a value
// read and written back keeps its type. The type is the caller's to carry;
// nothing is remembered between calls.
uint32_t DataKindToRegType(uint8_t kind, uint32_t readType = base::kRegTypeNone);

}  // namespace shell
