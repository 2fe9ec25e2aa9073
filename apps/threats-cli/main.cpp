// threats-cli list|remove: the startup and threat cleaner's three pages as
// JSON, and the removal of entries as the window's Delete does it.
#include <windows.h>
#include <set>
#include <string>
#include <vector>

#include "base/console.h"
#include "base/json_writer.h"
#include "base/reg_vocabulary.h"
#include "base/text.h"
#include "framework/late_bound.h"
#include "guard/win32/door_win32.h"
#include "tools/startup/startup_entries.h"
#include "tools/startup/win32/startup_win32.h"
using namespace base;
using namespace guard;

using namespace tools;

namespace {

// An entry has no lasting name here: its id is its place in a fresh scan, and nothing is kept
// between two runs. The list command collects the wanted pages into a TThreatScan and turns them
// into JSON. The remove command parses the ids, scans again, makes a plan for every id and only
// then runs the plans. Both must therefore count groups and entries alike, and an id from an older
// listing may name a different entry once something has changed.
const DriverInfo kDriver{"threats-cli",
                         "usage: threats-cli <command> [arguments]\n"
                         "  list [--page 0|1|2]   the pages of the startup and threat cleaner as JSON:\n"
                         "                        {\"pages\":[{\"page\",\"groups\":[{\"name\",\"entries\":[...]}]}]}\n"
                         "                        page 0: startup entries {id, name, description, location,\n"
                         "                        command_line, exe_path, incidence, is_registry, publisher,\n"
                         "                        product_name, file_version, comments} and task files {id, path};\n"
                         "                        page 1: browser add-ons {id, display_name, key, item_name,\n"
                         "                        value_name, file_path}; page 2: components {id, name, clsid, key,\n"
                         "                        file_path}. An id is PAGE.GROUP.INDEX, valid while nothing changes.\n"
                         "  remove ID...          removes the entries as the window's Delete does; prints\n"
                         "                        {\"removed\":[ids],\"kept\":[{\"id\",\"reason\"}]}\n"
                         "An unknown id is an error. Exit codes: 0 done, 1 error (nothing changed), 2 partly\n"
                         "done, 3 refused (every entry is protected), 64 usage.\n"};

using Args = std::vector<std::wstring>;

// Id(1, 2, 7) gives "1.2.7". ParseId takes this form apart again, so the two must be changed
// together.
std::wstring Id(int page, int group, size_t index) {
  return std::to_wstring(page) + L"." + std::to_wstring(group) + L"." + std::to_wstring(index);
}

// The entries are finished JSON texts, so they go in raw; adding them as strings would quote them
// a second time.
std::string Group(const std::wstring& name, const std::vector<std::string>& entries) {
  return JsonObject().Add("name", name).AddRaw("entries", JsonArrayLines(entries)).Text();
}

std::string PageJson(int page, const TThreatScan& scan) {
  // Indexed by group number below, so the page needs a name for every group it writes.
  const auto& names = ThreatGroupNames(page);
  std::vector<std::string> groups;
  if (page == 0) {
    std::vector<std::string> entries;
    for (size_t i = 0; i < scan.Startup.size(); ++i) {
      const StartUpData& e = scan.Startup[i];
      entries.push_back(JsonObject()
                            .Add("id", Id(0, 0, i))
                            .Add("name", e.Name)
                            .Add("description", e.Description)
                            .Add("location", e.Location)
                            .Add("command_line", e.CommandLine)
                            .Add("exe_path", e.ExePath)
                            .Add("incidence", e.Incidence)
                            .Add("is_registry", e.IsRegistry)
                            .Add("publisher", e.Publisher)
                            .Add("product_name", e.ProductName)
                            .Add("file_version", e.FileVersion)
                            .Add("comments", e.Comments)
                            .Add("value_note", e.ValueNote)
                            .Text());
    }
    // Both groups of page 0 are written even when they are empty, so tasks are group 1 whether or
    // not there are startup entries.
    groups.push_back(Group(names[0], entries));
    // The vector can be used again for the tasks, because Group has already put the startup
    // entries into its text.
    entries.clear();
    for (size_t i = 0; i < scan.Tasks.size(); ++i)
      entries.push_back(JsonObject().Add("id", Id(0, 1, i)).Add("path", scan.Tasks[i]).Text());
    groups.push_back(Group(names[1], entries));
  } else if (page == 1) {
    // The four add-on groups are always there.
    for (int g = 0; g < 4; ++g) {
      std::vector<std::string> entries;
      for (size_t i = 0; i < scan.AddOns[g].size(); ++i) {
        const tAG_IeExtBarData& e = scan.AddOns[g][i];
        entries.push_back(JsonObject()
                              .Add("id", Id(1, g, i))
                              .Add("display_name", e.DisplayName)
                              .Add("key", RegKeyText(e.RootKey, e.KeyPath))
                              .Add("item_name", e.ItemName)
                              .Add("value_name", e.ValueName)
                              .Add("file_path", e.FilePath)
                              .Text());
      }
      groups.push_back(Group(names[g], entries));
    }
  } else {
    // A component group shows only when it has entries.
    for (int g = 0; g < 5; ++g) {
      // Leaving out an empty group does not renumber the others, since ids use g and not the
      // position in the output: with group 0 empty and group 1 filled, the first entry shown is
      // 2.1.0.
      if (scan.Components[g].empty()) continue;
      std::vector<std::string> entries;
      for (size_t i = 0; i < scan.Components[g].size(); ++i) {
        const tAG_ExpObjData& e = scan.Components[g][i];
        // A component without a root key gets an empty key text, and RegKeyText is not called for
        // it.
        entries.push_back(JsonObject()
                              .Add("id", Id(2, g, i))
                              .Add("name", e.Name)
                              .Add("clsid", e.ClsId)
                              .Add("key", e.RootKey ? RegKeyText(e.RootKey, e.KeyPath) : std::wstring())
                              .Add("file_path", e.FilePath)
                              .Text());
      }
      groups.push_back(Group(names[g], entries));
    }
  }
  return JsonObject().Add("page", page).AddRaw("groups", JsonArrayLines(groups)).Text();
}

int CmdList(const Args& args) {
  std::vector<int> pages{0, 1, 2};
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] != L"--page") return UsageError(kDriver, "list: unknown option " + WideToUtf8(args[i]));
    if (i + 1 >= args.size()) return UsageError(kDriver, "list: --page needs 0, 1 or 2");
    const std::wstring& v = args[++i];
    if (v != L"0" && v != L"1" && v != L"2") return UsageError(kDriver, "list: --page needs 0, 1 or 2");
    // The option replaces the whole choice, so of several --page options the last one counts. The
    // check above leaves a single character, which makes v[0] the entire number.
    pages = {v[0] - L'0'};
  }
  TThreatScan scan;
  std::vector<std::string> out;
  for (int page : pages) {
    // One scan serves all the pages. PageJson reads only the parts of the page it is given, so
    // each page must be collected before it is written.
    CollectThreatPage(page, scan);
    out.push_back(PageJson(page, scan));
  }
  ConsoleOut(JsonObject().AddRaw("pages", JsonArrayLines(out)).Text() + "\n");
  return kExitDone;
}

