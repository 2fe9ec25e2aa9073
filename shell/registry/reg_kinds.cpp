#include "shell/registry/reg_kinds.h"

#include <atomic>

#include "base/text.h"

namespace {

std::atomic<uint32_t> g_lastRawType{regtype::kNone};

constexpr uint32_t kKindToType[] = {
    0,  // rdkUnknown: the last raw type
    regtype::kSz,
    regtype::kExpandSz,
    regtype::kDword,
    regtype::kBinary,
    regtype::kNone,
    regtype::kDword,
    regtype::kDwordBigEndian,
    regtype::kLink,
    regtype::kMultiSz,
    regtype::kResourceList,
    regtype::kFullResourceDescriptor,
    regtype::kResourceRequirementsList,
};

constexpr const wchar_t* kRootNames[] = {
    L"HKEY_CLASSES_ROOT", L"HKEY_CURRENT_USER",     L"HKEY_LOCAL_MACHINE", L"HKEY_USERS",
    L"HKEY_PERFORMANCE_DATA", L"HKEY_CURRENT_CONFIG", L"HKEY_DYN_DATA",
};

}  // namespace

uint8_t RegTypeToDataKind(uint32_t regType) {
  g_lastRawType.store(regType, std::memory_order_relaxed);
  switch (regType) {
    case regtype::kSz: return rdkString;
    case regtype::kExpandSz: return rdkExpandString;
    case regtype::kDword: return rdkInteger;
    case regtype::kBinary: return rdkBinary;
    case regtype::kNone: return rdkNone;
    case regtype::kDwordBigEndian: return rdkIntegerBigEndian;
    case regtype::kLink: return rdkLink;
    case regtype::kMultiSz: return rdkMultiString;
    case regtype::kResourceList: return rdkResourceList;
    case regtype::kFullResourceDescriptor: return rdkFullResourceDescriptor;
    case regtype::kResourceRequirementsList: return rdkResourceRequirementsList;
    default: return rdkUnknown;
  }
}

uint32_t DataKindToRegType(uint8_t kind) {
  if (kind == rdkUnknown || kind >= sizeof(kKindToType) / sizeof(kKindToType[0]))
    return g_lastRawType.load(std::memory_order_relaxed);
  return kKindToType[kind];
}

uint32_t LastRawRegType() { return g_lastRawType.load(std::memory_order_relaxed); }

uint32_t RootKeyFromName(std::wstring_view name) {
  for (uint32_t i = 0; i < 7; ++i)
    if (AsciiSameText(name, kRootNames[i])) return kHKeyClassesRoot + i;
  return 0;
}

std::wstring RootKeyName(uint32_t root) {
  if (root >= kHKeyClassesRoot && root <= kHKeyDynData) return kRootNames[root - kHKeyClassesRoot];
  return {};
}
