// Every event the tree classes declare has a test that fires it. The
// events are read from the headers themselves (each handler member whose
// first parameter is the tree or its header), so a newly declared event
// without an entry below fails here with its name.
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The build has to define the macro as a string literal. Paths are joined to it with a slash, so
// the tests do not depend on the directory they are started from.
const std::string kRoot = TREEVIEW_SOURCE_ROOT;

// Where each event is fired and checked: the file (from the source root)
// and a text of it that starts the test (or the fixture) assigning the
// handler, "Suite, Name" for a test case. The event's name must appear in
// that test, before the next one starts.
struct FiringTest {
  // The bare member name as it stands in the header. It is also put into a regular expression
  // below, which works unescaped because these names hold letters and digits alone.
  const char* event;
  // Relative to the source root with forward slashes. Several rows may name the same file, which
  // is then read once.
  const char* file;
  // Looked up with a plain search, so it has to match the file to the letter, including the space
  // after the comma. The first occurrence in the file is the one used, so the text should not turn
  // up earlier, for example in a comment.
  const char* test;
};

// The files that many rows share. The paths are relative like the others, because ReadFile puts
// the root in front.
constexpr const char* kCore = "tests/treeview/core_events_test.cpp";
constexpr const char* kEvents = "tests/treeview/win32/tree_events_test.cpp";
constexpr const char* kInput = "tests/treeview/win32/tree_input_test.cpp";
constexpr const char* kPaint = "tests/treeview/win32/tree_paint_test.cpp";

