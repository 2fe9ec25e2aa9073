// Sundrel.exe as its users meet it, against the nginx that
// tests/update/nginx.sh starts on 127.0.0.1 (the CTest fixture
// UpdateNginx): each case copies the program into a folder of its own with
// an "UpdateInfo.ini", starts it with --update-url and --log, reads what its
// windows did from the log and clicks its buttons where the log says they
// are. Windows of interest are kept as screenshots in screenshots/.
#include <windows.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <vector>

#include "base/text.h"
#include "shell/digest/md5.h"
#include "testkit/gui_driver.h"
#include "testkit/gui_wait.h"
#include "testkit/scratch_dir.h"
#include "testkit/update_server.h"
using namespace base;
using namespace shell;

namespace fs = std::filesystem;

namespace {

using Record = std::vector<std::string>;

using testkit::ReadBytes;
using testkit::UpdateServerDir;
using testkit::WriteBytes;

std::string Md5(const std::string& bytes) { return BufferMD5Hex(bytes.data(), bytes.size()); }

// Each call reads the whole log again from the start, so callers can poll it while the program
// writes. A file that does not exist yet gives no records. The last line may be caught half
// written and then has fewer fields, which is why callers check the size before they index.
std::vector<Record> ReadRecords(const std::wstring& path) {
  std::vector<Record> out;
  std::ifstream in{fs::path(path)};
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    Record r;
    size_t start = 0;
    // Empty fields are kept: "row", two tabs and "x" give three fields, the middle one empty. The
    // field after the last tab runs to the end of the line and ends the loop.
    for (;;) {
      const size_t tab = line.find('\t', start);
      r.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
      if (tab == std::string::npos) break;
      start = tab + 1;
    }
    out.push_back(std::move(r));
  }
  return out;
}

// One string per record lets a single comparison cover the number, order and text of its fields.
std::string Joined(const Record& r) {
  std::string s;
  for (const auto& f : r) s += (s.empty() ? "" : " | ") + f;
  return s;
}

// Bytes of a given size that differ from file to file.
std::string Payload(size_t size, char seed) {
  std::string s(size, '\0');
  // The cast keeps a negative char from being sign-extended, and the unsigned arithmetic wraps by
  // definition, so the same size and seed give the same bytes in every run.
  uint32_t x = static_cast<unsigned char>(seed) * 2654435761u + 1;
  for (char& ch : s) {
    x = x * 1103515245u + 12345u;
    // The top byte is taken because the low bits of such a generator repeat after very few steps.
    ch = static_cast<char>(x >> 24);
  }
  return s;
}

// Each test gets two places of its own: a folder on the server named after the test, and a scratch
// folder with a copy of the program, its ini file and its log. The helpers write the server's
// side, start the program, and then learn what it did only from the log, from its windows and from
// the files left behind.
class Sundrel : public testing::Test {
 protected:
  void SetUp() override {
    port_ = testkit::UpdateServerPort();
    ASSERT_GT(port_, 0) << "no server: tests/update/nginx.sh runs as the fixture UpdateNginx.start";
    // The test's name becomes part of each address built by Url(), which is how Requests() later
    // picks this test's lines out of the access log shared with the others.
    name_ = Utf8ToWide(std::string("sundrel_") + testing::UnitTest::GetInstance()->current_test_info()->name());
    www_ = UpdateServerDir() / L"www" / name_;
    std::error_code ec;
    // An earlier run that was broken off may have left files here, and those would be served as if
    // this test had written them.
    fs::remove_all(www_, ec);
    fs::create_directories(www_);
    exe_ = folder_ / L"Sundrel.exe";
    ASSERT_TRUE(::CopyFileW((testkit::BinFolder() + L"Sundrel.exe").c_str(), exe_.c_str(), FALSE));
    log_ = folder_ / L"run.log";
  }
  void TearDown() override {
    // This applies when a test gave up half way and its program still runs. The windows are
    // photographed first, since they vanish with the process, and the kill comes before folder_ is
    // destroyed, because Windows does not delete a program file that is being executed.
    if (process_.Valid() && !process_.Wait(0)) {
      for (HWND w : {FindTitle(L"TarnwellUninstaller Update"), FindTitle(L"TarnwellUninstaller Live Update")})
        if (w) testkit::KeepWindowShot(w, name_ + L"_failed");
      process_.Kill();
    }
    std::error_code ec;
    fs::remove_all(www_, ec);
  }

