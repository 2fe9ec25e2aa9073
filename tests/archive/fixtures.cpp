/*
 * Runs shell commands for the archive tests and prepares the folders they work in. FixtureDir
 * builds one bash command, with its paths passed through Quote, runs it through Shell and keeps
 * the answer for the life of the process. A folder that could not be made comes back as an empty
 * string, so test the path before using it.
 */
#ifndef _WIN32
#include "tests/archive/fixtures.h"

#include <cstdio>
#include <cstdlib>
#include <sys/wait.h>
#include <unistd.h>

namespace arctest {

std::string Shell(const std::string& cmd, int* status) {
  std::string out;
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  int st = pclose(p);
  if (status) *status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  return out;
}

std::string Quote(const std::string& s) {
  std::string q = "'";
  // A quote inside the text closes the string, adds an escaped quote and opens it again: a'b
  // becomes 'a'\''b'.
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

const std::string& FixtureDir() {
  static const std::string dir = [] {
    std::string d = std::string(TW_BINARY_DIR) + "/archive_fixtures";
    std::string script = std::string(TW_SOURCE_DIR) + "/scripts/make_zip_fixtures.sh";
    // Remade when the script changes; the stamp holds the script's digest.
    std::string cmd = "mkdir -p " + Quote(d) + " && flock " + Quote(d + ".lock") + " bash -c " +
                      Quote(
                          "sum=$(md5sum < \"$1\"); [ \"$(cat \"$2/.done\" 2>/dev/null)\" = \"$sum\" ] || "
                          "{ bash \"$1\" \"$2\" --many >/dev/null 2>&1 && echo \"$sum\" > \"$2/.done\"; }") +
                      " fixtures " + Quote(script) + " " + Quote(d);
    // Shell leaves the status untouched when popen fails, so -1 makes that count as a failure.
    int st = -1;
    Shell(cmd, &st);
    return st == 0 ? d : std::string();
  }();
  return dir;
}

std::string MakeTempDir(const char* tag) {
  const char* base = getenv("TMPDIR");
  std::string t = std::string(base && *base ? base : "/tmp") + "/" + tag + "XXXXXX";
  // mkdtemp overwrites the six X in t itself.
  return mkdtemp(t.data()) ? t : std::string();
}

}  // namespace arctest
#endif
