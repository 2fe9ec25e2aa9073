/*
 * Builds the reparse request that makes a folder a junction. BuildJunctionRequest gets the name
 * from JunctionSubstituteName, and an empty name or request means the target was refused.
 */
#include "tools/remover/junction_request.h"

#include "base/text.h"
#include "shell/helpers/path_canon.h"
using namespace base;
using namespace shell;

namespace tools {

namespace {

void Put16(std::vector<uint8_t>& out, size_t at, uint32_t v) {
  out[at] = static_cast<uint8_t>(v);
  out[at + 1] = static_cast<uint8_t>(v >> 8);
}

}  // namespace

std::wstring JunctionSubstituteName(std::wstring_view fullTarget) {
  const std::wstring canonical = CanonicalPath(fullTarget);
  // A share path such as "\\server\share" fails here, since its second character is no colon.
  if (canonical.size() < 3 || canonical[1] != L':' || canonical[2] != L'\\') return {};
  // CanonicalPath keeps the separator only after the drive's ":".
  return L"\\??\\" + canonical;
}

std::vector<uint8_t> BuildJunctionRequest(std::wstring_view fullTarget) {
  const std::wstring name = JunctionSubstituteName(fullTarget);
  if (name.empty()) return {};
  const std::string units = EncodeUtf16LE(name);
  const size_t bytes = units.size();  // 2n
  // The 20 extra bytes are the 16 before the name and two 2-byte zeros. "C:\Target" gives 13
  // units, so 26 name bytes, a 46-byte request and data length 38.
  if (bytes + 20 > kMaxReparseRequest) return {};
  std::vector<uint8_t> out(bytes + 20, 0);
  out[0] = static_cast<uint8_t>(kReparseTagMountPoint);
  out[1] = static_cast<uint8_t>(kReparseTagMountPoint >> 8);
  out[2] = static_cast<uint8_t>(kReparseTagMountPoint >> 16);
  out[3] = static_cast<uint8_t>(kReparseTagMountPoint >> 24);
  Put16(out, 4, static_cast<uint32_t>(bytes + 12));
  Put16(out, 10, static_cast<uint32_t>(bytes));
  Put16(out, 12, static_cast<uint32_t>(bytes + 2));
  for (size_t i = 0; i < bytes; ++i) out[16 + i] = static_cast<uint8_t>(units[i]);
  return out;
}

}  // namespace tools