  // The first part of the path selects how the server delivers the file: "plain" is used for
  // ordinary downloads and "slow" for the throttled one. Both serve the same www folder of the
  // test.
  std::wstring Url(const std::wstring& location, const std::wstring& file) const {
    return L"http://127.0.0.1:" + std::to_wstring(port_) + L"/" + location + L"/" + name_ + L"/" + file;
  }
  std::string UrlUtf8(const std::wstring& location, const std::wstring& file) const {
    return WideToUtf8(Url(location, file));
  }
  // The requests of this test that reached the server.
  std::vector<std::string> Requests() const {
    std::vector<std::string> out;
    std::ifstream in(UpdateServerDir() / L"access.log");
    std::string line;
    // The slashes on both sides keep a test from counting requests of another whose name merely
    // begins with its own.
    const std::string mark = "/" + WideToUtf8(name_) + "/";
    while (std::getline(in, line))
      if (line.find(mark) != std::string::npos) out.push_back(line);
    return out;
  }
  // The whole --log option is quoted, not just its value, so that a path with spaces stays one
  // argument. The new process replaces the one in process_, so a test that still needs the earlier
  // one must move it out first.
  void Start(const std::wstring& args) {
    process_ = testkit::Process::StartPath(exe_, args + L" \"--log=" + log_ + L"\"", folder_.Path());
  }
  void StartFor(const std::wstring& url) { Start(L"/ProgramName=TarnwellUninstaller \"--update-url=" + url + L"\""); }
  std::vector<Record> Log() const { return ReadRecords(log_); }
  std::vector<Record> Records(const std::string& kind) const {
    std::vector<Record> out;
    for (auto& r : Log())
      if (!r.empty() && r[0] == kind) out.push_back(r);
    return out;
  }
  // The first record of `kind` whose field 1 is `first` (any when empty),
  // waited for up to `ms`.
  Record WaitRecord(const std::string& kind, const std::string& first = "", DWORD ms = 30000) {
    // On a timeout the result is an empty record and no failure is raised here; the caller's
    // comparison reports it. The search starts at the top of the log each time, so a record from
    // an earlier phase satisfies the wait at once. Later phases need a distinguishing `first` or a
    // freshly deleted log.
    Record found;
    testkit::PumpUntil(
        [&] {
          for (auto& r : Records(kind))
            if (first.empty() || (r.size() > 1 && r[1] == first)) {
              found = r;
              return true;
            }
          return false;
        },
        ms);
    return found;
  }
  std::string LastLabel(const std::string& name) const {
    // The last record wins, as a label is logged again when its text changes. An empty result can
    // mean a label never logged as well as an empty one.
    std::string text;
    for (auto& r : Records("label"))
      if (r.size() > 2 && r[1] == name) text = r[2];
    return text;
  }
  // The search covers top-level windows of all processes, so a match need not belong to this
  // test's program.
  static HWND FindTitle(const wchar_t* title) { return ::FindWindowW(nullptr, title); }
  // Clicks the control of that name at the place the log gave for it.
  void ClickControl(const std::string& name) {
    Record rec;
    testkit::PumpUntil(
        [&] {
          // A control record holds the class in field 1, the name in field 2, then x, y, width and
          // height. The loop does not stop at the first match, so a control that was logged again
          // is clicked at its latest place.
          for (auto& r : Records("control"))
            if (r.size() >= 7 && r[2] == name) rec = r;
          return !rec.empty();
        },
        30000);
    // A failed ASSERT leaves only this helper, not the test that called it.
    ASSERT_EQ(rec.size(), 7u) << "no place logged for " << name;
    // The logged place is in screen coordinates: x 100 with width 75 gives a centre of 137.
    const POINT centre{std::stoi(rec[3]) + std::stoi(rec[5]) / 2, std::stoi(rec[4]) + std::stoi(rec[6]) / 2};
    // The control's own window, found inside the program's window even
    // where a window of another test lies over that place.
    HWND target =
        FindTitle(name == "btn_NoUpdate" ? L"TarnwellUninstaller Live Update" : L"TarnwellUninstaller Update");
    ASSERT_NE(target, nullptr) << "no window for " << name;
    // ChildWindowFromPointEx looks only at direct children, so the search goes down one level at a
    // time, converting the point to each new parent's client area, until no deeper window lies
    // under it.
    for (;;) {
      POINT local = centre;
      ::ScreenToClient(target, &local);
      HWND child = ::ChildWindowFromPointEx(target, local, CWP_SKIPINVISIBLE | CWP_SKIPTRANSPARENT);
      if (!child || child == target) break;
      target = child;
    }
    // Titles are shared by all tests, so the process id makes sure that the click goes to this
    // test's program and not to a leftover window of another.
    ASSERT_EQ(testkit::WindowProcessId(target), process_.Id());
    POINT local = centre;
    ::ScreenToClient(target, &local);
    testkit::PostClick(target, local.x, local.y);
  }
  DWORD WaitExit(DWORD ms = 15000) {
    // The odd start value is not a normal exit code, so if the wait fails without setting one, the
    // caller's comparison with 0 fails too.
    DWORD code = 12345;
    EXPECT_TRUE(process_.Wait(ms, &code)) << "the program did not end";
    return code;
  }
  // A window that is not there is passed over quietly, as the picture is only a record and not a
  // check. Waiting for idle before and after the forced repaint lets the program finish drawing,
  // so that the picture does not show a half-painted window.
  void KeepShot(const wchar_t* title, const std::wstring& suffix) {
    HWND wnd = FindTitle(title);
    if (!wnd) return;
    ::WaitForInputIdle(process_.Handle(), 5000);
    ::RedrawWindow(wnd, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    ::WaitForInputIdle(process_.Handle(), 5000);
    testkit::KeepWindowShot(wnd, name_ + suffix);
  }

  // A description of the given items (name, remote file, version, md5),
  // its files under www/<test>/.
  struct Item {
    std::string name, version, md5;
    // Items written as three values keep this default; only the throttled download changes it.
    std::string location = "plain";
  };
  // Only the description is written here; the test itself must put the item files into www_. Two
  // items a.bin and b.bin give the keys Item0 and Item1 under [UpdateItems], and then one section
  // each with address, place, version and digest. The description itself is always fetched from
  // "plain", even when its items are slow.
  std::wstring Describe(const std::vector<Item>& items, const std::string& total = "2.0") {
    std::string text = "[Common Version]\r\nTotalVersion=" + total + "\r\n[UpdateItems]\r\n";
    for (size_t i = 0; i < items.size(); ++i) text += "Item" + std::to_string(i) + "=" + items[i].name + "\r\n";
    for (const Item& it : items)
      text += "[" + it.name + "]\r\nItemPath=" + UrlUtf8(Utf8ToWide(it.location), Utf8ToWide(it.name)) +
              "\r\nSavePath=" + it.name + "\r\nVersion=" + it.version + "\r\nMD5=" + it.md5 +
              "\r\nItemType=FileType\r\n";
    WriteBytes(www_ / L"UpdateInfo.txt", text);
    return Url(L"plain", L"UpdateInfo.txt");
  }

  // big.bin (2 MB, 100 s at the throttled rate) over the old bytes, the
  // list shown and "Update" clicked: returns once the download is under
  // way (its part file grows).
  void StartThrottledUpdate(const std::string& big, const std::string& old) {
    WriteBytes(www_ / L"big.bin", big);
    WriteBytes(folder_ / L"big.bin", old);
    Item item{"big.bin", "2.0", Md5(big)};
    item.location = "slow";
    StartFor(Describe({item}));
    // If this fails, only the helper returns, so the tests that call it ask HasFatalFailure()
    // before they go on.
    ASSERT_FALSE(WaitRecord("window", "Tfrm_Update").empty());
    ClickControl("btn_Update");
    EXPECT_TRUE(testkit::PumpUntil(
        [&] {
          std::error_code ec;
          // On an error file_size returns the largest possible value, which is also above 20000,
          // so without the test of `ec` a part file that does not exist yet would count as a
          // running download. At about 20 KB a second the limit is reached after roughly one
          // second.
          return fs::file_size(folder_ / L"big.bin.hlf", ec) > 20000 && !ec;
        },
        30000));
  }

  int port_ = 0;
  std::wstring name_;
  fs::path www_;
  // Declared before process_, so it is destroyed after it, when the test no longer holds the
  // program.
  testkit::ScratchDir folder_;
  std::wstring exe_, log_;
  testkit::Process process_;
};

TEST_F(Sundrel, NoProductKeyEndsAtOnceWithoutWindowOrRequest) {
  const std::wstring url = Describe({{"a.bin", "2.0", Md5("x")}});
  WriteBytes(www_ / L"a.bin", "x");
  // The three cases are no product argument, one with an empty value, and an option alone, which
  // does not count as a product.
  for (const wchar_t* args : {L"", L"/ProgramName=", L"--other-option=1"}) {
    SCOPED_TRACE(WideToUtf8(args));
    ::DeleteFileW(log_.c_str());
    // A working address is passed on purpose: a program that went on without a key would fetch the
    // description and show up in Requests().
    Start(std::wstring(args) + L" \"--update-url=" + url + L"\"");
    EXPECT_EQ(WaitExit(), 0u);
    EXPECT_TRUE(Records("window").empty());
    EXPECT_EQ(Joined(WaitRecord("exit", "", 1000)), "exit | 0");
  }
  // The message is evaluated only when the check fails, so front() is not called on an empty list.
  EXPECT_TRUE(Requests().empty()) << Requests().front();
}

TEST_F(Sundrel, CheckThatFailsShowsTheErrorPanelAndOkEnds) {
  WriteBytes(www_ / L"garbage.txt", "<html>no description here</html>");
  struct Case {
    const char* what;
    std::wstring url;
  };
  const Case cases[] = {
      {"404", Url(L"plain", L"missing.txt")},
      {"not a description", Url(L"plain", L"garbage.txt")},
      {"500", L"http://127.0.0.1:" + std::to_wstring(port_) + L"/e500"},
  };
  bool shot = false;
  // The log is deleted before each start. Otherwise the waits would be met by the records of the
  // case before, and the count of windows at the end would be wrong.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ::DeleteFileW(log_.c_str());
    StartFor(c.url);
    // All three failures must look the same to the user. The last field is the error code, which
    // is 0 in the tests where the check succeeds.
    EXPECT_EQ(Joined(WaitRecord("checked")), "checked | 5 | 5 | 1024");
    const Record window = WaitRecord("window");
    ASSERT_GE(window.size(), 3u);
    EXPECT_EQ(window[1], "Tfrm_LiveUpdate");
    EXPECT_EQ(window[2], "TarnwellUninstaller Live Update");
    // Only three fields were asserted above, so the size is read behind a check of its own and
    // compares as empty text when it is missing.
    EXPECT_EQ(window.size() > 6 ? window[5] + "x" + window[6] : "", "394x192");
    // The label may reach the log after the window's record, so it is waited for before it is
    // compared.
    testkit::PumpUntil([&] { return !LastLabel("lb_NoUpdate").empty(); });
    // The log writes each line break as a backslash and an n, hence the doubled backslashes.
    EXPECT_EQ(LastLabel("lb_NoUpdate"),
              "Can't connect to server: \\n\\nThe server may be busy or in adjustment, or\\n"
              "your network is not connected properly!");
    EXPECT_FALSE(WaitRecord("control", "TImage", 5000).empty()) << "the error picture is shown";
    if (!shot) KeepShot(L"TarnwellUninstaller Live Update", L"_error");
    shot = true;
    ClickControl("btn_NoUpdate");
    EXPECT_EQ(WaitExit(), 0u) << "OK ends the program";
    EXPECT_TRUE(Records("window").size() == 1) << "no list was shown";
  }
}

