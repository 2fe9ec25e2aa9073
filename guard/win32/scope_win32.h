#pragma once
// The scope rule's Win32 half: where a folder a scope source names really
// lies (its long name, the final path of the folder opened), and the rule
// asked on it (guard/scope_rule.h).
#include <string>

#include "guard/scope_rule.h"

namespace guard {

TScopePlace ScopePlaceOf(const std::wstring& folder);

// JudgeScope on the folder's place, against this system's deny list
// (SystemDenyList, unless another is given).
TScopeVerdict JudgeScopeFolder(const std::wstring& folder, TScopeKind kind);
TScopeVerdict JudgeScopeFolder(const std::wstring& folder, TScopeKind kind, const TProtectedTargets& deny);

}  // namespace guard
