#pragma once
// Encoders of the old ZIP methods, written for the tests from the published
// format description: shrink (with partial clears on request), reduce with
// factors 1 to 4, and implode with either window and two or three trees.
// They aim at exercising the decoders, not at small output.
#include <cstdint>
#include <string>
#include <vector>

namespace arctest {

// `clearEvery`: also emit a partial clear after about that many codes (0:
// only when the table is full).
std::string Shrink(const std::string& data, int clearEvery = 0);
std::string Reduce(const std::string& data, int factor);
// `flags` as in the entry: 0x02 8 KiB window, 0x04 literal tree.
std::string Implode(const std::string& data, uint16_t flags);

// The pieces the encoders are built of, for streams shaped by hand.
// Least significant bit first, as all three methods read.
class TBitWriter {
 public:
  void Put(uint32_t value, int n) {
    for (int i = 0; i < n; ++i) {
      if (count_ == 0) out_.push_back('\0');
      if ((value >> i) & 1u) out_.back() = static_cast<char>(out_.back() | (1 << count_));
      count_ = (count_ + 1) & 7;
    }
  }
  std::string& Bytes() { return out_; }

 private:
  std::string out_;
  int count_ = 0;
};

struct TCodes {
  std::vector<int> length;
  std::vector<uint32_t> code;  // canonical, most significant bit first
};
// The canonical codes of an implode tree's lengths (1 to 16 bits).
TCodes Canonical(const std::vector<int>& length);
// A tree as the stream sends it: runs of up to 16 equal lengths.
void PutTree(TBitWriter& w, const std::vector<int>& length);
// A code as the stream holds it: every bit inverted, most significant first.
void PutCode(TBitWriter& w, const TCodes& t, int symbol);

}  // namespace arctest
