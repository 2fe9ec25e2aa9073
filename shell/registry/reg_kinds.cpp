/*
 * Translates registry types to one-byte kinds with a switch, and kinds back to types with a table
 * indexed by the kind.
 */
#include "shell/registry/reg_kinds.h"
using namespace base;

namespace shell {

namespace {

// The position is the kind's number, so the rows must keep the order of TRegDataKind. Kinds 3 and
// 6 both give kRegTypeDword, which reads back as kind 3, rdkInteger.
constexpr uint32_t kKindToType[] = {
    kRegTypeNone,  // rdkUnknown: the caller's type
    kRegTypeSz,
    kRegTypeExpandSz,
    kRegTypeDword,
    kRegTypeBinary,
    kRegTypeNone,
    kRegTypeDword,
    kRegTypeDwordBigEndian,
    kRegTypeLink,
    kRegTypeMultiSz,
    kRegTypeResourceList,
    kRegTypeFullResourceDescriptor,
    kRegTypeResourceRequirementsList,
};

}  // namespace

uint8_t RegTypeToDataKind(uint32_t regType) {
  switch (regType) {
    case kRegTypeSz: return rdkString;
    case kRegTypeExpandSz: return rdkExpandString;
    case kRegTypeDword: return rdkInteger;
    case kRegTypeBinary: return rdkBinary;
    case kRegTypeNone: return rdkNone;
    case kRegTypeDwordBigEndian: return rdkIntegerBigEndian;
    case kRegTypeLink: return rdkLink;
    case kRegTypeMultiSz: return rdkMultiString;
    case kRegTypeResourceList: return rdkResourceList;
    case kRegTypeFullResourceDescriptor: return rdkFullResourceDescriptor;
    case kRegTypeResourceRequirementsList: return rdkResourceRequirementsList;
    default: return rdkUnknown;
  }
}

uint32_t DataKindToRegType(uint8_t kind, uint32_t readType) {
  // The bound is tested before the table is indexed: with 13 rows, kind 13 and above give
  // `readType`.
  if (kind == rdkUnknown || kind >= sizeof(kKindToType) / sizeof(kKindToType[0])) return readType;
  return kKindToType[kind];
}

}  // namespace shell
