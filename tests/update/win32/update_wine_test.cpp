// The update check, download and install against the nginx that
// tests/update/nginx.sh starts on 127.0.0.1 (a CTest fixture), in the
// sandboxed prefix. Each test works in its own folders below the server's
// root and the test tree.
// Winsock before windows.h: the test's own loopback server.
#include <windows.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <thread>

#include "base/text.h"
#include "framework/app_folder.h"
#include "framework/application.h"
#include "framework/ini_file.h"
#include "framework/threads.h"
#include "guard/win32/door_win32.h"
#include "shell/digest/md5.h"
#include "testkit/scratch_dir.h"
#include "testkit/update_server.h"
#include "tests/archive/zip_builder.h"
#include "tests/update/win32/loopback_server.h"
#include "update/check_to_update.h"
#include "update/core/http_answer.h"
#include "update/http/http_fetch.h"
#include "update/http/http_get.h"
#include "update/install_item.h"
#include "update/update_info.h"
using namespace base;
using namespace shell;

using namespace update;

namespace fs = std::filesystem;

namespace {

// Builds the folder name of the running test as suite plus "_" plus test name, for example
// "UpdateWine_AClosedPortFailsTheCheckWithErrorCode1024". The name becomes a folder below the
// server's root and a part of each URL from Base, which is how a log line is traced back to its
// test. It needs a running test, because current_test_info() returns null outside one.
std::wstring TestName() {
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  return Utf8ToWide(std::string(info->test_suite_name()) + "_" + info->name());
}

using testkit::ReadBytes;
using testkit::UpdateServerDir;
using testkit::WriteBytes;

std::string Md5(const std::string& bytes) { return BufferMD5Hex(bytes.data(), bytes.size()); }

// Makes `size` bytes of repeatable noise: the same size and seed give the same bytes, so a test
// may call it again instead of keeping a copy. Other seeds give other contents of equal length,
// which is how a corrupt or changed file is imitated. Size 0 gives an empty string.
std::string Pattern(size_t size, unsigned seed) {
  std::string s(size, '\0');
  // The added 1 keeps seed 0 usable: its state starts at 1, while a xorshift that starts at 0
  // would give zeros for ever.
  uint32_t x = seed * 2654435761u + 1;
  for (auto& c : s) {
    // One xorshift step on 32 bits. The shifts must stay in this order, and only the low byte of
    // each state goes into the string.
    x ^= x << 13, x ^= x >> 17, x ^= x << 5;
    c = static_cast<char>(x);
  }
  return s;
}

// Lines of the access log for one test's files.
std::vector<std::string> LogFor(const std::wstring& name) {
  std::vector<std::string> out;
  std::istringstream in(ReadBytes(UpdateServerDir() / L"access.log"));
  // The slashes on both sides make the match exact for a folder name, so a test whose name begins
  // like another one does not pick up that test's lines.
  const std::string key = "/" + WideToUtf8(name) + "/";
  for (std::string line; std::getline(in, line);)
    if (line.find(key) != std::string::npos) out.push_back(line);
  return out;
}

// The whole of `part` must stand in one line, so a search for path, status and range together
// proves that they belong to the same request.
bool LogHas(const std::vector<std::string>& log, const std::string& part) {
  for (const auto& l : log)
    if (l.find(part) != std::string::npos) return true;
  return false;
}

// Holds one test's server folder, program folder and update record. The usual course is to put
// files into www_ and app_, call Check to serve a description and wait for the offer, then call
// Update to run the installation, and at last look at the record, the files, the local ini and the
// server's log.
class UpdateWine : public ::testing::Test {
 protected:
  void SetUp() override {
    Application().Initialize();
    fw::InitSynchronize();
    port_ = testkit::UpdateServerPort();
    // A fatal failure in SetUp keeps the test body from running, so no test builds a URL with port
    // 0.
    ASSERT_GT(port_, 0) << "no server: tests/update/nginx.sh runs as the fixture UpdateNginx.start";
    name_ = TestName();
    www_ = UpdateServerDir() / L"www" / name_;
    app_ = fs::path(AppFolder()).parent_path().parent_path() / L"test-tmp" / L"update-wine" / name_ / L"app";
    std::error_code ec;
    // Clears what an earlier run of the same test left. This matters because a leftover .hlf part
    // would turn a fresh download into a resumed one, and an old local ini would change what is
    // offered. `ec` is not looked at; the create_directories calls below throw if the folders
    // cannot be made.
    fs::remove_all(www_, ec);
    fs::remove_all(app_.parent_path(), ec);
    fs::create_directories(www_);
    fs::create_directories(app_);
  }
  // Runs after a failed assertion as well, so the record is released whichever way the test ended.
  void TearDown() override { FreeUpdateInfo(info_); }

  // `location` selects one of the server's behaviours for the same files: "plain" serves them
  // directly, while the tests use "slow", "noranges", "hop" and "rel" for throttled,
  // range-ignoring and redirecting answers. The result has no closing slash, so callers add "/"
  // and the file name.
  std::wstring Base(const wchar_t* location = L"plain") const {
    return L"http://127.0.0.1:" + std::to_wstring(port_) + L"/" + location + L"/" + name_;
  }
  std::wstring AppFolderText() const { return app_.wstring() + L"\\"; }
  // The client's own record of installed versions. It has the same file name as the served
  // description but lies in app_, so the two must not be mixed up when a test reads versions back.
  std::wstring LocalIni() const { return (app_ / L"UpdateInfo.ini").wstring(); }

  // Serves `text` as the description and runs the check to its end.
  void Check(const std::string& text, const std::wstring& url = L"") {
    // The text is written even when `url` points elsewhere. Tests that pass "" with another URL
    // therefore leave an empty description on the server that their check does not ask for.
    WriteBytes(www_ / L"UpdateInfo.ini", text);
    // Each Check makes a new record in info_, so pointers from an earlier Find and callbacks set
    // before do not carry over. The folder URL ends in "/" because relative ItemPath values such
    // as tool.exe are appended to it.
    CreateUpdateInfo(info_, AppFolderText(), Base() + L"/", url.empty() ? Base() + L"/UpdateInfo.ini" : url);
    bool done = false;
    // The callback refers to the local `done`, so it is good for this call only. Update and the
    // tests that start a run themselves put in their own callback first.
    info_->OnStateChanged = [&](tAG_TotalUpdateInfo&) { done = true; };
    StartUpdateCheck(info_, LocalIni(), UpdateInfoAddress);
    // The end of the check is reported on this thread, so the loop has to pump; with a plain sleep
    // `done` would stay false. The unsigned difference of two tick counts stays right when the
    // counter wraps around.
    const DWORD start = ::GetTickCount();
    while (!done && ::GetTickCount() - start < 25000) SleepAndPump(nullptr, 1);
    // A fatal assertion in a helper returns from the helper only, and the test goes on. That is
    // why tests assert on the offer or the error state after calling Check.
    ASSERT_TRUE(done) << "the check did not end";
  }
  // Names in the order of the record's list, which the tests compare with the order of the
  // numbered entries in [UpdateItems].
  std::vector<std::wstring> Offered() const {
    std::vector<std::wstring> out;
    for (const auto& e : info_->UpdateItems) out.push_back(e.Name);
    return out;
  }
  void Update() {
    bool done = false;
    // Set before the thread starts, so that the end of even a very short run finds this callback
    // in place.
    info_->OnStateChanged = [&](tAG_TotalUpdateInfo&) { done = true; };
    ASSERT_TRUE(StartUpdateThread(*info_, LocalIni()));
    const DWORD start = ::GetTickCount();
    while (!done && !info_->Runner->Finished() && ::GetTickCount() - start < 25000) SleepAndPump(nullptr, 1);
    // Finished() can already be true while the closing message still waits for this thread.
    // WaitFor delivers it, so `done` may be judged only after this call.
    info_->Runner->WaitFor();
    ASSERT_TRUE(done) << "the run did not report its end";
  }
  TUpdateItemStatus StatusOf(const wchar_t* name) {
    TUpdateItemEntry* e = info_->Find(name);
    // 255 stands for "no such item". A missing name then fails the comparison in the test with a
    // readable message instead of being dereferenced.
    return e ? e->Data->Status.load() : static_cast<TUpdateItemStatus>(255);
  }