TEST_F(Sundrel, UpToDateShowsThePanelWithoutTheErrorPicture) {
  const std::string bytes = Payload(3000, 'u');
  WriteBytes(www_ / L"same.bin", bytes);
  WriteBytes(folder_ / L"same.bin", bytes);
  // Both the total version and the item's version equal the server's, and the file's bytes match
  // its digest, so nothing is left to offer.
  WriteBytes(folder_ / L"UpdateInfo.ini", "[Common Version]\r\nTotalVersion=2.0\r\n[same.bin]\r\nVersion=2.0\r\n");
  const std::wstring url = Describe({{"same.bin", "2.0", Md5(bytes)}});
  StartFor(url);
  EXPECT_EQ(Joined(WaitRecord("checked")), "checked | 5 | 5 | 0");
  // Waiting for the panel's button comes first because the label and the list of controls below
  // are read just once, without a wait.
  EXPECT_FALSE(WaitRecord("control", "TGlowButton").empty());
  EXPECT_EQ(LastLabel("lb_NoUpdate"), "There are no updates available at this moment.\\nYour product is up-to-date.");
  for (auto& r : Records("control")) EXPECT_NE(r.size() > 2 ? r[2] : "", "img_ErrLnk");
  ClickControl("btn_NoUpdate");
  EXPECT_EQ(WaitExit(), 0u);
}

