// The program's start-up update check against the nginx that
// tests/update/nginx.sh starts on 127.0.0.1 (the CTest fixture UpdateNginx):
// the program is started from a folder of its own with --update-url, and
// what its window made of the answer is read from its --log and kept as a
// screenshot in screenshots/.
#include <windows.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>

#include "base/text.h"
#include "shell/digest/md5.h"
#include "testkit/gui_driver.h"
#include "testkit/scratch_dir.h"
#include "testkit/update_server.h"
#include "tests/mainwnd/win32/mainwnd_fixture.h"
using namespace base;
using namespace shell;

namespace fs = std::filesystem;

namespace {

const wchar_t kCaption[] = L"Rorir Ezuveruzeri";

using testkit::UpdateServerDir;
using testkit::WriteBytes;

std::vector<std::string> LinesStartingWith(const std::vector<std::string>& lines, const std::string& prefix) {
  std::vector<std::string> out;
  for (const auto& l : lines)
    if (l.rfind(prefix, 0) == 0) out.push_back(l);
  return out;
}

class MainWndUpdate : public testing::Test {
 protected:
  void SetUp() override {
    port_ = testkit::UpdateServerPort();
    ASSERT_GT(port_, 0) << "no server: tests/update/nginx.sh runs as the fixture UpdateNginx.start";
    const auto* info = testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string("mainwnd_") + info->name();
    for (char& ch : name)
      if (ch == '/') ch = '_';
    name_ = Utf8ToWide(name);
    www_ = UpdateServerDir() / L"www" / name_;
    std::error_code ec;
    fs::remove_all(www_, ec);
    fs::create_directories(www_);
    exe_ = folder_ / L"TarnwellUninstaller.exe";
    ASSERT_TRUE(::CopyFileW((testkit::BinFolder() + L"TarnwellUninstaller.exe").c_str(), exe_.c_str(), FALSE));
    log_ = folder_ / L"run.log";
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(www_, ec);
  }