  int port_ = 0;
  std::wstring name_;
  // www_ is the folder the server delivers from, app_ the program folder that gets updated. SetUp
  // clears the parent of app_, so a test may also put folders beside app_.
  fs::path www_, app_;
  std::unique_ptr<tAG_TotalUpdateInfo> info_;
};

// Each line in `lines` must bring its own CRLF, because the next section header is appended
// directly behind it.
std::string Item(const std::string& name, const std::string& lines) { return "[" + name + "]\r\n" + lines; }

TEST_F(UpdateWine, ChangedItemsAreInstalledAndTheUnchangedOneIsNeverFetched) {
  // The library is empty on purpose: a download of 0 bytes must still create its file and must not
  // be taken for a missing one later.
  const std::string tool = Pattern(70000, 1), lib = Pattern(0, 2), same = Pattern(5000, 3);
  const std::string packed = arctest::BuildZip({{"pk/readme.txt", "packed text"}, {"pk/data.bin", Pattern(3000, 4)}});
  WriteBytes(www_ / L"tool.exe", tool);
  WriteBytes(www_ / L"files" / L"empty.dat", lib);
  WriteBytes(www_ / L"same.dat", same);
  WriteBytes(www_ / L"pack.zip", packed);
  WriteBytes(app_ / L"tool.exe", "old tool");
  // A backup from an earlier update is already there. After the run it must hold "old tool", the
  // file replaced last, and not "older tool".
  WriteBytes(app_ / L"tool.exe.oldbak", "older tool");
  WriteBytes(app_ / L"same.dat", same);
  std::string desc =
      "[Common Version]\r\nTotalVersion=2.0\r\n[UpdateItems]\r\n1=Tool\r\n2=Empty\r\n3=Same\r\n4=Pack\r\n" +
      Item("Tool", "ItemPath=tool.exe\r\nVersion=2.0\r\nItemSize=70000\r\nMD5=" + Md5(tool) + "\r\n") +
      Item("Empty", "ItemPath=files/empty.dat\r\nSavePath=data\\empty.dat\r\nVersion=1.0\r\nMD5=" + Md5(lib) + "\r\n") +
      Item("Same", "ItemPath=same.dat\r\nVersion=1.0\r\nMD5=" + Md5(same) + "\r\n") +
      Item("Pack", "ItemPath=pack.zip\r\nPacked=True\r\nVersion=3\r\nMD5=" + Md5(packed) + "\r\n");
  // Gives Same the version the description names. Together with the matching bytes in app_ this
  // leaves nothing to update, while the other three items have no recorded version at all.
  WriteBytes(app_ / L"UpdateInfo.ini", "[Same]\r\nVersion=1.0\r\n");
  Check(desc);
  ASSERT_EQ(info_->ErrorCode, 0) << info_->ErrorText;
  EXPECT_EQ(Offered(), (std::vector<std::wstring>{L"Tool", L"Empty", L"Pack"}));
  Update();
  EXPECT_EQ(info_->State, TUpdateState::Finished);
  for (const wchar_t* n : {L"Tool", L"Empty", L"Pack"})
    EXPECT_EQ(StatusOf(n), TUpdateItemStatus::Updated) << n << " " << info_->ErrorText;
  EXPECT_EQ(ReadBytes(app_ / L"tool.exe"), tool);
  // The old program was moved to the backup name and took the place of the backup that was there.
  EXPECT_EQ(ReadBytes(app_ / L"tool.exe.oldbak"), "old tool");
  EXPECT_TRUE(fs::exists(app_ / L"data" / L"empty.dat"));
  EXPECT_EQ(fs::file_size(app_ / L"data" / L"empty.dat"), 0u);
  EXPECT_EQ(ReadBytes(app_ / L"pk" / L"readme.txt"), "packed text");
  // The archive itself stays in the program folder, byte for byte, beside the files unpacked from
  // it.
  EXPECT_EQ(ReadBytes(app_ / L"pack.zip"), packed);
  // Part files and resume notes must be gone once an item is installed.
  for (const wchar_t* leftover : {L"tool.exe.hlf", L"tool.exe.cfg", L"pack.zip.hlf", L"data\\empty.dat.hlf"})
    EXPECT_FALSE(fs::exists(app_ / leftover)) << leftover;
  TIniFile ini(LocalIni());
  EXPECT_EQ(ini.ReadString(L"Common Version", L"TotalVersion", L""), L"2.0");
  EXPECT_FALSE(ini.ReadString(L"Common Version", L"UpdatedTime", L"").empty());
  EXPECT_EQ(ini.ReadString(L"Tool", L"Version", L""), L"2.0");
  EXPECT_EQ(ini.ReadString(L"Pack", L"Version", L""), L"3");
  auto log = LogFor(name_);
  EXPECT_FALSE(LogHas(log, "/same.dat")) << "an unchanged item was fetched";
  // Read as path, status, Range header with "-" for none, and body size. A single 200 with 70000
  // bytes shows that the whole file came in one answer without a resume.
  EXPECT_TRUE(LogHas(log, "/tool.exe 200 \"-\" 70000 \"*/*\""));
  // The next check is quiet: every item verifies, the empty one included.
  Check(desc);
  EXPECT_EQ(info_->State, TUpdateState::Nothing);
  EXPECT_TRUE(Offered().empty());
}

TEST_F(UpdateWine, FailedDownloadsAndBadFilesLeaveTheOldFilesAndAreOfferedAgain) {
  const std::string good = Pattern(4000, 5);
  // The server delivers these 3000 bytes completely, so the transfer succeeds. The item fails only
  // afterwards, against its ItemSize of 4000 and its MD5, which is why UpdateFailed and not
  // DownloadError is expected below.
  WriteBytes(www_ / L"short.bin", good.substr(0, 3000));
  // Same length as the good file but other bytes, so a look at the size would not notice it and
  // only the MD5 can.
  WriteBytes(www_ / L"corrupt.bin", Pattern(4000, 6));
  const std::string port = std::to_string(port_);
  std::string desc =
      "[Common Version]\r\nTotalVersion=5\r\n[UpdateItems]\r\n1=Missing\r\n2=Broken\r\n3=Short\r\n4=Corrupt\r\n" +
      Item("Missing", "ItemPath=http://127.0.0.1:" + port + "/e404\r\nSavePath=missing.bin\r\nVersion=5\r\n") +
      Item("Broken", "ItemPath=http://127.0.0.1:" + port + "/e500\r\nSavePath=broken.bin\r\nVersion=5\r\n") +
      Item("Short", "ItemPath=short.bin\r\nVersion=5\r\nItemSize=4000\r\nMD5=" + Md5(good) + "\r\n") +
      Item("Corrupt", "ItemPath=corrupt.bin\r\nVersion=5\r\nMD5=" + Md5(good) + "\r\n");
  for (const wchar_t* f : {L"missing.bin", L"broken.bin", L"short.bin", L"corrupt.bin"}) WriteBytes(app_ / f, "old");
  Check(desc);
  ASSERT_EQ(Offered().size(), 4u);
  Update();
  EXPECT_EQ(StatusOf(L"Missing"), TUpdateItemStatus::DownloadError);
  EXPECT_EQ(StatusOf(L"Broken"), TUpdateItemStatus::DownloadError);
  EXPECT_EQ(StatusOf(L"Short"), TUpdateItemStatus::UpdateFailed);
  EXPECT_EQ(StatusOf(L"Corrupt"), TUpdateItemStatus::UpdateFailed);
  EXPECT_EQ(info_->Find(L"Corrupt")->Data->Error, L"MD5 mismatch");
  EXPECT_EQ(info_->Find(L"Missing")->Data->Error, L"HTTP 404");
  for (const wchar_t* f : {L"missing.bin", L"broken.bin", L"short.bin", L"corrupt.bin"}) {
    EXPECT_EQ(ReadBytes(app_ / f), "old") << f;
    // A backup left here would mean that the old file had been moved aside for a download that was
    // no good.
    EXPECT_FALSE(fs::exists(app_ / (std::wstring(f) + L".oldbak"))) << f;
    EXPECT_FALSE(fs::exists(app_ / (std::wstring(f) + L".hlf"))) << f;
  }
  TIniFile ini(LocalIni());
  // With failed items in the run the release must not be recorded. The versions of the items stay
  // empty too, which is what lets the second Check offer all four again.
  EXPECT_EQ(ini.ReadString(L"Common Version", L"TotalVersion", L""), L"");
  for (const wchar_t* n : {L"Missing", L"Broken", L"Short", L"Corrupt"})
    EXPECT_EQ(ini.ReadString(n, L"Version", L""), L"") << n;
  Check(desc);
  EXPECT_EQ(Offered().size(), 4u);
}

// Four items share one served file and differ only in where they would be saved or fetched from.
// Three lead out of their folder and must land in Refused; "sub\..\fine.txt" also contains "..",
// but resolves to fine.txt inside the folder and stays allowed.
TEST_F(UpdateWine, PlacesOutsideTheFolderAreRefusedAndNothingIsWritten) {
  WriteBytes(www_ / L"evil.txt", "evil");
  const std::string port = std::to_string(port_);
  std::string desc = "[UpdateItems]\r\n1=Up\r\n2=Drive\r\n3=Url\r\n4=Fine\r\n" +
                     Item("Up", "ItemPath=evil.txt\r\nSavePath=..\\..\\evil.txt\r\n") +
                     Item("Drive", "ItemPath=evil.txt\r\nSavePath=C:\\evil.txt\r\n") +
                     Item("Url", "ItemPath=http://127.0.0.1:" + port + "/plain/../../evil.txt\r\n") +
                     Item("Fine", "ItemPath=evil.txt\r\nSavePath=sub\\..\\fine.txt\r\n");
  Check(desc);
  EXPECT_EQ(Offered(), (std::vector<std::wstring>{L"Fine"}));
  ASSERT_EQ(info_->Refused.size(), 3u);
  // Refused keeps the order of the description, so the first entry is the first item.
  EXPECT_EQ(info_->Refused[0].Name, L"Up");
  Update();
  EXPECT_EQ(ReadBytes(app_ / L"fine.txt"), "evil");
  // Where Up would have landed: from app_ the first ".." leads to this test's folder and the
  // second to the folder above it, which is what two parent_path() calls give.
  EXPECT_FALSE(fs::exists(app_.parent_path().parent_path() / L"evil.txt"));
  EXPECT_FALSE(fs::exists(L"C:\\evil.txt"));
  // "plain" is a server location and not a test name, so this looks at the lines of all tests for
  // that location. The refused URL does not contain this test's name, and LogFor(name_) would not
  // find it.
  EXPECT_FALSE(LogHas(LogFor(L"plain"), "/../"));
}

// Folders of the program folder that are links (to a data folder, to a
// folder in the Windows folder): an item placed below one is never
// fetched, its part file never made there, and what the link leads to
// keeps its bytes; the item beside them is installed. A part file asked for
// below such a link is refused by the download itself too.
TEST_F(UpdateWine, NothingIsFetchedOrWrittenWhereALinkInTheProgramFolderLeads) {
  wchar_t windows[MAX_PATH] = {};
  ::GetWindowsDirectoryW(windows, MAX_PATH);
  // One target lies in the Windows folder and one beside the program folder, so both a system
  // place and a user's own place behind a link are covered.
  const fs::path system = fs::path(windows) / (L"TwUpdateCanary-" + name_), data = app_.parent_path() / L"data";
  std::error_code ec;
  // A run that stopped at an assertion leaves its folder in the Windows folder, where SetUp does
  // not clear, so it is removed here.
  fs::remove_all(system, ec);
  fs::create_directories(system);
  fs::create_directories(data);
  WriteBytes(system / L"notepad.exe", "system file");
  WriteBytes(data / L"notes.txt", "the user's notes");
  ASSERT_TRUE(testkit::MakeLink((app_ / L"sys").wstring(), system.wstring()));
  ASSERT_TRUE(testkit::MakeLink((app_ / L"docs").wstring(), data.wstring()));
  const std::string fresh = Pattern(5000, 31);
  for (const wchar_t* f : {L"notes.txt", L"notepad.exe", L"plain.txt"}) WriteBytes(www_ / f, fresh);
  const std::string desc =
      "[UpdateItems]\r\n1=Docs\r\n2=Sys\r\n3=Plain\r\n" +
      Item("Docs", "ItemPath=notes.txt\r\nSavePath=docs\\notes.txt\r\nVersion=2\r\nMD5=" + Md5(fresh) + "\r\n") +
      Item("Sys", "ItemPath=notepad.exe\r\nSavePath=sys\\notepad.exe\r\nVersion=2\r\nMD5=" + Md5(fresh) + "\r\n") +
      Item("Plain", "ItemPath=plain.txt\r\nVersion=2\r\nMD5=" + Md5(fresh) + "\r\n");
  Check(desc);
  // The check still offers the items behind links. They are refused during the run, when the
  // target is about to be used, so the statuses below are the ones that count.
  ASSERT_EQ(Offered(), (std::vector<std::wstring>{L"Docs", L"Sys", L"Plain"}));
  Update();
  for (const wchar_t* n : {L"Docs", L"Sys"}) {
    EXPECT_EQ(StatusOf(n), TUpdateItemStatus::UpdateFailed) << WideToUtf8(n);
    EXPECT_NE(info_->Find(n)->Data->Error.find(L"link"), std::wstring::npos) << WideToUtf8(info_->Find(n)->Data->Error);
  }
  EXPECT_EQ(StatusOf(L"Plain"), TUpdateItemStatus::Updated);
  EXPECT_EQ(ReadBytes(app_ / L"plain.txt"), fresh);
  // Compares the complete listing of a folder with one name, so a stray .hlf, .cfg or .oldbak
  // fails as surely as a replaced file.
  auto onlyTheCanary = [](const fs::path& folder, const wchar_t* name) {
    std::vector<std::wstring> names;
    for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().wstring());
    EXPECT_EQ(names, std::vector<std::wstring>{name}) << WideToUtf8(folder.wstring());
  };
  EXPECT_EQ(ReadBytes(system / L"notepad.exe"), "system file");
  EXPECT_EQ(ReadBytes(data / L"notes.txt"), "the user's notes");
  onlyTheCanary(system, L"notepad.exe");
  onlyTheCanary(data, L"notes.txt");
  // Taken before the direct fetch below, which asks for notepad.exe itself and could otherwise put
  // that name into the log.
  const auto log = LogFor(name_);
  EXPECT_FALSE(LogHas(log, "/notes.txt")) << "an item behind a link was fetched";
  EXPECT_FALSE(LogHas(log, "/notepad.exe")) << "an item behind a link was fetched";

