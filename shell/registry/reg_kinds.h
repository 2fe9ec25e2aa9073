#pragma once
// Registry value kinds and predefined root keys, in portable form so that the
// .reg text code and the tests can use them without <windows.h>.
#include <cstdint>
#include <string>
#include <string_view>

// One byte per registry value type; reads never check the stored type, writers
// pick the type from the kind.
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

// Registry value types by number (the values of REG_NONE .. REG_QWORD).
namespace regtype {
constexpr uint32_t kNone = 0;
constexpr uint32_t kSz = 1;
constexpr uint32_t kExpandSz = 2;
constexpr uint32_t kBinary = 3;
constexpr uint32_t kDword = 4;
constexpr uint32_t kDwordBigEndian = 5;
constexpr uint32_t kLink = 6;
constexpr uint32_t kMultiSz = 7;
constexpr uint32_t kResourceList = 8;
constexpr uint32_t kFullResourceDescriptor = 9;
constexpr uint32_t kResourceRequirementsList = 10;
constexpr uint32_t kQword = 11;
}  // namespace regtype

// Stores `regType` as the last raw type seen (process-wide), so that a value of
// a type without its own kind, read and written back with rdkUnknown, keeps
// its type.
uint8_t RegTypeToDataKind(uint32_t regType);
// rdkUnknown and kinds outside the table give the last raw type seen.
uint32_t DataKindToRegType(uint8_t kind);
uint32_t LastRawRegType();

// Predefined root keys as their 32-bit numbers. On 64-bit Windows the HKEY of
// a root is the sign-extended number, so roots are stored as these codes and
// turned into handles only at the API call.
constexpr uint32_t kHKeyClassesRoot = 0x80000000u;
constexpr uint32_t kHKeyCurrentUser = 0x80000001u;
constexpr uint32_t kHKeyLocalMachine = 0x80000002u;
constexpr uint32_t kHKeyUsers = 0x80000003u;
constexpr uint32_t kHKeyPerformanceData = 0x80000004u;
constexpr uint32_t kHKeyCurrentConfig = 0x80000005u;
constexpr uint32_t kHKeyDynData = 0x80000006u;

// "HKEY_CLASSES_ROOT" .. "HKEY_DYN_DATA" <-> 0x80000000 .. 0x80000006.
// Names compare case-insensitively; unknown gives 0 / empty text.
uint32_t RootKeyFromName(std::wstring_view name);
std::wstring RootKeyName(uint32_t root);