// Every item the description offers is refused for its place: the panel
// says so, with the error picture, instead of calling the product up to date.
TEST_F(Sundrel, EveryItemRefusedIsSaidAndNotCalledUpToDate) {
  // The description is written by hand because Describe() uses an item's name as its SavePath,
  // while this case needs a path that leads out of the program folder.
  WriteBytes(www_ / L"UpdateInfo.txt",
             "[Common Version]\r\nTotalVersion=2.0\r\n[UpdateItems]\r\n1=Outside\r\n[Outside]\r\nItemPath=x.bin\r\n"
             "SavePath=..\\outside.bin\r\nVersion=2.0\r\n");
  StartFor(Url(L"plain", L"UpdateInfo.txt"));
  EXPECT_EQ(Joined(WaitRecord("checked")), "checked | 5 | 5 | 0");
  EXPECT_FALSE(WaitRecord("control", "TGlowButton").empty());
  EXPECT_EQ(LastLabel("lb_NoUpdate"),
            "The update offers an item that was refused, as it would be placed outside the program folder:\\nOutside");
  EXPECT_FALSE(WaitRecord("control", "TImage", 5000).empty()) << "the error picture is shown";
  ClickControl("btn_NoUpdate");
  EXPECT_EQ(WaitExit(), 0u);
  // The refusal must hold on disk as well as in the text: nothing may appear in the folder above.
  EXPECT_FALSE(fs::exists(fs::path(folder_.Path()).parent_path() / L"outside.bin"));
}