  // The download on its own: asked to keep its files inside the program
  // folder, it makes no part file where a link in it leads.
  TJobContext job;
  THttpFetch fetch(job);
  THttpRequest request;
  request.URL = Base() + L"/notepad.exe";
  // The folder is passed in the resolved form that FinalFolderPath returns. The assertion after it
  // stops the test if that gave nothing, since the fetch would then have no folder to keep to.
  request.Within = guard::FinalFolderPath(app_.wstring());
  ASSERT_FALSE(request.Within.empty());
  const THttpOutcome got = fetch.GetFile(request, (app_ / L"sys" / L"notepad.exe").wstring(), true);
  EXPECT_FALSE(got.ok);
  EXPECT_NE(got.error.find(L"link"), std::wstring::npos) << WideToUtf8(got.error);
  onlyTheCanary(system, L"notepad.exe");
  EXPECT_EQ(ReadBytes(system / L"notepad.exe"), "system file");
  // The test must clean up here itself, because TearDown only frees the record.
  testkit::RemoveTree(system.wstring());
}

TEST_F(UpdateWine, AClosedPortFailsTheCheckWithErrorCode1024) {
  // No server is expected on port 1, so the connection fails and the description is not asked for.
  Check("", L"http://127.0.0.1:1/UpdateInfo.ini");
  EXPECT_EQ(info_->State, TUpdateState::Nothing);
  EXPECT_EQ(info_->ErrorCode, kUpdateErrorOffline);
  EXPECT_FALSE(info_->ErrorText.empty());
  Check("", Base() + L"/NoSuchDescription.ini");
  EXPECT_EQ(info_->ErrorCode, kUpdateErrorOffline) << "a 404 description is no empty one";
}

