#pragma once
// Base64 (RFC 4648 alphabet, '=' padding) for mail: message parts in lines
// of at most 76 characters, and the single-line values of AUTH LOGIN.
#include <cstddef>
#include <string>
#include <string_view>

namespace shell {

// `lineLength` 0 gives one line without a break; otherwise each line holds
// at most `lineLength` characters (rounded down to whole groups of four)
// and ends in CR LF, the last one included.
std::string Base64Encode(std::string_view bytes, size_t lineLength = 0);
// False for anything but the alphabet, padding at the end and CR LF between
// groups; `out` receives the bytes of a valid text.
bool Base64Decode(std::string_view text, std::string& out);

}  // namespace shell
