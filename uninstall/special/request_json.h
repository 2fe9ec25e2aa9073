#pragma once
// A help request written as one JSON object, as the console driver takes it:
//   name, email, program, version, os, detail, attachment   (strings)
//   host, mailbox, password                                 (strings)
//   port                                                    (whole number)
//   timeout_s                                               (seconds, > 0)
// The first seven are the form's fields; the others replace the settings
// they name. Every key is optional and may appear once; any other key, a
// value of another type, or text after the object is an error.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "uninstall/special/help_request.h"

namespace uninstall {

struct THelpRequestFile {
  THelpRequest request;
  std::optional<std::wstring> host;
  std::optional<std::wstring> mailbox;
  std::optional<std::wstring> password;
  std::optional<uint16_t> port;
  std::optional<uint32_t> replyTimeoutMs;
};

// Parses UTF-8 (a BOM is skipped). False with `error` ("line L: what") for
// text that is not such an object; `out` is then left as it was. The
// description is cut to what the form's box holds.
bool ParseHelpRequestJson(std::string_view utf8, THelpRequestFile& out, std::wstring& error);
// The settings with the file's replacements applied.
void ApplyRequestOverrides(const THelpRequestFile& file, TSupportMailSettings& settings);

}  // namespace uninstall