// One download through THTTPGet, pumping until it ends; `abortAt` stops it
// once that many bytes are present.
struct Fetch {
  // True only if OnDoneFile was called. An error, an abort and running out of time all leave it
  // false.
  bool ok = false;
  int64_t lastReaded = 0;
};
// A negative `abortAt` lets the download run to its end.
Fetch Download(const std::wstring& url, const std::wstring& file, int64_t abortAt = -1) {
  THTTPGet get;
  get.URL = url;
  get.FileName = file;
  // Keeps the result under the part name, so after success the callers read `file` plus ".hlf" and
  // the note beside it stays for a later resume.
  get.RenameWhenDone = false;
  Fetch r;
  bool done = false;
  get.OnProgress = [&](THTTPGet& g, int64_t, int64_t readed) {
    r.lastReaded = readed;
    // Progress comes in blocks, so the count may already be past `abortAt` when this stops the
    // download. Callers must look at the real size of the part.
    if (abortAt >= 0 && readed >= abortAt) g.Abort();
  };
  get.OnDoneFile = [&](THTTPGet&, const std::wstring&, int64_t) { done = r.ok = true; };
  get.OnError = [&](THTTPGet&) { done = true; };
  get.GetFile();
  const DWORD start = ::GetTickCount();
  while (!done && ::GetTickCount() - start < 25000) SleepAndPump(nullptr, 1);
  // The callbacks refer to `r` and `done` on this stack frame, so the download has to be over
  // before the function returns, also when the loop gave up on time.
  get.WaitFor();
  return r;
}

TEST_F(UpdateWine, AnInterruptedDownloadResumesWithARangeRequest) {
  const std::string data = Pattern(100000, 7);
  WriteBytes(www_ / L"big.bin", data);
  const std::wstring target = (app_ / L"big.bin").wstring();
  // The slow location leaves time to abort: 30000 of 100000 bytes arrive well before the end, so a
  // real remainder is left to fetch.
  Fetch first = Download(Base(L"slow") + L"/big.bin", target, 30000);
  EXPECT_FALSE(first.ok);
  const auto present = fs::file_size(target + L".hlf");
  EXPECT_GE(present, 30000u);
  EXPECT_LT(present, data.size());
  EXPECT_TRUE(fs::exists(target + L".cfg"));
  // Resumed through the plain location. The URL differs but the file behind it is the same, so the
  // note written by the first download still fits.
  Fetch second = Download(Base() + L"/big.bin", target);
  ASSERT_TRUE(second.ok);
  EXPECT_EQ(Md5(ReadBytes(target + L".hlf")), Md5(data));
  // The range must start exactly at the size found on disk: with 32768 bytes present the request
  // says "bytes=32768-" and is answered with 206. The MD5 above shows that both pieces were joined
  // without a gap or overlap.
  EXPECT_TRUE(LogHas(LogFor(name_), "/big.bin 206 \"bytes=" + std::to_string(present) + "-\""));
}

TEST_F(UpdateWine, AChangedSourceOrIgnoredRangeStartsOver) {
  const std::string data = Pattern(50000, 8);
  WriteBytes(www_ / L"f.bin", data);
  const std::wstring target = (app_ / L"f.bin").wstring();
  // Because Download does not rename, this leaves both the whole part and its note, and the next
  // step relies on that note.
  ASSERT_TRUE(Download(Base() + L"/f.bin", target).ok);
  // A stale part with the note of the current file, then the file changes.
  WriteBytes(target + L".hlf", std::string(20000, 'x'));
  const std::string changed = Pattern(50000, 9);
  WriteBytes(www_ / L"f.bin", changed);
  // Both versions are 50000 bytes long and could be written within the same second, which a
  // Last-Modified header cannot tell apart. The added hour makes the change visible to the server
  // and the client.
  fs::last_write_time(www_ / L"f.bin", fs::last_write_time(www_ / L"f.bin") + std::chrono::hours(1));
  ASSERT_TRUE(Download(Base() + L"/f.bin", target).ok);
  EXPECT_EQ(Md5(ReadBytes(target + L".hlf")), Md5(changed));
  // The client asked for the rest from byte 20000 but got a 200 with all 50000 bytes. It therefore
  // had to drop the 20000 bytes of 'x' and not append to them.
  EXPECT_TRUE(LogHas(LogFor(name_), "/f.bin 200 \"bytes=20000-\" 50000"));
  // A server that ignores Range: the leftover part is replaced, not extended.
  WriteBytes(target + L".hlf", changed.substr(0, 10000));
  ASSERT_TRUE(Download(Base(L"noranges") + L"/f.bin", target).ok);
  EXPECT_EQ(Md5(ReadBytes(target + L".hlf")), Md5(changed));
  // A part that is already whole is complete without a body.
  ASSERT_TRUE(Download(Base() + L"/f.bin", target).ok);
  EXPECT_EQ(Md5(ReadBytes(target + L".hlf")), Md5(changed));
  // With 50000 bytes present the request starts at byte 50000, one past the last byte 49999. The
  // server answers 416, and the download counts this as complete.
  EXPECT_TRUE(LogHas(LogFor(name_), "/f.bin 416 \"bytes=50000-\""));
}