// "P.G.I" within the group sizes of a fresh listing.
bool ParseId(const std::wstring& text, int& page, int& group, size_t& index) {
  int parts[3] = {0, 0, 0};
  size_t at = 0;
  // A part takes at most nine digits, so the largest, 999999999, still fits an int. A tenth digit
  // stays unread where a dot or the end of the text must follow, and the text is then refused.
  for (int k = 0; k < 3; ++k) {
    const size_t start = at;
    uint64_t v = 0;
    while (at < text.size() && text[at] >= L'0' && text[at] <= L'9' && at - start < 9) v = v * 10 + (text[at++] - L'0');
    // A part without digits, as in "1..3" or an empty text, is not an id.
    if (at == start) return false;
    parts[k] = static_cast<int>(v);
    if (k < 2) {
      if (at >= text.size() || text[at] != L'.') return false;
      ++at;
    }
  }
  if (at != text.size()) return false;
  // Only the form has been checked so far. Whether the group and the index exist is for the caller
  // to compare with its scan.
  page = parts[0];
  group = parts[1];
  index = static_cast<size_t>(parts[2]);
  return true;
}

int CmdRemove(const Args& args) {
  if (args.empty()) return UsageError(kDriver, "remove: no id given");
  struct Target {
    std::wstring id;
    int page, group;
    size_t index;
  };
  std::vector<Target> targets;
  // A set, so each page is scanned once however many ids need it: 1.0.0 and 2.3.1 both ask for
  // pages 1 and 2, and each of these is collected a single time.
  std::set<int> pagesNeeded;
  std::set<std::wstring> seen;
  for (const auto& a : args) {
    Target t{a, 0, 0, 0};
    // A malformed id ends the command here, before the scan and before any entry is touched.
    if (!ParseId(a, t.page, t.group, t.index) || t.page > 2)
      return ReportError(kDriver, L"remove " + a, L"not an id of the form PAGE.GROUP.INDEX");
    if (!seen.insert(a).second) continue;
    targets.push_back(t);
    pagesNeeded.insert(t.page);
    // Whether another entry still names a server: both pages' entries count.
    if (t.page != 0) pagesNeeded.insert({1, 2});
  }
  TThreatScan scan;
  for (int page : pagesNeeded) CollectThreatPage(page, scan);
  // Every id must name a listed entry before anything is removed.
  std::vector<TStartupRemovalPlan> plans;
  for (const Target& t : targets) {
    const TProtectedTargets& protect = SystemDenyList();
    bool found = false;
    TStartupRemovalPlan plan;
    // Each branch compares the group and the index with the sizes in the scan before it reads the
    // element, and the order of the conditions matters: on pages 1 and 2 the group has to be
    // within the array before its size can be asked.
    if (t.page == 0 && t.group == 0 && t.index < scan.Startup.size()) {
      plan = PlanStartupRemoval(scan.Startup[t.index], protect);
      found = true;
    } else if (t.page == 0 && t.group == 1 && t.index < scan.Tasks.size()) {
      plan = PlanTaskRemoval(scan.Tasks[t.index], protect);
      found = true;
    } else if (t.page == 1 && t.group < 4 && t.index < scan.AddOns[t.group].size()) {
      plan = PlanAddOnRemoval(t.group, scan.AddOns[t.group][t.index], protect,
                              ServerRuleFor(scan, t.page, t.group, t.index));
      found = true;
    } else if (t.page == 2 && t.group < 5 && t.index < scan.Components[t.group].size()) {
      plan = PlanComponentRemoval(t.group, scan.Components[t.group][t.index], protect,
                                  ServerRuleFor(scan, t.page, t.group, t.index));
      found = true;
    }
    // No plan has run yet, so one unknown id among many leaves the system as it was.
    if (!found) return ReportError(kDriver, L"remove " + t.id, L"no such entry");
    plans.push_back(std::move(plan));
  }
  std::vector<std::string> removed, kept;
  size_t refused = 0;
  // Runs the plans in the order the ids were given. An entry that stays does not stop the ones
  // after it.
  for (size_t i = 0; i < targets.size(); ++i) {
    std::wstring reason;
    if (RunRemovalPlan(plans[i], reason)) {
      removed.push_back(JsonStringLiteral(targets[i].id));
    } else {
      // Counts the entries whose plan carries a refusal apart from those where the removal was
      // tried and failed; the exit code below depends on the difference.
      if (!plans[i].Refusal.empty()) ++refused;
      kept.push_back(JsonObject().Add("id", targets[i].id).Add("reason", reason).Text());
    }
  }
  ConsoleOut(JsonObject().AddRaw("removed", JsonArrayLines(removed)).AddRaw("kept", JsonArrayLines(kept)).Text() +
             "\n");
  // With three ids: all removed gives 0, and one or two kept gives 2. If all three are kept, the
  // code is 3 when every one was refused and 1 when at least one failed for another reason.
  if (kept.empty()) return kExitDone;
  if (!removed.empty()) return kExitPartial;
  return refused == kept.size() ? kExitRefused : kExitError;
}

int Main(const Args& args) {
  fw::UseSafeDllSearch();
  if (args.empty()) return UsageError(kDriver, "no command given");
  // The command gets only what follows its name, so an empty list in CmdRemove means that no id
  // was given.
  if (args[0] == L"list") return CmdList(Args(args.begin() + 1, args.end()));
  if (args[0] == L"remove") return CmdRemove(Args(args.begin() + 1, args.end()));
  return UnknownCommand(kDriver, args[0]);
}

}  // namespace

TW_DRIVER_MAIN_FOR(kDriver, Main)