  std::wstring Url(const std::wstring& location, const std::wstring& file) const {
    return L"http://127.0.0.1:" + std::to_wstring(port_) + L"/" + location + L"/" + name_ + L"/" + file;
  }
  // Starts the program on `url`; its window once shown.
  HWND Start(const std::wstring& url) {
    process_ =
        testkit::Process::StartPath(exe_, L"\"--update-url=" + url + L"\" \"--log=" + log_ + L"\"", folder_.Path());
    HWND wnd = testkit::WaitForWindow(kCaption, 30000, process_.Id());
    EXPECT_NE(wnd, nullptr) << "the main window did not come up";
    return wnd;
  }
  std::vector<std::string> Log() const { return mwtest::ReadLines(log_); }
  // Waits for the window's answer to the check: its one "update" line.
  std::string UpdateLine() {
    mwtest::PumpUntil([&] { return !LinesStartingWith(Log(), "update ").empty(); }, 30000);
    const auto lines = LinesStartingWith(Log(), "update ");
    EXPECT_EQ(lines.size(), 1u) << "the check is reported once";
    return lines.empty() ? std::string() : lines.front();
  }
  // Keeps what the user sees once the program has painted it.
  void KeepShot(HWND wnd) {
    ::WaitForInputIdle(process_.Handle(), 5000);
    ::RedrawWindow(wnd, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    ::WaitForInputIdle(process_.Handle(), 5000);
    EXPECT_FALSE(mwtest::SaveWindowShot(wnd, name_).empty());
  }
  void CloseCleanly(HWND wnd) {
    DWORD code = 12345;
    ASSERT_TRUE(testkit::CloseAndWait(wnd, 10000, &code)) << "the program did not end within 10 s of its close";
    EXPECT_EQ(code, 0u);
  }

  int port_ = 0;
  std::wstring name_;
  fs::path www_;
  testkit::ScratchDir folder_;
  std::wstring exe_, log_;
  testkit::Process process_;
};

std::string Md5(const std::string& bytes) { return BufferMD5Hex(bytes.data(), bytes.size()); }

// What the home page's label says, whether it starts the updater and whether
// a balloon announced updates, for each answer the check can get; one
// program run each.
struct UpdateCase {
  const char* name;
  const wchar_t* location;  // "plain/<test>/<file>", or a path of the server's own
  std::string line;
};
const std::string kOffer = "update label=Click here to check for TU update clickable=1";

class MainWndUpdateAnswer : public MainWndUpdate, public testing::WithParamInterface<UpdateCase> {};

TEST_P(MainWndUpdateAnswer, TheLabelTellsWhatTheCheckFound) {
  const UpdateCase& c = GetParam();
  const std::string same = "the installed file\r\n";
  const std::string sameItem = "[Same]\r\nItemPath=same.dat\r\nVersion=1.0\r\nMD5=" + Md5(same) + "\r\n";
  WriteBytes(www_ / L"newer.ini", "[Common Version]\r\nTotalVersion=2.0\r\n[UpdateItems]\r\n1=Same\r\n2=Tool\r\n" +
                                      sameItem + "[Tool]\r\nItemPath=tool.exe\r\nVersion=2.0\r\n");
  WriteBytes(www_ / L"current.ini", "[Common Version]\r\nTotalVersion=2.0\r\n[UpdateItems]\r\n1=Same\r\n" + sameItem);
  WriteBytes(folder_ / L"same.dat", same);
  WriteBytes(folder_ / L"UpdateInfo.ini", "[Common Version]\r\nTotalVersion=2.0\r\n[Same]\r\nVersion=1.0\r\n");

  const std::wstring location = c.location;
  const std::wstring url = location == L"closed"        ? L"http://127.0.0.1:1/UpdateInfo.ini"
                           : location.starts_with(L"/") ? L"http://127.0.0.1:" + std::to_wstring(port_) + location
                                                        : Url(L"plain", location);
  const HWND wnd = Start(url);
  ASSERT_NE(wnd, nullptr);
  EXPECT_EQ(UpdateLine(), c.line);
  KeepShot(wnd);
  CloseCleanly(wnd);
  EXPECT_TRUE(mwtest::HasLine(Log(), "exit code=0"));
}

INSTANTIATE_TEST_SUITE_P(
    Answers, MainWndUpdateAnswer,
    testing::Values(UpdateCase{"newer_item", L"newer.ini", kOffer + " balloon=1"},
                    UpdateCase{"up_to_date", L"current.ini",
                               "update label=Your TU is already the lastest version clickable=0 balloon=0"},
                    UpdateCase{"not_found", L"/e404", kOffer + " balloon=0"},
                    UpdateCase{"server_error", L"/e500", kOffer + " balloon=0"},
                    UpdateCase{"closed_port", L"closed", kOffer + " balloon=0"}),
    [](const testing::TestParamInfo<UpdateCase>& info) { return std::string(info.param.name); });

// A description arriving at 20 KB/s would take half a minute; closing the
// window meanwhile stops the fetch and ends the program at once.
TEST_F(MainWndUpdate, ClosingDuringASlowCheckEndsTheProgramPromptly) {
  std::string big = "[Common Version]\r\nTotalVersion=2.0\r\n";
  while (big.size() < 600 * 1024) big += "; padding the description so that it arrives slowly\r\n";
  WriteBytes(www_ / L"UpdateInfo.ini", big);
  const HWND wnd = Start(Url(L"slow", L"UpdateInfo.ini"));
  ASSERT_NE(wnd, nullptr);
  ASSERT_TRUE(mwtest::PumpUntil([&] { return !LinesStartingWith(Log(), "menu row=4 ").empty(); }, 30000));
  const ULONGLONG start = ::GetTickCount64();
  CloseCleanly(wnd);
  EXPECT_LT(::GetTickCount64() - start, 10000u);
  EXPECT_TRUE(LinesStartingWith(Log(), "update ").empty()) << "a check cut short by the close was reported";
}

}  // namespace