TEST_F(UpdateWine, StoppingARunEndsItWithoutTheFinishingMessage) {
  // 200000 bytes at about 20 KB a second take some ten seconds, so the stop below falls into the
  // middle of the transfer.
  WriteBytes(www_ / L"slow.bin", Pattern(200000, 10));
  WriteBytes(app_ / L"slow.bin", "old");
  Check("[Common Version]\r\nTotalVersion=9\r\n[UpdateUrl]\r\nu=" + WideToUtf8(Base(L"slow")) +
        "\r\n[UpdateItems]\r\n1=Slow\r\n[Slow]\r\nItemPath=slow.bin\r\nVersion=9\r\n");
  ASSERT_EQ(Offered().size(), 1u);
  bool messaged = false;
  info_->OnStateChanged = [&](tAG_TotalUpdateInfo&) { messaged = true; };
  ASSERT_TRUE(StartUpdateThread(*info_, LocalIni()));
  // Waits until part of the item has really arrived. A stop before the first byte would leave no
  // part file to check.
  const DWORD start = ::GetTickCount();
  while (info_->Find(L"Slow")->Data->Received < 20000 && ::GetTickCount() - start < 20000) SleepAndPump(nullptr, 1);
  // Must end the run before it returns, since Finished() is checked directly afterwards without
  // any pumping.
  StopUpdate(info_);
  EXPECT_TRUE(info_->Runner->Finished());
  EXPECT_EQ(info_->State, TUpdateState::Nothing);
  EXPECT_FALSE(messaged);
  EXPECT_EQ(ReadBytes(app_ / L"slow.bin"), "old");
  EXPECT_TRUE(fs::exists(app_ / L"slow.bin.hlf")) << "the part stays for a later resume";
  EXPECT_EQ(TIniFile(LocalIni()).ReadString(L"Common Version", L"TotalVersion", L""), L"");
}

TEST_F(UpdateWine, ServiceItemsCreateTheirService) {
  const std::string exe = Pattern(1000, 11);
  WriteBytes(www_ / L"svc.exe", exe);
  // The process id keeps the name apart from services of other test runs on the same machine.
  const std::wstring service = L"TwUpdateTest" + std::to_wstring(::GetCurrentProcessId());
  // The quote in ItemPath ends the file name, and what follows are arguments. The item is fetched
  // and stored as svc.exe, and the service gets the full path in quotes followed by -service.
  Check("[UpdateItems]\r\n1=Svc\r\n[Svc]\r\nItemPath=svc.exe\" -service\r\nItemType=ServiceType\r\nExtInfo=" +
        WideToUtf8(service) + "\r\nVersion=1\r\n");
  ASSERT_EQ(Offered().size(), 1u);
  Update();
  EXPECT_EQ(StatusOf(L"Svc"), TUpdateItemStatus::Updated) << info_->ErrorText;
  HKEY key = nullptr;
  ASSERT_EQ(::RegOpenKeyExW(HKEY_LOCAL_MACHINE, (L"System\\CurrentControlSet\\Services\\" + service).c_str(), 0,
                            KEY_READ, &key),
            ERROR_SUCCESS);
  wchar_t path[1024] = {};
  DWORD size = sizeof path;
  ::RegQueryValueExW(key, L"ImagePath", nullptr, nullptr, reinterpret_cast<BYTE*>(path), &size);
  DWORD start = 0;
  // RegQueryValueExW overwrote `size` with the length of ImagePath, so it has to be set again for
  // the DWORD.
  size = sizeof start;
  ::RegQueryValueExW(key, L"Start", nullptr, nullptr, reinterpret_cast<BYTE*>(&start), &size);
  ::RegCloseKey(key);
  EXPECT_EQ(std::wstring(path), L"\"" + (app_ / L"svc.exe").wstring() + L"\" -service");
  EXPECT_EQ(start, static_cast<DWORD>(SERVICE_AUTO_START));
  // Removes the service the test created. DeleteService only marks it, and it disappears when the
  // last handle is closed, so both handles are closed here.
  SC_HANDLE scm = ::OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
  SC_HANDLE svc = scm ? ::OpenServiceW(scm, service.c_str(), DELETE) : nullptr;
  if (svc) ::DeleteService(svc), ::CloseServiceHandle(svc);
  if (scm) ::CloseServiceHandle(scm);
}

TEST_F(UpdateWine, ComServerItemsAreRegisteredAndAFailedRegistrationFailsTheItem) {
  const std::string dll = ReadBytes(fs::path(AppFolder()) / L"update_regsvr_probe.dll");
  ASSERT_FALSE(dll.empty());
  WriteBytes(www_ / L"probe.dll", dll);
  // Both items install the same DLL bytes, so only the file name can make one registration succeed
  // and the other fail. The process id keeps the registry value of this run apart from others.
  const std::wstring okName = L"ok_" + std::to_wstring(::GetCurrentProcessId()) + L".dll";
  const std::wstring failName = L"fail_" + std::to_wstring(::GetCurrentProcessId()) + L".dll";
  Check("[Common Version]\r\nTotalVersion=3\r\n[UpdateItems]\r\n1=Ok\r\n2=Fail\r\n" +
        Item("Ok", "ItemPath=probe.dll\r\nSavePath=" + WideToUtf8(okName) +
                       "\r\nItemType=DllObjType\r\nVersion=1\r\nMD5=" + Md5(dll) + "\r\n") +
        Item("Fail",
             "ItemPath=probe.dll\r\nSavePath=" + WideToUtf8(failName) + "\r\nItemType=DllObjType\r\nVersion=1\r\n"));
  ASSERT_EQ(Offered().size(), 2u);
  Update();
  EXPECT_EQ(StatusOf(L"Ok"), TUpdateItemStatus::Updated) << info_->Find(L"Ok")->Data->Error;
  EXPECT_EQ(StatusOf(L"Fail"), TUpdateItemStatus::UpdateFailed);
  // The error must name the registration step, which shows that the item got past its download and
  // failed only there.
  EXPECT_NE(info_->Find(L"Fail")->Data->Error.find(L"regsvr32"), std::wstring::npos)
      << info_->Find(L"Fail")->Data->Error;
  HKEY key = nullptr;
  DWORD value = 0, size = sizeof value;
  // KEY_SET_VALUE is needed besides reading because the test deletes its value again below.
  ASSERT_EQ(::RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\TwUpdateTests", 0, KEY_READ | KEY_SET_VALUE, &key),
            ERROR_SUCCESS);
  EXPECT_EQ(::RegQueryValueExW(key, okName.c_str(), nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &size),
            ERROR_SUCCESS);
  // The value is named after the installed file, so 1 proves that the DLL was registered under its
  // final name and not under the part name.
  EXPECT_EQ(value, 1u);
  ::RegDeleteValueW(key, okName.c_str());
  ::RegCloseKey(key);
  // The failed item is not recorded and the release is not counted installed.
  TIniFile ini(LocalIni());
  EXPECT_EQ(ini.ReadString(L"Ok", L"Version", L""), L"1");
  EXPECT_EQ(ini.ReadString(L"Fail", L"Version", L""), L"");
  EXPECT_EQ(ini.ReadString(L"Common Version", L"TotalVersion", L""), L"");
}