TEST_F(Sundrel, UpdateInstallsTheGoodItemAndKeepsTheOldBytesOfTheCorruptedOne) {
  const std::string good = Payload(40000, 'g');
  const std::string bad = Payload(30000, 'b');
  const std::string oldGood = Payload(1000, 'o');
  const std::string oldBad = Payload(1200, 'p');
  WriteBytes(www_ / L"good.bin", good);
  WriteBytes(www_ / L"bad.bin", bad);
  WriteBytes(folder_ / L"good.bin", oldGood);
  WriteBytes(folder_ / L"bad.bin", oldBad);
  // The ini supplies what the window shows as installed: Ver appears in the heading lb_Major, and
  // the two item versions appear in the rows beside the server's 2.0 and 2.1.
  WriteBytes(folder_ / L"UpdateInfo.ini",
             "[Version]\r\nVer=7.7.7.7\r\n[good.bin]\r\nVersion=1.0\r\n[bad.bin]\r\nVersion=1.1\r\n");
  // The description promises other bytes for bad.bin than the server has.
  const std::wstring url = Describe({{"good.bin", "2.0", Md5(good)}, {"bad.bin", "2.1", Md5("something else")}});
  StartFor(url);
  EXPECT_EQ(Joined(WaitRecord("checked")), "checked | 2 | 2 | 0");
  const Record window = WaitRecord("window", "Tfrm_Update");
  ASSERT_GE(window.size(), 7u);
  EXPECT_EQ(window[2], "TarnwellUninstaller Update");
  EXPECT_EQ(window[5] + "x" + window[6], "519x360");
  EXPECT_EQ(LastLabel("lb_Major"), "Update List  (Common Control: 7.7.7.7)");
  EXPECT_EQ(LastLabel("LabInfo"), "Ready");
  // The rows are logged one by one, so both must have arrived before they are compared as a whole.
  testkit::PumpUntil([&] { return Records("row").size() >= 2; });
  std::vector<std::string> rows;
  for (auto& r : Records("row")) rows.push_back(Joined(r));
  EXPECT_EQ(rows, (std::vector<std::string>{"row | 0 | 1 | good.bin | 1.0 | 2.0 | Not Updated",
                                            "row | 1 | 1 | bad.bin | 1.1 | 2.1 | Not Updated"}));
  // The checking window may be hidden or destroyed; either counts as gone.
  EXPECT_TRUE(testkit::PumpUntil([] {
    HWND w = FindTitle(L"TarnwellUninstaller Live Update");
    return !w || !::IsWindowVisible(w);
  })) << "the checking window went";
  KeepShot(L"TarnwellUninstaller Update", L"_list");

  ClickControl("btn_Update");
  // The record with state 2 from the first check is still in the log, so the finishing one has to
  // be asked for by its state 4.
  EXPECT_EQ(Joined(WaitRecord("checked", "4")), "checked | 4 | 4 | 0");
  // The finished run logs both rows again after the two from the start, so entries 2 and 3 hold
  // the final statuses.
  testkit::PumpUntil([&] { return Records("row").size() >= 4; });
  rows.clear();
  for (auto& r : Records("row")) rows.push_back(Joined(r));
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[2], "row | 0 | 1 | good.bin | 1.0 | 2.0 | Updated");
  EXPECT_EQ(rows[3], "row | 1 | 1 | bad.bin | 1.1 | 2.1 | Update Failed");
  EXPECT_EQ(LastLabel("LabInfo"), "Finished");
  // One success and one failure give this mixed closing text, although the state and the error
  // code are those of a finished run.
  EXPECT_EQ(LastLabel("lb_UpPrgrInfo"),
            "Update finished, parts of the selected updates may need to try again at next time.");
  EXPECT_EQ(Md5(ReadBytes(folder_ / L"good.bin")), Md5(good)) << "the good file is the server's";
  // The download of bad.bin itself succeeds, but its digest is not the promised one, so the
  // installed file must not be touched.
  EXPECT_EQ(ReadBytes(folder_ / L"bad.bin"), oldBad) << "the corrupted one keeps its old bytes";
  KeepShot(L"TarnwellUninstaller Update", L"_finished");

  ClickControl("btn_Close");
  EXPECT_EQ(WaitExit(), 0u);
}

