#include <algorithm>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "tests/layers/layer_rules.h"

namespace fs = std::filesystem;
using layers::Violation;

namespace {

const fs::path kSourceDir = TW_SOURCE_DIR;
const fs::path kFixtures = kSourceDir / "tests/layers/fixtures";
const char kKnownList[] = "tests/layers/known_violations.txt";

std::string Listing(const std::vector<Violation>& violations) {
  std::string s;
  for (const auto& v : violations) s += "  " + v.ToString() + "\n";
  return s;
}

// "rule file:line subject" for each violation, sorted.
std::vector<std::string> Brief(const std::vector<Violation>& violations) {
  std::vector<std::string> out;
  for (const auto& v : violations)
    out.push_back(v.rule + " " + v.file + ":" + std::to_string(v.line) + " " + v.subject);
  std::sort(out.begin(), out.end());
  return out;
}

std::vector<std::string> Sorted(std::vector<std::string> v) {
  std::sort(v.begin(), v.end());
  return v;
}

layers::Options TreeOptions() {
  layers::Options o;
  o.skip = {"build", "tests/layers/fixtures"};
  std::error_code ec;
  fs::path binary = fs::relative(fs::path(TW_BINARY_DIR), kSourceDir, ec);
  if (!ec && !binary.empty() && *binary.begin() != "..") o.skip.push_back(binary.generic_string());
  return o;
}

// The sound fixture tree with the files of `overlay` laid over it, in a
// scratch folder of its own: fixtures/bad holds only the planted faults.
class PlantedTree {
 public:
  explicit PlantedTree(const char* overlay) {
    path_ = fs::temp_directory_path() / ("layers_" + std::string(overlay) + "_" + std::to_string(::getpid()) + "_" +
                                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(path_);
    fs::create_directories(path_);
    fs::copy(kFixtures / "clean", path_, fs::copy_options::recursive);
    fs::copy(kFixtures / overlay, path_, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
  }
  ~PlantedTree() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// A scratch tree with the project's own document and headers planted in
// it, each holding the includes it is given.
class ProjectTree {
 public:
  explicit ProjectTree(const char* name)
      : path_(fs::temp_directory_path() / ("layers_" + std::string(name) + "_" + std::to_string(::getpid()))) {
    fs::remove_all(path_);
    fs::create_directories(path_ / "docs");
    fs::copy_file(kSourceDir / "docs/ARCHITECTURE.md", path_ / "docs/ARCHITECTURE.md");
  }
  ~ProjectTree() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  void Plant(const std::string& rel, const std::vector<std::string>& includes) const {
    fs::create_directories((path_ / rel).parent_path());
    std::ofstream f(path_ / rel);
    f << "#pragma once\n";
    for (const auto& i : includes) f << "#include \"" << i << "\"\n";
  }
  void PlantText(const std::string& rel, const std::string& text) const {
    fs::create_directories((path_ / rel).parent_path());
    std::ofstream(path_ / rel) << text;
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

TEST(Layers, SourceTreeKeepsTheRuleOfTheArchitectureDocument) {
  std::vector<Violation> found = layers::CheckTree(kSourceDir, TreeOptions());
  std::vector<Violation> left =
      layers::WithoutKnown(found, layers::ReadKnownViolations(kSourceDir / kKnownList), kKnownList);
  EXPECT_TRUE(left.empty()) << "docs/ARCHITECTURE.md places each folder in a layer and on a side; "
                               "these break that rule (or the list of known violations is out of date):\n"
                            << Listing(left);
}

TEST(Layers, CleanFixtureTreePasses) {
  std::vector<Violation> found = layers::CheckTree(kFixtures / "clean", {});
  EXPECT_TRUE(found.empty()) << Listing(found);
}

TEST(Layers, EachPlantedFaultIsReportedWhereItIs) {
  PlantedTree tree("bad");
  std::vector<Violation> found = layers::CheckTree(tree.path(), {});
  EXPECT_EQ(Brief(found), Sorted({
                              "layer lib/codec.cpp:4 \"area/engine.h\"",
                              "area-cycle area/engine.h:2 area<->lib",
                              "win32-header lib/codec.h:6 <windows.h>",
                              "win32-header base/text.cpp:5 <shlobj.h>",
                              "side area/engine.cpp:4 \"area/win32/engine_win32.h\"",
                              "unresolved area/engine.h:4 \"area/engine_old.h\"",
                              "unplaced stray/stray.cpp:0 stray/",
                              "cmake-links-win32 area/CMakeLists.txt:1 area->area_win32",
                              "cmake-optional area/CMakeLists.txt:7 ${CMAKE_CURRENT_LIST_DIR}/win32/win32.cmake",
                              "cmake-win32-only area/win32/win32.cmake:2 area_win32",
                              "cmake-mixed base/CMakeLists.txt:2 base",
                              "cmake-platform-sources lib/CMakeLists.txt:3 lib",
                              "cmake-links-up lib/CMakeLists.txt:3 lib->area",
                              "cmake-ungated apps/tool/CMakeLists.txt:2 tool->area_win32",
                              "cmake-ungated tests/CMakeLists.txt:4 engine_tests:tests/gui/window_test.cpp",
                              "process-door area/win32/ender.cpp:8 TerminateProcess",
                              "process-door area/win32/ender.cpp:12 DUPLICATE_CLOSE_SOURCE",
                              "process-door area/win32/ender.cpp:21 DeleteService",
                              "deny-recipe area/deny.cpp:8 TProtectedTargets mine(",
                              "deny-recipe area/deny.cpp:9 FromTiers(",
                              "path-text area/engine.cpp:20 trailing-separator loop",
                              "path-text area/engine.cpp:22 rfind(L'\\\\')",
                              "path-text area/engine.cpp:24 find_last_of(L\"\\\\/\")",
                          }))
      << Listing(found);
}

TEST(Layers, ADestructiveFileCallOutsideTheDoorIsAFaultInTheDoorFolders) {
  PlantedTree tree("bad");
  layers::Options options;
  options.doorFolders = {"area/"};
  std::vector<Violation> door;
  for (const Violation& v : layers::CheckTree(tree.path(), options))
    if (v.rule == layers::kRuleDoor) door.push_back(v);
  EXPECT_EQ(Brief(door), Sorted({"door area/engine.cpp:11 DeleteFileW", "door area/engine.cpp:13 fw::RemoveFile",
                                 "door area/engine.cpp:14 SHFileOperationW"}))
      << Listing(door);
  // Outside the door folders the same calls are left to their folders' own
  // move to the door.
  for (const Violation& v : layers::CheckTree(tree.path(), {})) EXPECT_NE(v.rule, layers::kRuleDoor) << v.ToString();
}

TEST(Layers, ARegistryDeleteOutsideTheRegistryDoorIsAFaultInItsFolders) {
  PlantedTree tree("bad");
  layers::Options options;
  options.regDoorFolders = {"area/"};
  std::vector<Violation> door;
  for (const Violation& v : layers::CheckTree(tree.path(), options))
    if (v.rule == layers::kRuleRegDoor) door.push_back(v);
  EXPECT_EQ(
      Brief(door),
      Sorted({"reg-door area/win32/ender.cpp:32 RegDeleteKeyExW", "reg-door area/win32/ender.cpp:34 RegDeleteTreeW",
              "reg-door area/win32/ender.cpp:35 SHDeleteValueW", "reg-door area/win32/ender.cpp:36 NtDeleteValueKey"}))
      << Listing(door);
  // Outside its folders the same calls are left alone.
  options.regDoorFolders = {"lib/"};
  for (const Violation& v : layers::CheckTree(tree.path(), options))
    EXPECT_NE(v.rule, layers::kRuleRegDoor) << v.ToString();
}

// The project's own registry door folders: the tools (cleaners, startup
// cleaner), the complete uninstall, the shell's registry classes, the main
// window and the update delete keys and values only through the door in
// guard/, which alone makes the calls.
TEST(Layers, ProjectRegistryDoorFoldersHoldTheToolsTheUninstallTheShellAndTheMainWindow) {
  ProjectTree tree("regdoor");
  auto plant = [&](const std::string& rel, const std::string& body) {
    fs::create_directories((tree.path() / rel).parent_path());
    std::ofstream(tree.path() / rel) << body;
  };
  plant("tools/startup/win32/startup_win32.cpp", "void F(HKEY k) {\n  RegDeleteValueW(k, L\"v\");\n}\n");
  plant("uninstall/restore/win32/restore_engine.cpp", "void F(HKEY k) { RegDeleteTreeW(k, nullptr); }\n");
  plant("shell/win32/registry.cpp", "LONG F(HKEY k) { return RegDeleteOpenKey(k); }\n");
  plant("mainwnd/run_key_store.cpp", "void F(HKEY k) { SHDeleteKeyW(k, L\"x\"); }\n");
  plant("update/install_item.cpp", "void F(HKEY k) { RegDeleteKeyExW(k, L\"x\", 0, 0); }\n");
  plant("guard/win32/reg_door_win32.cpp", "void F(HMODULE m) { GetProcAddress(m, \"NtDeleteKey\"); }\n");
  std::vector<Violation> door;
  for (const Violation& v : layers::CheckTree(tree.path(), {}))
    if (v.rule == layers::kRuleRegDoor) door.push_back(v);
  EXPECT_EQ(Brief(door), Sorted({"reg-door mainwnd/run_key_store.cpp:1 SHDeleteKeyW",
                                 "reg-door shell/win32/registry.cpp:1 RegDeleteOpenKey",
                                 "reg-door tools/startup/win32/startup_win32.cpp:2 RegDeleteValueW",
                                 "reg-door uninstall/restore/win32/restore_engine.cpp:1 RegDeleteTreeW",
                                 "reg-door update/install_item.cpp:1 RegDeleteKeyExW"}))
      << Listing(door);
}

// The project's own door folders: the startup cleaner, the complete
// uninstall (removal, restore, entry backups) and the update's install
// steps delete and move only through the door; the download stream's own
// temporary files are left outside it, and so is a folder not yet moved.
TEST(Layers, ProjectDoorFoldersHoldTheStartupCleanerTheUninstallAndTheUpdate) {
  ProjectTree tree("door");
  auto plant = [&](const std::string& rel, const std::string& body) {
    fs::create_directories((tree.path() / rel).parent_path());
    std::ofstream(tree.path() / rel) << body;
  };
  plant("tools/startup/win32/startup_win32.cpp", "void F(const wchar_t* p) {\n  fw::RemoveFile(p);\n}\n");
  plant("uninstall/remove/win32/removal_fs_win32.cpp", "void F(HANDLE h) {\n  ::SetFileInformationByHandle(h);\n}\n");
  plant("uninstall/restore/win32/restore_engine.cpp", "void F(const wchar_t* p) { MoveFileExW(p, p, 0); }\n");
  plant("uninstall/win32/reg_file.cpp", "void F(const wchar_t* p) { DeleteFileW(p); }\n");
  plant("update/install_item.cpp", "bool F(const wchar_t* p) {\n  return fw::RenameNoReplace(p, p);\n}\n");
  plant("update/http/http_fetch.cpp", "void F(const wchar_t* p) { fw::RemoveFile(p); }\n");
  plant("apps/threats-cli/main.cpp", "void F(const wchar_t* p) { RemoveDirectoryW(p); }\n");
  std::vector<Violation> door;
  for (const Violation& v : layers::CheckTree(tree.path(), {}))
    if (v.rule == layers::kRuleDoor) door.push_back(v);
  EXPECT_EQ(Brief(door), Sorted({"door tools/startup/win32/startup_win32.cpp:2 fw::RemoveFile",
                                 "door uninstall/remove/win32/removal_fs_win32.cpp:2 SetFileInformationByHandle",
                                 "door uninstall/restore/win32/restore_engine.cpp:1 MoveFileExW",
                                 "door uninstall/win32/reg_file.cpp:1 DeleteFileW",
                                 "door update/install_item.cpp:2 fw::RenameNoReplace"}))
      << Listing(door);
}

// Path text has one home for file paths and one for registry keys: a split
// at the separators or a loop trimming them anywhere else is a fault, as a
// direct delete is, whichever area it is in; the kinds of path with rules
// of their own (an archive's names, the framework's long paths, an update
// description's places) and the tests' fixtures keep theirs.
TEST(Layers, APathSplitOrTrimmedByHandOutsideBaseIsAFault) {
  ProjectTree tree("pathtext");
  const std::string split = "std::wstring Parent(const std::wstring& p) { return p.substr(0, p.rfind(L'\\\\')); }\n";
  const std::string trim =
      "void Trim(std::wstring& p) {\n  while (!p.empty() && (p.back() == L'\\\\' || p.back() == L'/'))"
      " p.pop_back();\n}\n";
  const std::string name =
      "std::wstring_view Name(std::wstring_view p) {\n"
      "  return p.substr(p.find_last_of(L\"\\\\/\") + 1);\n}\n";
  for (const char* rel :
       {"guard/final_path_judge.cpp", "shell/registry/mem_registry.cpp", "tools/remover/mover_rules.cpp",
        "framework/app_folder.cpp", "testkit/scratch_dir.cpp", "base/text.cpp"})
    tree.PlantText(rel, split + trim + name);
  for (const char* rel : {"base/path_text.cpp", "base/reg_vocabulary.cpp", "archive/zip.cpp", "framework/files.cpp",
                          "update/core/update_check.cpp", "tests/guard/final_path_fake.h"})
    tree.PlantText(rel, split + trim + name);
  std::vector<std::string> found;
  for (const Violation& v : layers::CheckTree(tree.path(), {}))
    if (v.rule == layers::kRulePathText) found.push_back(v.file + ":" + std::to_string(v.line) + " " + v.subject);
  std::vector<std::string> expected;
  for (const char* rel :
       {"guard/final_path_judge.cpp", "shell/registry/mem_registry.cpp", "tools/remover/mover_rules.cpp",
        "framework/app_folder.cpp", "testkit/scratch_dir.cpp", "base/text.cpp"})
    for (const char* fault : {":1 rfind(L'\\\\')", ":3 trailing-separator loop", ":6 find_last_of(L\"\\\\/\")"})
      expected.push_back(rel + std::string(fault));
  EXPECT_EQ(Sorted(found), Sorted(expected));
}

TEST(Layers, KnownViolationsHideOnlyThemselvesAndAMendedOneMustLeaveTheList) {
  PlantedTree tree("bad");
  std::vector<Violation> found = layers::CheckTree(tree.path(), {});
  std::vector<Violation> left =
      layers::WithoutKnown(found, layers::ReadKnownViolations(kFixtures / "known.txt"), "known.txt");

  std::vector<std::string> expected = Brief(found);
  expected.erase(std::find(expected.begin(), expected.end(), "layer lib/codec.cpp:4 \"area/engine.h\""));
  expected.push_back("stale known.txt:3 side area/engine.cpp \"area/engine_mended.h\"");
  EXPECT_EQ(Brief(left), Sorted(expected)) << Listing(left);
}

// The project's own tables, on a small tree of its folders: the main window
// stands above every area whose pages it hosts, and the shell services sit
// below the other areas, so an include against either direction is a fault.
TEST(Layers, ProjectTablesKeepTheMainWindowOnTopAndTheShellBelowTheAreas) {
  ProjectTree tree("project");
  auto plant = [&](const std::string& rel, const std::vector<std::string>& includes) { tree.Plant(rel, includes); };
  plant("mainwnd/smart_uninstall_frm.h",
        {"ui/page_form.h", "update/update_check.h", "shell/win32/registry.h", "treeview/win/string_tree.h",
         "uninstall/forms/restore_frm.h", "mainwnd/layout/main_layout.h"});
  plant("mainwnd/layout/main_layout.h", {});
  plant("ui/page_form.h", {"mainwnd/smart_uninstall_frm.h"});
  plant("treeview/win/string_tree.h", {"mainwnd/smart_uninstall_frm.h"});
  plant("uninstall/forms/restore_frm.h", {"mainwnd/smart_uninstall_frm.h"});
  plant("update/update_check.h", {"mainwnd/layout/main_layout.h"});
  plant("shell/win32/registry.h", {"mainwnd/smart_uninstall_frm.h", "update/update_check.h", "ui/page_form.h"});

  std::vector<Violation> found = layers::CheckTree(tree.path(), {});
  EXPECT_EQ(Brief(found), Sorted({
                              "layer shell/win32/registry.h:2 \"mainwnd/smart_uninstall_frm.h\"",
                              "layer shell/win32/registry.h:3 \"update/update_check.h\"",
                              "layer shell/win32/registry.h:4 \"ui/page_form.h\"",
                              "layer treeview/win/string_tree.h:2 \"mainwnd/smart_uninstall_frm.h\"",
                              "layer ui/page_form.h:2 \"mainwnd/smart_uninstall_frm.h\"",
                              "layer uninstall/forms/restore_frm.h:2 \"mainwnd/smart_uninstall_frm.h\"",
                              "layer update/update_check.h:2 \"mainwnd/layout/main_layout.h\"",
                              // Each upward include also closes a circle with
                              // the main window's includes downwards.
                              "area-cycle mainwnd/smart_uninstall_frm.h:2 mainwnd<->ui",
                              "area-cycle mainwnd/smart_uninstall_frm.h:3 mainwnd<->update",
                              "area-cycle mainwnd/smart_uninstall_frm.h:4 mainwnd<->shell",
                              "area-cycle mainwnd/smart_uninstall_frm.h:5 mainwnd<->treeview",
                              "area-cycle mainwnd/smart_uninstall_frm.h:6 mainwnd<->uninstall",
                              "foreign-window uninstall/forms/restore_frm.h:2 \"mainwnd/smart_uninstall_frm.h\"",
                          }))
      << Listing(found);
}

// Areas on the project's own tables: two areas of one layer that include
// each other are a fault naming both, and so is a longer circle; the tools
// include nothing of the uninstall engine, not even one way, and link none
// of its libraries; the guard
// stands below the uninstall engine and the tools; a window includes no
// window of another area unless it hosts it from a higher layer.
TEST(Layers, AreasNeverIncludeEachOtherAndWindowsGetOtherAreasWindowsFromTheirOwner) {
  ProjectTree tree("areas");
  auto plant = [&](const std::string& rel, const std::vector<std::string>& includes) { tree.Plant(rel, includes); };
  // A pair: the tools ask the uninstall engine's scanner, which asks the
  // tools' process list.
  plant("tools/remover/remover_list.cpp", {"guard/protected_targets.h", "uninstall/scan/ai_scan_task.h"});
  plant("uninstall/scan/ai_scan_task.h", {"guard/protected_targets.h", "tools/startup/startup_entries.h"});
  plant("tools/startup/startup_entries.h", {});
  // Every include of the uninstall engine is kept apart, not only the one a
  // circle is named by; the registry seam below both is the tools' to include.
  plant("tools/remover/win32/in_use_search.h", {"uninstall/win32/in_use_holders.h"});
  plant("uninstall/win32/in_use_holders.h", {});
  plant("tools/cleaners/cleaner_task.h", {"shell/registry/registry_store.h"});
  plant("shell/registry/registry_store.h", {});
  // Nor does a tool link the engine's library; a library below both is the
  // tools' to link.
  tree.PlantText("tools/cleaners/CMakeLists.txt",
                 "tw_library(cleaners SOURCES cleaner_task.h LIBS uninstall_scan shell_registry)\n");
  tree.PlantText("uninstall/scan/CMakeLists.txt", "tw_library(uninstall_scan SOURCES ai_scan_task.h)\n");
  tree.PlantText("shell/registry/CMakeLists.txt", "tw_library(shell_registry SOURCES registry_store.h)\n");
  // A circle of three: the UI toolkit, the tree control and the live update.
  plant("ui/skinned_form.h", {"treeview/win/string_tree.h"});
  plant("treeview/win/string_tree.h", {"update/update_check.h"});
  plant("update/update_check.h", {"ui/skinned_form.h"});
  // The guard below both: it may include the shell, never what stands on it.
  plant("guard/protected_targets.h", {"shell/helpers/path_canon.h"});
  plant("guard/target_classifier.cpp", {"guard/protected_targets.h", "uninstall/scan/ai_scan_task.h"});
  plant("shell/helpers/path_canon.h", {});
  // Windows: a picker that includes another tool's window, one that
  // includes a window of its own area, and the main window hosting both.
  plant("uninstall/forms/get_program_open_frm.cpp",
        {"uninstall/forms/get_program_open_frm.h", "uninstall/forms/dialog_dress.h",
         "tools/system/forms/service_manager_frm.h"});
  plant("uninstall/forms/get_program_open_frm.h", {});
  plant("uninstall/forms/dialog_dress.h", {"tools/system/forms/service_manager_frm.h"});
  plant("tools/system/forms/service_manager_frm.h", {});
  plant("mainwnd/smart_uninstall_frm.cpp",
        {"uninstall/forms/get_program_open_frm.h", "tools/system/forms/service_manager_frm.h"});

  std::vector<Violation> found = layers::CheckTree(tree.path(), {});
  EXPECT_EQ(Brief(found), Sorted({
                              "area-cycle tools/remover/remover_list.cpp:3 tools<->uninstall",
                              "area-apart tools/remover/remover_list.cpp:3 \"uninstall/scan/ai_scan_task.h\"",
                              "area-apart tools/remover/win32/in_use_search.h:2 \"uninstall/win32/in_use_holders.h\"",
                              "area-apart tools/cleaners/CMakeLists.txt:1 cleaners->uninstall_scan",
                              "area-cycle treeview/win/string_tree.h:2 treeview->update->ui->treeview",
                              "layer guard/target_classifier.cpp:3 \"uninstall/scan/ai_scan_task.h\"",
                              "area-cycle guard/target_classifier.cpp:3 guard<->uninstall",
                              "foreign-window uninstall/forms/get_program_open_frm.cpp:4 "
                              "\"tools/system/forms/service_manager_frm.h\"",
                              "foreign-window uninstall/forms/dialog_dress.h:2 "
                              "\"tools/system/forms/service_manager_frm.h\"",
                          }))
      << Listing(found);
  for (const auto& v : found) {
    if (v.subject == "tools<->uninstall") {
      EXPECT_NE(v.message.find("uninstall/forms/dialog_dress.h:2"), std::string::npos)
          << "the other direction's include is named too: " << v.message;
    }
  }
}

TEST(Layers, FaultsOfTheTablesThemselvesAreReported) {
  std::vector<Violation> found = layers::CheckTree(kFixtures / "bad_doc", {});
  std::vector<int> lines;
  for (const auto& v : found) {
    EXPECT_EQ(v.rule, "doc") << v.ToString();
    lines.push_back(v.line);
  }
  // Named twice, unknown layer, unknown side, portable win32 folder, two
  // rows, layer without side, no folder.
  EXPECT_EQ(lines, (std::vector<int>{7, 12, 13, 14, 15, 16, 17})) << Listing(found);

  std::vector<Violation> none = layers::CheckTree(kFixtures / "no_such_tree", {});
  ASSERT_EQ(none.size(), 1u);
  EXPECT_EQ(none[0].rule, "doc");
}

}  // namespace