TEST_F(UpdateWine, UnselectedItemsAreNeitherFetchedNorInstalled) {
  const std::string a = Pattern(2000, 12), b = Pattern(2000, 13);
  WriteBytes(www_ / L"a.bin", a);
  WriteBytes(www_ / L"b.bin", b);
  Check("[Common Version]\r\nTotalVersion=7\r\n[UpdateItems]\r\n1=A\r\n2=B\r\n" +
        Item("A", "ItemPath=a.bin\r\nVersion=7\r\nMD5=" + Md5(a) + "\r\n") +
        Item("B", "ItemPath=b.bin\r\nVersion=7\r\nMD5=" + Md5(b) + "\r\n"));
  ASSERT_EQ(Offered().size(), 2u);
  // Set between Check and Update, as a user would untick an item in the offer. A new Check makes a
  // new record, so the choice does not last beyond it.
  info_->Find(L"B")->Data->Unselected = 1;
  Update();
  EXPECT_EQ(StatusOf(L"A"), TUpdateItemStatus::Updated);
  EXPECT_EQ(StatusOf(L"B"), TUpdateItemStatus::NotUpdated);
  EXPECT_FALSE(fs::exists(app_ / L"b.bin"));
  EXPECT_FALSE(LogHas(LogFor(name_), "/b.bin"));
  // Every chosen item arrived, so the release is recorded; B stays offered.
  EXPECT_EQ(TIniFile(LocalIni()).ReadString(L"Common Version", L"TotalVersion", L""), L"7");
  Check("[Common Version]\r\nTotalVersion=7\r\n[UpdateItems]\r\n1=A\r\n2=B\r\n" +
        Item("A", "ItemPath=a.bin\r\nVersion=7\r\nMD5=" + Md5(a) + "\r\n") +
        Item("B", "ItemPath=b.bin\r\nVersion=7\r\nMD5=" + Md5(b) + "\r\n"));
  EXPECT_EQ(Offered(), (std::vector<std::wstring>{L"B"}));
}

// An answer of the test's own server: a 200 that promises `length` bytes
// and sends `body`, then closes.
std::string CutAnswer(size_t length, const std::string& body) {
  // `length` is free to disagree with the body; a larger value makes the connection end before the
  // promised bytes have come.
  return "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(length) +
         "\r\nLast-Modified: Sat, 12 Dec 2026 10:00:00 GMT\r\nConnection: close\r\n\r\n" + body;
}

// Requests of the access log whose line starts with `prefix`.
int LogCount(const std::string& prefix) {
  std::istringstream in(ReadBytes(UpdateServerDir() / L"access.log"));
  int n = 0;
  // rfind with position 0 tests the start of the line only and does not search through it. The
  // comparison adds 1 or 0.
  for (std::string line; std::getline(in, line);) n += line.rfind(prefix, 0) == 0;
  return n;
}

TEST_F(UpdateWine, DescriptionsThatCannotBeReadFailTheCheckWith1024) {
  // Promises 5000 bytes and sends 34, so the error text has to tell how many of the 5000 bytes
  // came.
  LoopbackServer cut(CutAnswer(5000, "[Common Version]\r\nTotalVersion=1\r\n"), false);
  // A Content-Length no description has: refused before a byte is read.
  LoopbackServer huge(CutAnswer(size_t{1} << 40, "[Common Version]\r\n"), false);
  WriteBytes(www_ / L"portal.ini", "<html><body>Sign in to the hotel network</body></html>\n");
  const std::wstring server = L"http://127.0.0.1:" + std::to_wstring(port_);
  // Each case names a piece of its own error text, so a check that fails for some other reason
  // does not pass as the expected one.
  const struct {
    const char* what;
    std::wstring url;
    const wchar_t* why;  // in the error text
  } cases[] = {
      {"404", server + L"/e404", L"HTTP 404"},
      {"500", server + L"/e500", L"HTTP 500"},
      {"an answer that is no description", Base() + L"/portal.ini", L"no update description"},
      {"a closed port", L"http://127.0.0.1:1/UpdateInfo.ini", L"connecting"},
      {"an answer cut short", cut.Url(L"/UpdateInfo.ini"), L"of 5000 bytes"},
      {"an answer larger than any description", huge.Url(L"/UpdateInfo.ini"), L"too large"},
  };
  for (const auto& c : cases) {
    Check("", c.url);
    EXPECT_EQ(info_->State, TUpdateState::Nothing) << c.what;
    EXPECT_TRUE(info_->CheckFailed()) << c.what;
    EXPECT_NE(info_->ErrorText.find(c.why), std::wstring::npos) << c.what << ": " << WideToUtf8(info_->ErrorText);
    EXPECT_TRUE(info_->UpdateItems.empty()) << c.what;
  }
  // Up to date is told apart from all of them.
  Check("[Common Version]\r\nTotalVersion=1\r\n[UpdateItems]\r\n");
  // The state is Nothing after a failed check as well, so only CheckFailed() separates "up to
  // date" from "could not find out".
  EXPECT_EQ(info_->State, TUpdateState::Nothing);
  EXPECT_FALSE(info_->CheckFailed()) << info_->ErrorText;
}

TEST_F(UpdateWine, RedirectsAreFollowedAndALoopEndsTheCheckWith1024) {
  const std::string tool = Pattern(3000, 15);
  WriteBytes(www_ / L"tool.bin", tool);
  // The description through two redirects (one with a Location without
  // its host), the item through one.
  Check("[Common Version]\r\nTotalVersion=2\r\n[UpdateUrl]\r\nu=" + WideToUtf8(Base(L"hop")) +
            "\r\n[UpdateItems]\r\n1=Tool\r\n[Tool]\r\nItemPath=tool.bin\r\nVersion=2\r\nMD5=" + Md5(tool) + "\r\n",
        Base(L"rel") + L"/UpdateInfo.ini");
  ASSERT_FALSE(info_->CheckFailed()) << info_->ErrorText;
  ASSERT_EQ(Offered(), std::vector<std::wstring>{L"Tool"});
  Update();
  EXPECT_EQ(StatusOf(L"Tool"), TUpdateItemStatus::Updated) << info_->Find(L"Tool")->Data->Error;
  EXPECT_EQ(ReadBytes(app_ / L"tool.bin"), tool);
  const auto log = LogFor(name_);
  EXPECT_TRUE(LogHas(log, "/rel/" + WideToUtf8(name_) + "/UpdateInfo.ini 302"));
  EXPECT_TRUE(LogHas(log, "/hop/" + WideToUtf8(name_) + "/tool.bin 302"));

  // A server that redirects to itself: the first request and ten
  // redirects, then the check fails as a failed fetch does.
  const int before = LogCount("/loop ");
  const ULONGLONG start = ::GetTickCount64();
  Check("", L"http://127.0.0.1:" + std::to_wstring(port_) + L"/loop");
  EXPECT_LT(::GetTickCount64() - start, 30000u);
  EXPECT_TRUE(info_->CheckFailed());
  EXPECT_NE(info_->ErrorText.find(L"redirects"), std::wstring::npos) << WideToUtf8(info_->ErrorText);
  // The first request plus kMaxRedirects followed ones, 11 lines for a limit of ten.
  EXPECT_EQ(LogCount("/loop ") - before, 1 + kMaxRedirects);
}