TEST_F(Sundrel, UpdateWithEveryItemUntickedShowsTheTipAndFetchesNothing) {
  const std::string a = Payload(700, 'a');
  const std::string b = Payload(900, 'c');
  WriteBytes(www_ / L"a.bin", a);
  WriteBytes(www_ / L"b.bin", b);
  StartFor(Describe({{"a.bin", "2.0", Md5(a)}, {"b.bin", "2.0", Md5(b)}}));
  ASSERT_FALSE(WaitRecord("window", "Tfrm_Update").empty());
  Record list;
  testkit::PumpUntil([&] {
    for (auto& r : Records("control"))
      if (r.size() >= 7 && r[2] == "tlv_UpdateItemLst") list = r;
    return !list.empty();
  });
  ASSERT_EQ(list.size(), 7u);
  // Each row's check box, at the left of rows 25 high; the header band
  // lies outside the list's client area.
  HWND tree = FindTitle(L"TarnwellUninstaller Update");
  ASSERT_NE(tree, nullptr);
  // This is the same descent as in ClickControl, aimed at a point 40 pixels inside the list, to
  // find the innermost window that takes the clicks.
  for (;;) {
    POINT local{std::stoi(list[3]) + 40, std::stoi(list[4]) + 40};
    ::ScreenToClient(tree, &local);
    HWND child = ::ChildWindowFromPointEx(tree, local, CWP_SKIPINVISIBLE | CWP_SKIPTRANSPARENT);
    if (!child || child == tree) break;
    tree = child;
  }
  // The clicks land half way down each row, at y 12 and 37, and at x 16 on the check box. Both
  // items start ticked, so one click each clears them.
  for (int row = 0; row < 2; ++row) testkit::PostClick(tree, 16, row * 25 + 12);
  // A state message that does not carry the window's own record is not
  // read, whatever it says.
  HWND wnd = FindTitle(L"TarnwellUninstaller Update");
  ASSERT_NE(wnd, nullptr);
  // The messages are sent and not posted, so each has been handled when the call returns and the
  // log can be checked straight away. A nonzero result also shows that the window still answers.
  for (WPARAM state : {WPARAM{4}, WPARAM{5}, WPARAM{2}}) {
    DWORD_PTR result = 0;
    EXPECT_NE(::SendMessageTimeoutW(wnd, 0x1423, state, 0x1234, SMTO_NORMAL, 5000, &result), 0);
  }
  EXPECT_EQ(Records("checked").size(), 1u);
  EXPECT_FALSE(process_.Wait(0)) << "a foreign message ended the program";
  // The description has already been fetched by now, so the requests are compared with this count
  // and not with zero.
  const size_t before = Requests().size();
  ClickControl("btn_Update");
  EXPECT_EQ(Joined(WaitRecord("tip")),
            "tip | Warm Prompt | Please select some items you wish to update from above list and try again!");
  KeepShot(L"TarnwellUninstaller Update", L"_tip");
  EXPECT_EQ(LastLabel("LabInfo"), "Ready") << "no run started";
  EXPECT_EQ(Requests().size(), before) << "nothing was fetched";
  EXPECT_FALSE(fs::exists(folder_ / L"a.bin"));
  ClickControl("btn_Close");
  EXPECT_EQ(WaitExit(), 0u);
}