// One row per event, while one test may serve several events. The order and the groups are for the
// reader: the tests below go through all rows and do not rely on them. Renaming a test, a fixture
// or an event means changing its row here too.
const FiringTest kFiringTests[] = {
    // The model tree.
    {"OnChange", "tests/treeview/notification_test.cpp",
     "TreeNotifications, DelayedChangesCollapseIntoOneForTheLastNode"},
    {"OnStructureChange", "tests/treeview/notification_test.cpp",
     "TreeNotifications, BracketFiresStructureBeforeChangeAndAccumulates"},
    {"OnUpdating", "tests/treeview/structure_test.cpp", "struct Recorder"},
    {"OnFreeNode", "tests/treeview/structure_test.cpp", "struct Recorder"},
    {"OnInitNode", "tests/treeview/structure_test.cpp", "TreeStructure, InitialisationAsksTheOwnerOnce"},
    {"OnInitChildren", "tests/treeview/structure_test.cpp", "TreeStructure, InitialisationAsksTheOwnerOnce"},
    {"OnGetNodeDataSize", "tests/treeview/structure_test.cpp",
     "TreeStructure, UserDataNeedsPointerSizedAreaAndChangesNothingWithout"},
    {"OnMeasureItem", "tests/treeview/deleting_handler_test.cpp",
     "TreeDeletingHandler, NodesDeletedWhileTheyAreMeasured"},
    {"OnResetNode", kCore, "TreeCoreEvents, ResetNodeReportsTheNodeBeforeItsChildrenGo"},
    {"OnNodeMoving", kCore, "TreeCoreEvents, MovingAsksFirstAndMovedReportsEveryMovedNode"},
    {"OnNodeMoved", kCore, "TreeCoreEvents, MovingAsksFirstAndMovedReportsEveryMovedNode"},
    {"OnExpanding", kCore, "TreeCoreEvents, ExpandAndCollapseAskThenReport"},
    {"OnExpanded", kCore, "TreeCoreEvents, ExpandAndCollapseAskThenReport"},
    {"OnCollapsing", kCore, "TreeCoreEvents, ExpandAndCollapseAskThenReport"},
    {"OnCollapsed", kCore, "TreeCoreEvents, ExpandAndCollapseAskThenReport"},
    {"OnCompareNodes", "tests/treeview/sort_test.cpp", "struct Keyed"},
    {"OnSaveNode", "tests/treeview/stream_test.cpp", "void WireIds(TBaseTreeList& tree)"},
    {"OnLoadNode", "tests/treeview/stream_test.cpp", "TreeStream, LoadHandlerSeesOnlyItsChunk"},
    {"OnNodeCopied", "tests/treeview/stream_test.cpp", "TreeStream, EmptyTreeAndOneNodeHaveTheirExactBytes"},
    {"OnFocusChanged", "tests/treeview/cell_focus_test.cpp", "class CellTree"},
    {"OnStateChange", kInput, "TreeInputToggle, SlideEndsWithTheTreeAsPainted"},
    {"OnChecking", "tests/treeview/check_test.cpp", "struct CheckTree"},
    {"OnChecked", "tests/treeview/check_test.cpp", "struct CheckTree"},
    // Painting.
    {"OnBeforePaint", kPaint, "TreePaint, EventsOfThreeRowsAndTwoColumnsInOrder"},
    {"OnAfterPaint", kPaint, "TreePaint, EventsOfThreeRowsAndTwoColumnsInOrder"},
    {"OnBeforeItemPaint", kPaint, "TreePaint, EventsOfThreeRowsAndTwoColumnsInOrder"},
    {"OnAfterItemPaint", kPaint, "TreePaint, EventsOfThreeRowsAndTwoColumnsInOrder"},
    {"OnBeforeItemErase", kPaint, "TreePaint, EventsOfThreeRowsAndTwoColumnsInOrder"},
    {"OnAfterItemErase", kPaint, "TreePaint, EventsOfThreeRowsAndTwoColumnsInOrder"},
    {"OnBeforeCellPaint", "tests/treeview/win32/tree_marks_test.cpp",
     "TreeMarks, ContentMarginIsWhatTheCellHandlerInsets"},
    {"OnAfterCellPaint", kPaint, "TreePaint, EventsOfThreeRowsAndTwoColumnsInOrder"},
    {"OnPaintBackground", "tests/treeview/win32/tree_background_test.cpp",
     "TreeBackground, PaintBackgroundHandlerStillWinsBelowTheRows"},
    {"OnGetImageIndex", "tests/treeview/win32/tree_images_test.cpp", "TreeImages, OverlayByMaskOrAsSecondImage"},
    {"OnGetImageIndexEx", "tests/treeview/win32/tree_marks_test.cpp",
     "TreeMarks, ImageIndexExNamesItsOwnListAndReplacesThePlainQuery"},
    {"OnGetCellIsEmpty", kEvents, "TreeEventsText, CellIsEmptyDecidesWhetherATextSpansItsNeighbour"},
    {"OnGetLineStyle", kEvents, "TreeEventsText, CustomLineStyleTakesTheHandlersPattern"},
    // Scrolling, keys and the mouse over the rows.
    {"OnScroll", kEvents, "TreeEventsScroll, ScrollReportsTheDeltasAndScrollbarsTheirVisibility"},
    {"OnShowScrollbar", kEvents, "TreeEventsScroll, ScrollReportsTheDeltasAndScrollbarsTheirVisibility"},
    {"OnKeyAction", kEvents, "TreeEventsKeys, KeyActionMayStopOrChangeAKey"},
    {"OnIncrementalSearch", kInput, "TreeInputSearch, TypedLettersFindCycleAndBeep"},
    {"OnFocusChanging", kInput, "TreeInputMouse, RefusedFocusChangeLeavesFocusColumnAndSelection"},
    {"OnHotChange", kEvents, "TreeEventsMouse, HotChangeReportsTheOldAndTheNewNode"},
    {"OnColumnClick", kEvents, "TreeEventsMouse, ColumnClickAndDoubleClickReportTheColumnOfThePress"},
    {"OnColumnDblClick", kEvents, "TreeEventsMouse, ColumnClickAndDoubleClickReportTheColumnOfThePress"},
    {"OnGetCursor", kEvents, "TreeEventsMouse, GetCursorChoosesTheCursorOverTheRows"},
    {"OnDragAllowed", kEvents, "TreeEventsMouse, DragAllowedDecidesWhetherAPressKeepsTheSelectionForADrag"},
    {"OnNodeHeightTracking", kInput, "TreeInputMouse, RowEdgesOfAFixedColumnDragTheRowHeight"},
    {"OnNodeHeightDblClickResize", kEvents, "TreeEventsMouse, NodeHeightDblClickResizeMayKeepTheHeight"},
    {"OnGetPopupMenu", kInput, "TreeInputMenus, NodeMenusAskParentsAndF1FindsTheHelpTopic"},
    {"OnGetHelpContext", kInput, "TreeInputMenus, NodeMenusAskParentsAndF1FindsTheHelpTopic"},
    // The header.
    {"OnHeaderClick", kInput, "struct HeaderScene"},
    {"OnHeaderDblClick", kEvents, "TreeEventsHeader, DoubleClickOnACaptionReportsColumnButtonAndHeaderCoordinates"},
    {"OnHeaderImageClick", kInput, "TreeInputHeader, ClickOnTheCaptionImageAndItsCheckBox"},
    {"OnHeaderCheckStateChanged", kInput, "TreeInputHeader, ClickOnTheCaptionImageAndItsCheckBox"},
    {"OnHeaderMouseDown", kInput, "TreeInputHeader, RawMouseEventsInHeaderCoordinates"},
    {"OnHeaderMouseMove", kInput, "TreeInputHeader, RawMouseEventsInHeaderCoordinates"},
    {"OnHeaderMouseUp", kInput, "TreeInputHeader, RawMouseEventsInHeaderCoordinates"},
    {"OnGetHeaderCursor", kInput, "TreeInputHeader, SizingCursorsOnSplittersAndTheBottomEdge"},
    {"OnHeaderDragging", kEvents, "TreeEventsHeader, RefusedCaptionDragLeavesTheOrder"},
    {"OnHeaderDragged", kEvents, "TreeEventsHeader, RefusedCaptionDragLeavesTheOrder"},
    {"OnHeaderDraggedOut", kInput, "struct HeaderScene"},
    {"OnCanSplitterResizeColumn", kEvents, "TreeEventsHeader, SplitterQuestionsAndResizes"},
    {"OnBeforeColumnWidthTracking", kInput, "struct HeaderScene"},
    {"OnColumnWidthTracking", kInput, "struct HeaderScene"},
    {"OnAfterColumnWidthTracking", kInput, "struct HeaderScene"},
    {"OnColumnWidthDblClickResize", kEvents, "TreeEventsHeader, SplitterQuestionsAndResizes"},
    {"OnColumnResize", kEvents, "TreeEventsHeader, SplitterQuestionsAndResizes"},
    {"OnHeaderDraw", kEvents, "TreeEventsHeader, OwnerDrawnCaptionsArePaintedByTheHandler"},
    {"OnHeaderDrawQueryElements", kPaint, "TreeHeader, AdvancedOwnerDrawOncePerElementSet"},
    {"OnAdvancedHeaderDraw", kPaint, "TreeHeader, AdvancedOwnerDrawOncePerElementSet"},
    {"OnBeforeHeaderHeightTracking", kInput, "TreeInputFit, HeaderHeightDragFiresItsEventsInOrderWithinTheLimits"},
    {"OnHeaderHeightTracking", kInput, "TreeInputFit, HeaderHeightDragFiresItsEventsInOrderWithinTheLimits"},
    {"OnAfterHeaderHeightTracking", kInput, "TreeInputFit, HeaderHeightDragFiresItsEventsInOrderWithinTheLimits"},
    {"OnHeaderHeightDblClickResize", kInput, "TreeInputFit, HeaderHeightDragFiresItsEventsInOrderWithinTheLimits"},
    // Columns fitted to their content.
    {"OnBeforeAutoFitColumns", kInput, "TreeInputFit, CtrlNumpadPlusFitsTheColumnsAndMinusRestoresThem"},
    {"OnBeforeAutoFitColumn", kInput, "TreeInputFit, CtrlNumpadPlusFitsTheColumnsAndMinusRestoresThem"},
    {"OnAfterAutoFitColumn", kInput, "TreeInputFit, CtrlNumpadPlusFitsTheColumnsAndMinusRestoresThem"},
    {"OnAfterAutoFitColumns", kInput, "TreeInputFit, CtrlNumpadPlusFitsTheColumnsAndMinusRestoresThem"},
    {"OnBeforeGetMaxColumnWidth", kEvents, "TreeEventsHeader, MaxColumnWidthQuestionsShapeTheFit"},
    {"OnAfterGetMaxColumnWidth", kEvents, "TreeEventsHeader, MaxColumnWidthQuestionsShapeTheFit"},
    // The string tree.
    {"OnGetText", kEvents, "struct EventScene"},
    {"OnPaintText", kEvents, "TreeEventsText, PaintTextChangesTheFontOfOneCell"},
    {"OnDrawText", kEvents, "struct DrawnTexts"},
    {"OnShortenString", kEvents, "TreeEventsText, ShortenStringReplacesTheShortenedText"},
    {"OnMeasureTextWidth", kEvents, "TreeEventsText, MeasureTextWidthWidensTheFittedColumn"},
    {"OnNewText", kEvents, "TreeEventsPeriphery, NewTextReportsTheCellAndItsText"},
    {"OnGetHint", kEvents, "TreeEventsPeriphery, HintTextAndLineBreakComeFromTheHandler"},
    // Export, clipboard, editing, drag and drop.
    {"OnBeforeHeaderExport", kEvents,
     "TreeEventsPeriphery, ExportReportsHeaderAndColumnsBeforeAndAfterToTheirOwnHandlers"},
    {"OnAfterHeaderExport", kEvents,
     "TreeEventsPeriphery, ExportReportsHeaderAndColumnsBeforeAndAfterToTheirOwnHandlers"},
    {"OnBeforeColumnExport", kEvents,
     "TreeEventsPeriphery, ExportReportsHeaderAndColumnsBeforeAndAfterToTheirOwnHandlers"},
    {"OnAfterColumnExport", kEvents,
     "TreeEventsPeriphery, ExportReportsHeaderAndColumnsBeforeAndAfterToTheirOwnHandlers"},
    {"OnBeforeNodeExport", "apps/treeview_demo/periphery_transfer.cpp", "ExportEvents"},
    {"OnAfterNodeExport", "apps/treeview_demo/periphery_transfer.cpp", "ExportEvents"},
    {"OnGetUserClipboardFormats", kEvents, "TreeEventsPeriphery, UserClipboardFormatsAddToTheTreesOwn"},
    {"OnNodeCopying", "apps/treeview_demo/clip_tree.cpp", "ClipTree::ClipTree()"},
    {"OnEditing", "tests/treeview/editing_test.cpp", "EditFixture, OnEditingMayAllowWhatTheTreeWouldNotAndSeesTheCell"},
    {"OnCreateEditor", "tests/treeview/editing_test.cpp", "EditFixture, AHandlerThatGivesNoLinkRaisesAndNothingStarts"},
    {"OnEdited", "tests/treeview/editing_test.cpp", "struct EditScene"},
    {"OnEditCancelled", "tests/treeview/editing_test.cpp", "struct EditScene"},
    {"OnStartDrag", "apps/treeview_demo/periphery_drag.cpp", "struct DragTree"},
    {"OnEndDrag", "apps/treeview_demo/periphery_drag.cpp", "struct DragTree"},
    {"OnDragOver", "apps/treeview_demo/periphery_drag.cpp", "struct DragTree"},
    {"OnDragDrop", "apps/treeview_demo/periphery_drag.cpp", "struct DragTree"},
    {"OnCreateDataObject", "tests/treeview/win32/tree_drag_test.cpp",
     "TreeDrag, MoveOutDeletesOnlyWithTheOptionAndCarriesTheOwnerData"},
    {"OnRenderOLEData", kEvents, "TreeEventsPeriphery, UserFormatsAreRenderedByTheHandlerAndTheTreeDataByTheTree"},
    {"OnCreateDragManager", kEvents, "TreeEventsPeriphery, AManagerOfTheHandlerServesTheTreeOnlyWhenMadeForIt"},
    {"OnGetImageText", kEvents, "TreeEventsPeriphery, ImageTextComesFromTheHandler"},
};