// Fetches one after another reuse their read blocks, and each removes the
// resume note it wrote once its file is whole: a large file, a smaller one
// and a text each arrive exactly, and a finished file leaves nothing beside
// it; a name already taken keeps its file, and the finished part waits.
TEST_F(UpdateWine, FinishedFilesArriveWholeUnderTheirNamesWithNothingBeside) {
  const std::string big = Pattern(3 << 20, 21), small = Pattern(70000, 22), text = "after both\r\n";
  WriteBytes(www_ / L"big.bin", big);
  WriteBytes(www_ / L"small.bin", small);
  WriteBytes(www_ / L"text.txt", text);
  WriteBytes(app_ / L"taken.bin", "kept");
  TJobContext job;
  THttpFetch fetch(job);
  THttpRequest request;
  struct Case {
    const wchar_t* source;
    const wchar_t* target;
    // A reference, so each Case relies on `big` and `small` living longer than the loop.
    const std::string& data;
  };
  // The order matters: one THttpFetch serves all three, and a smaller file after a 3 MB one would
  // show bytes left over in a reused block. The last case asks for a name that is already taken.
  for (const Case& c : {Case{L"big.bin", L"big.bin", big}, Case{L"small.bin", L"small.bin", small},
                        Case{L"small.bin", L"taken.bin", small}}) {
    SCOPED_TRACE(WideToUtf8(c.target));
    request.URL = Base() + L"/" + c.source;
    const std::wstring target = (app_ / c.target).wstring();
    const THttpOutcome got = fetch.GetFile(request, target, true);
    ASSERT_TRUE(got.ok) << WideToUtf8(got.error);
    EXPECT_EQ(got.fileSize, static_cast<int64_t>(c.data.size()));
    EXPECT_FALSE(fs::exists(target + L".cfg"));
    // The wstring on one side makes this compare the text; two plain wchar_t pointers would
    // compare addresses.
    if (c.target == std::wstring(L"taken.bin")) {
      EXPECT_EQ(ReadBytes(target), "kept");
      EXPECT_EQ(Md5(ReadBytes(target + L".hlf")), Md5(c.data));
    } else {
      EXPECT_EQ(Md5(ReadBytes(target)), Md5(c.data));
      EXPECT_FALSE(fs::exists(target + L".hlf"));
    }
  }
  std::string got;
  request.URL = Base() + L"/text.txt";
  // Uses the same fetch object once more, now into memory, to show that the file downloads leave
  // nothing behind that could reach a later answer.
  ASSERT_TRUE(fetch.GetString(request, got).ok);
  EXPECT_EQ(got, text);
}

TEST_F(UpdateWine, TheDeadlineEndsAFetchThatTakesTooLongAndNothingTakesTheFileName) {
  WriteBytes(www_ / L"slow.bin", Pattern(400000, 16));  // 20 s at the server's 20 KB/s
  TJobContext job;
  THttpFetch fetch(job);
  THttpRequest request;
  request.URL = Base(L"slow") + L"/slow.bin";
  request.DeadlineMs = 1500;
  const std::wstring target = (app_ / L"slow.bin").wstring();
  const ULONGLONG start = ::GetTickCount64();
  const THttpOutcome got = fetch.GetFile(request, target, true);
  const ULONGLONG took = ::GetTickCount64() - start;
  EXPECT_FALSE(got.ok);
  EXPECT_TRUE(got.timedOut) << WideToUtf8(got.error);
  // The lower bound is a little below the 1500 ms deadline to allow for coarse ticks. The upper
  // one is far below the 20 s the whole file would need.
  EXPECT_GE(took, 1400u);
  EXPECT_LT(took, 6000u);
  EXPECT_FALSE(fs::exists(target));
  // The part is kept after a time-out, so a later fetch can go on from it.
  ASSERT_TRUE(fs::exists(target + L".hlf"));
  EXPECT_LT(fs::file_size(target + L".hlf"), 400000u);
}

// The deadline of an item grows with the size its answer promises, at the
// least rate: a slow large file arrives, a trickle is cut off.
TEST_F(UpdateWine, AnItemsDeadlineGrowsWithItsSizeButATrickleIsCutOff) {
  {
    WriteBytes(www_ / L"slow.bin", Pattern(60000, 17));  // 3 s at the server's 20 KB/s
    TJobContext job;
    THttpFetch fetch(job);
    THttpRequest request;
    request.URL = Base(L"slow") + L"/slow.bin";
    // Shorter than the 3 s the transfer takes, so the fetch can succeed only if the size extends
    // the deadline: 1 s plus 60,000 / 2,000 gives 31 s.
    request.DeadlineMs = 1000;
    request.MinBytesPerSecond = 2000;  // 60,000 bytes: 30 s more
    const std::wstring target = (app_ / L"slow.bin").wstring();
    const THttpOutcome got = fetch.GetFile(request, target, true);
    EXPECT_TRUE(got.ok) << WideToUtf8(got.error);
    EXPECT_EQ(ReadBytes(target), Pattern(60000, 17));
  }
  // 200 bytes, a byte every 400 ms: 80 s if let run.
  LoopbackServer trickle("HTTP/1.1 200 OK\r\nContent-Length: 200\r\n\r\n" + std::string(200, 't'), false, 400);
  TWinInetItemDownloader items(1500, 1000);  // 1.5 s + 200 bytes at 1,000 a second
  TJobContext job;
  const std::wstring target = (app_ / L"trickle.bin").wstring();
  const ULONGLONG start = ::GetTickCount64();
  const TItemDownloader::TOutcome got = items.Download(job, trickle.Url(L"/trickle.bin"), target, {});
  const ULONGLONG took = ::GetTickCount64() - start;
  EXPECT_EQ(got.result, TItemDownloader::TResult::Failed);
  // The limit is 1500 ms plus 200 ms for 200 bytes at 1,000 a second, 1700 ms in all, and the text
  // gives whole seconds. Only about four bytes have come by then.
  EXPECT_EQ(got.why, L"no complete answer within 1 s");
  // Above the bare 1500 ms, so this also proves that the 200 ms for the promised size were added.
  EXPECT_GE(took, 1600u);
  EXPECT_LT(took, 8000u);
  EXPECT_FALSE(fs::exists(target));
}

// Two Content-Length headers that disagree: which one frames the body is a
// guess, so the answer is refused and nothing is written.
TEST_F(UpdateWine, AnAnswerWithTwoDifferentLengthsIsRefused) {
  // The body fits both headers in its own way: "hello" is 5 bytes and "hello world" is 11, so
  // neither length is plainly the wrong one.
  LoopbackServer twice("HTTP/1.1 200 OK\r\nContent-Length: 5\r\nContent-Length: 11\r\n\r\nhello world", false);
  TJobContext job;
  THttpFetch fetch(job);
  THttpRequest request;
  request.URL = twice.Url(L"/item.bin");
  const std::wstring target = (app_ / L"item.bin").wstring();
  const THttpOutcome got = fetch.GetFile(request, target, true);
  EXPECT_FALSE(got.ok);
  EXPECT_EQ(got.error, L"two different Content-Length headers (5 and 11)");
  EXPECT_FALSE(fs::exists(target));
  EXPECT_FALSE(fs::exists(target + L".hlf"));
  std::string text;
  // The same answer must be refused when it is read into memory, and nothing of its body may reach
  // `text`.
  EXPECT_FALSE(fetch.GetString(request, text).ok);
  EXPECT_EQ(text, "");
}

TEST_F(UpdateWine, AbortEndsAFetchThatWaitsOnASilentServerAtOnce) {
  LoopbackServer silent("", true);
  TJobContext job;
  THttpFetch fetch(job);
  THttpRequest request;
  request.URL = silent.Url(L"/UpdateInfo.ini");
  // Written by the stopper thread and read by the test thread. The 0 it starts with means that no
  // abort has happened yet.
  std::atomic<ULONGLONG> abortedAt{0};
  std::thread stopper([&] {
    // Waits up to 10 s for the request to reach the server, then a moment longer, so that Abort
    // meets a fetch that is already waiting for the answer.
    for (int i = 0; i < 1000 && silent.Requests() == 0; ++i) ::Sleep(10);
    ::Sleep(200);
    abortedAt = ::GetTickCount64();
    fetch.Abort();
  });
  std::string text;
  const THttpOutcome got = fetch.GetString(request, text);
  const ULONGLONG ended = ::GetTickCount64();
  // `ended` was taken before this, so the join does not count. It has to come before any assertion
  // that can leave the test, since destroying a joinable thread ends the program.
  stopper.join();
  EXPECT_FALSE(got.ok);
  EXPECT_TRUE(got.cancelled) << WideToUtf8(got.error);
  ASSERT_NE(abortedAt.load(), 0u);
  // If the fetch had ended before the abort, this unsigned difference would wrap to a huge number
  // and the test would fail, as it should.
  EXPECT_LT(ended - abortedAt, 2000u) << "the fetch waited for its time-out";
}

