#pragma once
// The archives of other tools, made once per build tree by
// scripts/make_zip_fixtures.sh: the first test process makes them under a
// lock, the others wait and reuse them. Native only.
#ifndef _WIN32
#include <string>

namespace arctest {

std::string Shell(const std::string& cmd, int* status = nullptr);
std::string Quote(const std::string& s);
// The folder of the fixtures; empty when the script failed.
const std::string& FixtureDir();
// A new empty folder for one test's output.
std::string MakeTempDir(const char* tag);

}  // namespace arctest
#endif