std::string ReadFile(const std::string& relative) {
  // Binary mode leaves line ends as they are in the file. The search for the next test looks for a
  // line feed followed by a keyword, which fits files with or without carriage returns.
  std::ifstream in(kRoot + "/" + relative, std::ios::binary);
  std::ostringstream s;
  // A file that cannot be opened raises nothing here. No characters are inserted and the result is
  // an empty string, which the callers have to treat as a failure.
  s << in.rdbuf();
  return s.str();
}

// The events of the tree classes: handler members taking the tree (or its
// header) first, in every header of the tree's folders.
std::set<std::string> DeclaredEvents(std::vector<std::string>& headers) {
  // The return type must be void, and the name must begin with On and be followed directly by a
  // semicolon, so a member with an initialiser is not found. Line breaks may stand inside the
  // declaration. For std::function<void(TBaseTreeList&, TEditingEvent&)> OnEditing; the first
  // group is OnEditing. A new tree class whose events take that class first has to be added to the
  // list of types. Static, because building a regular expression is slow.
  static const std::regex member(
      R"(std::function<void\(\s*(?:TBaseTreeList|TTreeListControl|TCustomStringTreeList|TStringTreeList|TTLHeader)\s*&[^;]*>\s+(On[A-Za-z0-9]+)\s*;)");
  // A set, so an event of the same name declared by two classes counts once and needs one row.
  std::set<std::string> events;
  for (const char* folder : {"treeview/core", "treeview/win"}) {
    // Lists the folder itself and does not go into subfolders. A missing folder throws, which
    // fails the test instead of leaving it with nothing to check.
    for (const auto& entry : std::filesystem::directory_iterator(kRoot + "/" + folder)) {
      if (entry.path().extension() != ".h") continue;
      const std::string header = std::string(folder) + "/" + entry.path().filename().string();
      // Noted before the text is searched, so headers without events are in the list as well. It
      // tells an empty folder apart from a pattern that finds nothing.
      headers.push_back(header);
      // Has to be a named variable: the iterator below keeps positions inside this text, and a
      // temporary would be gone after the first step.
      const std::string text = ReadFile(header);
      // Element 0 of a match is the whole declaration and element 1 the name. The
      // default-constructed iterator serves as the end.
      for (std::sregex_iterator it(text.begin(), text.end(), member), end; it != end; ++it) events.insert((*it)[1]);
    }
  }
  return events;
}