TEST_F(UpdateWine, FreeingTheRecordDuringASilentCheckEndsAtOnceAndTellsNobody) {
  LoopbackServer silent("", true);
  // Done by hand because Check waits for the end of the check, which a silent server does not
  // bring.
  CreateUpdateInfo(info_, AppFolderText(), Base() + L"/", silent.Url(L"/UpdateInfo.ini"));
  bool told = false;
  info_->OnStateChanged = [&](tAG_TotalUpdateInfo&) { told = true; };
  StartUpdateCheck(info_, LocalIni(), UpdateInfoAddress);
  const ULONGLONG waitFrom = ::GetTickCount64();
  while (silent.Requests() == 0 && ::GetTickCount64() - waitFrom < 10000) SleepAndPump(nullptr, 1);
  // The request must be on its way before the record is freed; otherwise the test would only show
  // that a check not yet begun can be dropped.
  ASSERT_EQ(silent.Requests(), 1);
  const ULONGLONG start = ::GetTickCount64();
  FreeUpdateInfo(info_);
  EXPECT_LT(::GetTickCount64() - start, 2000u);
  // The pointer is cleared as well, so TearDown does not free the same record twice.
  EXPECT_EQ(info_, nullptr);
  // Nothing of the freed record may still be on its way to this thread.
  for (int i = 0; i < 50; ++i) SleepAndPump(nullptr, 2);
  EXPECT_FALSE(told);
}

TEST_F(UpdateWine, AServerThatStopsMidItemLeavesTheOldFileAndThePartForLater) {
  // Sends 4000 of the promised 10000 bytes. The same two numbers come back in the error text and
  // in the size of the part file.
  LoopbackServer cut(CutAnswer(10000, std::string(4000, 'n')), false);
  WriteBytes(app_ / L"item.bin", "old item");
  Check("[Common Version]\r\nTotalVersion=3\r\n[UpdateItems]\r\n1=Item\r\n[Item]\r\nItemPath=" +
        WideToUtf8(cut.Url(L"/item.bin")) + "\r\nSavePath=item.bin\r\nVersion=3\r\n");
  ASSERT_EQ(Offered(), std::vector<std::wstring>{L"Item"});
  Update();
  EXPECT_EQ(info_->State, TUpdateState::Finished);
  // The transfer itself broke off, so this is a DownloadError, unlike a file that arrives whole
  // and then fails its MD5.
  EXPECT_EQ(StatusOf(L"Item"), TUpdateItemStatus::DownloadError);
  EXPECT_NE(info_->Find(L"Item")->Data->Error.find(L"4000 of 10000"), std::wstring::npos)
      << WideToUtf8(info_->Find(L"Item")->Data->Error);
  EXPECT_EQ(ReadBytes(app_ / L"item.bin"), "old item");
  EXPECT_FALSE(fs::exists(app_ / L"item.bin.oldbak"));
  EXPECT_EQ(fs::file_size(app_ / L"item.bin.hlf"), 4000u);
  // The note has to stay together with the part, since a later resume uses it to tell whether the
  // source is still the same.
  EXPECT_TRUE(fs::exists(app_ / L"item.bin.cfg"));
  TIniFile ini(LocalIni());
  EXPECT_EQ(ini.ReadString(L"Common Version", L"TotalVersion", L""), L"");
  EXPECT_EQ(ini.ReadString(L"Item", L"Version", L""), L"");
}

// The run fetches on its own thread: while the GUI thread only sleeps, the
// items still arrive; the one message at the end waits for the pump.
TEST_F(UpdateWine, TheRunGoesOnWhileTheGuiThreadDoesNotPump) {
  const std::string a = Pattern(150000, 17), b = Pattern(90000, 18);
  WriteBytes(www_ / L"a.bin", a);
  WriteBytes(www_ / L"b.bin", b);
  Check("[Common Version]\r\nTotalVersion=4\r\n[UpdateItems]\r\n1=A\r\n2=B\r\n" +
        Item("A", "ItemPath=a.bin\r\nVersion=4\r\nMD5=" + Md5(a) + "\r\n") +
        Item("B", "ItemPath=b.bin\r\nVersion=4\r\nMD5=" + Md5(b) + "\r\n"));
  ASSERT_EQ(Offered().size(), 2u);
  bool told = false;
  info_->OnStateChanged = [&](tAG_TotalUpdateInfo&) { told = true; };
  ASSERT_TRUE(StartUpdateThread(*info_, LocalIni()));
  const ULONGLONG start = ::GetTickCount64();
  while (info_->State != TUpdateState::Finished && ::GetTickCount64() - start < 20000) ::Sleep(5);
  EXPECT_EQ(info_->State, TUpdateState::Finished);
  EXPECT_EQ(StatusOf(L"A"), TUpdateItemStatus::Updated);
  EXPECT_EQ(StatusOf(L"B"), TUpdateItemStatus::Updated);
  // The run is over, yet its message is still waiting, as this thread has handled none so far.
  EXPECT_FALSE(told);
  // WaitFor hands over the waiting message on this thread, so `told` turns true without a message
  // loop.
  info_->Runner->WaitFor();
  EXPECT_TRUE(told);
  EXPECT_EQ(ReadBytes(app_ / L"b.bin"), b);
}

// Requests share a few kept threads, and a call left waiting on a silent
// server keeps its thread until its time-out: more such calls than threads
// are kept must not hold up the next download. Its end is told once, by
// WaitFor when nothing pumped before.
TEST_F(UpdateWine, CallsLeftOnASilentServerHoldUpNoLaterDownloadAndItsEndIsToldOnce) {
  LoopbackServer silent("", true);
  // Each round has its own fetch, which is gone at the end of the round while the server still
  // holds the connection open without an answer.
  for (int i = 0; i < 6; ++i) {
    TJobContext job;
    THttpFetch fetch(job);
    THttpRequest request;
    request.URL = silent.Url(L"/UpdateInfo.ini");
    request.DeadlineMs = 300;
    std::string text;
    const THttpOutcome got = fetch.GetString(request, text);
    ASSERT_TRUE(got.timedOut) << i << ": " << WideToUtf8(got.error);
  }
  const std::string data = Pattern(300000, 19);
  WriteBytes(www_ / L"after.bin", data);
  const std::wstring target = (app_ / L"after.bin").wstring();
  THTTPGet get;
  get.URL = Base() + L"/after.bin";
  get.FileName = target;
  int doneEvents = 0, errorEvents = 0;
  get.OnDoneFile = [&](THTTPGet&, const std::wstring&, int64_t) { ++doneEvents; };
  get.OnError = [&](THTTPGet&) { ++errorEvents; };
  const ULONGLONG start = ::GetTickCount64();
  // RenameWhenDone keeps its default here, unlike in Download, and the data is therefore expected
  // under the target name itself.
  get.GetFile();
  get.WaitFor();
  EXPECT_LT(::GetTickCount64() - start, 5000u) << "the download waited for a left-behind call";
  EXPECT_EQ(doneEvents, 1) << WideToUtf8(get.ErrorText());
  // About 100 ms of pumping gives a second end message the chance to arrive; the count must still
  // be 1 afterwards.
  for (int i = 0; i < 20; ++i) SleepAndPump(nullptr, 5);
  EXPECT_EQ(doneEvents, 1);
  EXPECT_EQ(errorEvents, 0);
  EXPECT_EQ(ReadBytes(target), data);
}

}  // namespace