TEST_F(Sundrel, SecondStartRaisesTheFirstAndEnds) {
  const std::string bytes = Payload(500, 's');
  WriteBytes(www_ / L"s.bin", bytes);
  StartFor(Describe({{"s.bin", "2.0", Md5(bytes)}}));
  ASSERT_FALSE(WaitRecord("window", "Tfrm_Update").empty());
  // The running program is moved out because Start() overwrites process_; from here on the helpers
  // deal with the second start.
  testkit::Process first = std::move(process_);
  const std::wstring firstLog = log_;
  // A log of its own keeps the records of the second start apart, so that an empty list of windows
  // means that it showed none.
  log_ = folder_ / L"second.log";
  Start(L"/ProgramName=TarnwellUninstaller");
  EXPECT_EQ(WaitExit(), 0u);
  EXPECT_EQ(Joined(WaitRecord("second-instance", "", 1000)),
            "second-instance | TarnwellUninstaller | TarnwellUninstaller Update");
  EXPECT_TRUE(Records("window").empty()) << "the second start shows nothing";
  EXPECT_FALSE(first.Wait(0)) << "the first instance goes on";
  // One updater window remains, the first one's (windows of earlier cases
  // may still be on their way out).
  int windows = 0;
  HWND w = nullptr;
  // Each call continues after the window found last. A visible window of the first instance adds 1
  // and one of any other process adds 100, so a total of 1 means exactly one window and that it is
  // the first's; a stray one beside it would give 101.
  while ((w = ::FindWindowExW(nullptr, w, nullptr, L"TarnwellUninstaller Update")) != nullptr)
    if (::IsWindowVisible(w)) windows += testkit::WindowProcessId(w) == first.Id() ? 1 : 100;
  EXPECT_EQ(windows, 1);
  // The first instance and its log are put back so that ClickControl() finds the button's place
  // and accepts the process id, and so that TearDown() would end the right program.
  process_ = std::move(first);
  log_ = firstLog;
  ClickControl("btn_Close");
  EXPECT_EQ(WaitExit(), 0u);
}