// Compares the headers with the table in both directions, so neither a new event without a row nor
// a row whose event was removed goes unnoticed.
TEST(TreeEventTable, EveryDeclaredEventHasAFiringTest) {
  std::vector<std::string> headers;
  const std::set<std::string> declared = DeclaredEvents(headers);
  // Stops here, because with no headers read each row would be reported as undeclared and hide the
  // real cause.
  ASSERT_FALSE(headers.empty()) << "no headers under " << kRoot << "/treeview";
  // The classes' known events are read: the parse works.
  for (const char* known : {"OnInitNode", "OnGetText", "OnHeaderClick", "OnBeforePaint"})
    ASSERT_TRUE(declared.count(known)) << known << " not found in the headers: the parse is broken";

  // Points into the static table, so nothing is copied and the pointers stay valid for the whole
  // test.
  std::map<std::string, const FiringTest*> table;
  for (const FiringTest& f : kFiringTests) {
    // A second row for the same event is not inserted: emplace returns false and the first row
    // stays. Without this check the extra row would go unseen in the comparisons below.
    EXPECT_TRUE(table.emplace(f.event, &f).second) << f.event << " has two entries";
  }
  // Expectations and not assertions, so that one run names every event without a row instead of
  // the first one alone.
  for (const std::string& event : declared) {
    EXPECT_TRUE(table.count(event))
        << event << " is declared but has no firing test: write a test that fires it where it should fire, "
        << "checks its fields and that its answer takes effect, and add {\"" << event
        << "\", \"<test file>\", \"<Suite, Name>\"} to kFiringTests in tests/treeview/event_table_test.cpp";
  }
  // The other direction catches events that were renamed or removed. After a rename, the loop
  // above reports the new name and this one the old.
  for (const auto& [event, f] : table) {
    EXPECT_TRUE(declared.count(event)) << event
                                       << " is in kFiringTests but no tree class declares it: remove the entry";
  }
}

