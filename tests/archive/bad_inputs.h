#pragma once
// The table of damaged and hostile archives: each with what the library
// reports and what the arc driver answers for it. The library's tests run
// it in memory; a small program writes the same archives to a folder, with
// a manifest, for the driver's test natively and under Wine.
#include <string>
#include <vector>

namespace arctest {

struct BadInput {
  std::string file{};  // its name in the folder ("split.z01" for a first volume)
  std::string bytes{};
  // The library: entries a listing shows (-1: the listing fails), entries a
  // test passes, selected entries that fail in it (refused ones included)
  // and those refused, whether the archive as a whole is reported as
  // damaged (or as one volume of a set), and a code every pass reports
  // (0: none in particular).
  int listed = 0;
  int tested = 0;
  int failed = 0;
  int refused = 0;
  bool damaged = false;
  int code = 0;
  // The driver: exit codes of list, test and extract; a piece of every
  // command's error text ("" when there is none); a piece of the list's
  // output.
  int listExit = 0, testExit = 0, extractExit = 0;
  std::string message{};
  std::string listOut{};
};

const std::vector<BadInput>& BadInputs();

}  // namespace arctest