TEST_F(Sundrel, StopDuringADownloadCancelsAndKeepsTheOldFile) {
  const std::string big = Payload(2 * 1024 * 1024, 'm');
  const std::string old = Payload(600, 'n');
  // The installed total is 1.0 and the server offers 2.0, so any "2.0" in the ini at the end could
  // only come from the stopped run.
  WriteBytes(folder_ / L"UpdateInfo.ini", "[Common Version]\r\nTotalVersion=1.0\r\n");
  StartThrottledUpdate(big, old);
  if (HasFatalFailure()) return;
  ClickControl("btn_Update");  // now "Stop"
  // The two labels may change one after the other, so the wait covers both. If it times out, the
  // comparisons below say which one is wrong.
  testkit::PumpUntil([&] {
    return LastLabel("LabInfo") == "Update Canceled" &&
           LastLabel("lb_UpPrgrInfo") != "Downloading and updating files...";
  });
  EXPECT_EQ(LastLabel("LabInfo"), "Update Canceled");
  EXPECT_EQ(LastLabel("lb_UpPrgrInfo"), "Update was canceled, you can recheck updates next time!");
  KeepShot(L"TarnwellUninstaller Update", L"_canceled");
  EXPECT_FALSE(process_.Wait(0)) << "Stop leaves the window open";
  // The only such record is the one from the check at the start.
  EXPECT_TRUE(Records("checked").size() == 1) << "a stopped run sends no finishing message";
  ClickControl("btn_Close");
  EXPECT_EQ(WaitExit(10000), 0u);
  // What had been downloaded lies in the separate part file, so the installed file must still hold
  // its old bytes.
  EXPECT_EQ(ReadBytes(folder_ / L"big.bin"), old);
  const std::string ini = ReadBytes(folder_ / L"UpdateInfo.ini");
  EXPECT_EQ(ini.find("2.0"), std::string::npos) << "a stopped run records no version: " << ini;
}

TEST_F(Sundrel, CloseDuringAThrottledDownloadEndsWithinTenSeconds) {
  const std::string big = Payload(2 * 1024 * 1024, 'l');
  const std::string old = Payload(800, 'q');
  StartThrottledUpdate(big, old);
  if (HasFatalFailure()) return;
  KeepShot(L"TarnwellUninstaller Update", L"_downloading");
  // The clock starts before the window is looked up and the button clicked, so the limit covers
  // those as well. The unsigned difference stays right even when the tick count wraps.
  const DWORD started = ::GetTickCount();
  HWND wnd = FindTitle(L"TarnwellUninstaller Update");
  ASSERT_NE(wnd, nullptr);
  ClickControl("btn_Close");
  DWORD code = 12345;
  // The whole file would take about 100 s at the throttled rate, so an end within 10 s shows that
  // Close breaks off the transfer and does not wait for it.
  EXPECT_TRUE(process_.Wait(10000, &code)) << "Close must end the program within 10 s";
  EXPECT_LT(::GetTickCount() - started, 10000u);
  EXPECT_EQ(code, 0u);
  const std::string now = ReadBytes(folder_ / L"big.bin");
  // Either complete version is accepted; what must not happen is a file cut short or mixed from
  // both.
  EXPECT_TRUE(now == old || now == big) << "the file is the old one or the complete new one";
}

}  // namespace