// Checks the text of the named tests and does not run them. It shows that a row still leads to a
// test mentioning its event, while the handler's effect is checked by that test itself.
TEST(TreeEventTable, EveryEntryNamesATestThatUsesTheEvent) {
  // Contents by path, so that a file named by dozens of rows is read from disk once.
  std::map<std::string, std::string> files;
  // A body ends at a test, struct or class that starts in the first column. Indented types, such
  // as a struct Case inside a test, do not end it.
  static const std::regex nextTest(R"(\n(?:TEST(?:_F|_P)?\(|struct |class ))");
  for (const FiringTest& f : kFiringTests) {
    // Inserts an empty string for a new path. For a path already present it returns the existing
    // entry and fresh is false.
    auto [it, fresh] = files.emplace(f.file, std::string());
    if (fresh) it->second = ReadFile(f.file);
    // A reference is enough, since entries of a map stay in place when others are added.
    const std::string& text = it->second;
    // Also catches an unreadable file, for which ReadFile returns an empty string. The assertion
    // ends the test, so the rows after this one are not checked until it is put right.
    ASSERT_FALSE(text.empty()) << f.file << " (for " << f.event << ") cannot be read";
    const size_t start = text.find(f.test);
    // Needed before the arithmetic below: with npos, start + 1 would wrap to 0 and the search
    // would run over the whole file.
    ASSERT_NE(start, std::string::npos) << f.event << ": \"" << f.test << "\" is not in " << f.file;
    // The body: up to the next test or type.
    std::smatch m;
    // A copy with a name, because the match result keeps positions inside the string it was made
    // from.
    const std::string rest = text.substr(start + 1);
    // The position counts from start + 1, so that much is added back. With start at 100 and the
    // next test found at 50, the end is 151, the line feed before that test. The last test in a
    // file has no successor and runs to the end of the text.
    const size_t end = std::regex_search(rest, m, nextTest) ? start + 1 + m.position(0) : text.size();
    // From the entry's own text up to, but not including, that line feed. In the example this is
    // 51 characters from position 100.
    const std::string body = text.substr(start, end - start);
    // The word boundaries keep longer names from counting: OnGetImageIndexEx does not satisfy the
    // row for OnGetImageIndex, nor OnHeaderDrawQueryElements the one for OnHeaderDraw.
    EXPECT_TRUE(std::regex_search(body, std::regex("\\b" + std::string(f.event) + "\\b")))
        << f.event << " is not used in \"" << f.test << "\" of " << f.file;
  }
}

}  // namespace
