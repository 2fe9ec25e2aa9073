#pragma once
// Encoders of the old ZIP methods, written for the tests from the published
// format description: shrink (with partial clears on request), reduce with
// factors 1 to 4, and implode with either window and two or three trees.
// They aim at exercising the decoders, not at small output.
#include <cstdint>
#include <string>

namespace arctest {

// `clearEvery`: also emit a partial clear after about that many codes (0:
// only when the table is full).
std::string Shrink(const std::string& data, int clearEvery = 0);
std::string Reduce(const std::string& data, int factor);
// `flags` as in the entry: 0x02 8 KiB window, 0x04 literal tree.
std::string Implode(const std::string& data, uint16_t flags);

}  // namespace arctest
