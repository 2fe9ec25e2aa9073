// The tree-list model against plain vectors of a row record of the same
// weight (index, key, user pointer, five links, padding: 96 bytes). Compare
// cpu_time of each benchmark with its Baseline twin from the same run.
#include <algorithm>
#include <array>
#include <benchmark/benchmark.h>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "base/stream.h"
#include "treeview/core/base_tree_list.h"
#include "treeview/core/column_fit.h"
#include "treeview/core/export.h"
using namespace base;
using namespace treeview;

namespace {
// Measures the tree's main bulk operations (building, sorting, saving, loading, selecting,
// exporting and column fitting), for most of them beside a loop over plain containers. Each
// benchmark takes its row count from state.range(0), set by Arg at registration. Setup and cleanup
// that would distort a result are done before the loop or between PauseTiming and ResumeTiming,
// and state changed by one iteration is put back before the next. Keys, RowTexts and ExportRows
// generate repeatable data, so a baseline and its twin work on equal input.
struct PlainRow {
  uint32_t index;
  int32_t key;
  void* user;
  void* links[5];
  uint8_t padding[40];
};
// Holds with 8-byte pointers: 4 + 4 + 8 + 40 + 40 = 96. With 4-byte pointers the row would be 72
// bytes, and the build stops here instead of comparing unequal rows.
static_assert(sizeof(PlainRow) == 96, "baseline row weight");

// The fixed seed gives both sort benchmarks the same keys. With 100,000 possible values a million
// rows average ten per key, so the sorts meet many ties.
std::vector<int32_t> Keys(size_t n) {
  std::mt19937 rng(20261212);
  std::vector<int32_t> keys(n);
  for (auto& k : keys) k = static_cast<int32_t>(rng() % 100000);
  return keys;
}

void BM_BuildTopLevelBaseline(benchmark::State& state) {
  const size_t n = static_cast<size_t>(state.range(0));
  for (auto _ : state) {
    // Allocated with new so that the delete can be placed in the paused part; a local vector would
    // be freed while the clock runs.
    auto* rows = new std::vector<PlainRow>;
    for (size_t i = 0; i < n; ++i) {
      PlainRow r{};
      r.index = static_cast<uint32_t>(i);
      r.user = rows;
      // No reserve is made, so the time includes the vector's growth and the copying of rows it
      // brings.
      rows->push_back(r);
    }
    benchmark::DoNotOptimize(rows->data());
    state.PauseTiming();
    delete rows;
    state.ResumeTiming();
  }
  state.counters["bytes_per_node"] = static_cast<double>(sizeof(PlainRow));
}

void BM_BuildTopLevel(benchmark::State& state) {
  const uint32_t n = static_cast<uint32_t>(state.range(0));
  double bytesPerNode = 0;
  for (auto _ : state) {
    auto* tree = new TBaseTreeList;
    // The space for user data is set before the nodes exist, so that they are created with it.
    // Eight bytes hold the one pointer stored below on a 64-bit build.
    tree->SetNodeDataSize(8);
    tree->SetRootNodeCount(n);
    // RootNode is the parent of the top-level rows and not a row itself, so the walk starts at its
    // first child and follows the sibling links to null.
    for (PTreeNode node = tree->RootNode()->FirstChild; node; node = node->NextSibling) {
      void* user = node;
      std::memcpy(tree->GetNodeData(node), &user, sizeof user);
    }
    benchmark::DoNotOptimize(tree->RootNode()->TotalCount);
    state.PauseTiming();
    // Has to be read before the tree is deleted; it is done while paused so that asking for it
    // costs no measured time.
    bytesPerNode = static_cast<double>(tree->NodeStoreBytes()) / n;
    delete tree;
    state.ResumeTiming();
  }
  state.counters["bytes_per_node"] = bytesPerNode;
}

void BM_SortSiblingsBaseline(benchmark::State& state) {
  const size_t n = static_cast<size_t>(state.range(0));
  std::vector<int32_t> keys = Keys(n);
  for (auto _ : state) {
    state.PauseTiming();
    // The rows are set up again in key order of Keys for each iteration; otherwise every pass
    // after the first would sort rows that are already sorted.
    std::vector<PlainRow> rows(n);
    for (size_t i = 0; i < n; ++i) {
      rows[i].index = static_cast<uint32_t>(i);
      rows[i].key = keys[i];
    }
    state.ResumeTiming();
    // A stable sort leaves rows with equal keys in the order they had before.
    std::stable_sort(rows.begin(), rows.end(), [](const PlainRow& a, const PlainRow& b) { return a.key < b.key; });
    benchmark::DoNotOptimize(rows.data());
    state.PauseTiming();
    rows = {};
    state.ResumeTiming();
  }
}

void BM_SortSiblings(benchmark::State& state) {
  const uint32_t n = static_cast<uint32_t>(state.range(0));
  std::vector<int32_t> keys = Keys(n);
  for (auto _ : state) {
    state.PauseTiming();
    auto* tree = new TBaseTreeList;
    tree->SetNodeDataSize(8);
    tree->SetRootNodeCount(n);
    size_t i = 0;
    for (PTreeNode node = tree->RootNode()->FirstChild; node; node = node->NextSibling) {
      // The key is widened to intptr_t, which fills the node's eight data bytes on a 64-bit build
      // and is the type the compare handler reads back.
      intptr_t key = keys[i++];
      std::memcpy(tree->GetNodeData(node), &key, sizeof key);
    }
    // Each comparison goes through this handler and two data lookups, and that cost is part of the
    // measured sort. Comparing instead of subtracting yields exactly -1, 0 or 1.
    tree->OnCompareNodes = [](TBaseTreeList& t, TCompareNodesEvent& e) {
      intptr_t ka = *t.GetNodeDataAs<intptr_t>(e.node1), kb = *t.GetNodeDataAs<intptr_t>(e.node2);
      e.result = ka < kb ? -1 : (ka > kb ? 1 : 0);
    };
    state.ResumeTiming();
    tree->Sort(nullptr, 0, sdAscending, false);
    benchmark::DoNotOptimize(tree->RootNode()->FirstChild);
    state.PauseTiming();
    delete tree;
    state.ResumeTiming();
  }
}

// No targets: save and load of a million top-level rows (33,000,016 bytes),
// and building the position cache for them.
void BM_SaveTopLevel(benchmark::State& state) {
  TBaseTreeList tree;
  tree.SetNodeDataSize(8);
  tree.SetRootNodeCount(static_cast<uint32_t>(state.range(0)));
  int64_t size = 0;
  for (auto _ : state) {
    // A new stream each time, so size is the length of one saved tree. The million rows take 33
    // bytes each and 16 bytes come on top.
    TMemoryStream out;
    tree.SaveToStream(out);
    size = out.Size();
  }
  state.counters["stream_bytes"] = static_cast<double>(size);
}

void BM_LoadTopLevel(benchmark::State& state) {
  TMemoryStream bytes;
  {
    // The source tree lives only in this block; the loop needs just the bytes it leaves behind.
    TBaseTreeList source;
    source.SetNodeDataSize(8);
    source.SetRootNodeCount(static_cast<uint32_t>(state.range(0)));
    source.SaveToStream(bytes);
  }
  for (auto _ : state) {
    state.PauseTiming();
    auto* tree = new TBaseTreeList;
    tree->SetNodeDataSize(8);
    // Saving leaves the stream at its end, and so does each load. Without the rewind the next load
    // would find nothing to read.
    bytes.SetPosition(0);
    state.ResumeTiming();
    tree->LoadFromStream(bytes);
    benchmark::DoNotOptimize(tree->RootNode()->TotalCount);
    state.PauseTiming();
    delete tree;
    state.ResumeTiming();
  }
}

void BM_CacheBuild(benchmark::State& state) {
  TBaseTreeList tree;
  tree.SetRootNodeCount(static_cast<uint32_t>(state.range(0)));
  for (auto _ : state) {
    // Without this only the first iteration would build the cache, and the others would find it
    // still valid.
    tree.InvalidatePositionCache();
    benchmark::DoNotOptimize(tree.EnsurePositionCache());
  }
  state.counters["entries"] = static_cast<double>(tree.PositionCache().size());
}

// Checking a tristate parent with n check-box children: every child takes the
// state and the parent is recounted once, so twice the children cost twice.
void BM_CheckPropagation(benchmark::State& state) {
  const uint32_t n = static_cast<uint32_t>(state.range(0));
  TBaseTreeList tree;
  PTreeNode parent = tree.AddChildNode(nullptr);
  // The parent gets its tristate type and the children their check boxes before the loop, so the
  // timed part is nothing but the change of state.
  tree.SetNodeCheckType(parent, ctTriStateCheckBox);
  tree.SetChildCount(parent, n);
  for (PTreeNode c = tree.GetFirstChild(parent); c; c = c->NextSibling) tree.SetNodeCheckType(c, ctCheckBox);
  bool on = false;
  for (auto _ : state) {
    // Alternates between checked and unchecked, so each iteration sets a state the parent does not
    // already have.
    on = !on;
    tree.SetNodeCheckState(parent, on ? csCheckedNormal : csUncheckedNormal);
    benchmark::DoNotOptimize(parent->CheckState);
  }
}

// Select all: a flag set and a pointer appended per row of a vector.
void BM_SelectAllBaseline(benchmark::State& state) {
  const size_t n = static_cast<size_t>(state.range(0));
  std::vector<PlainRow> rows(n);
  std::vector<PlainRow*> selection;
  for (auto _ : state) {
    // clear keeps the capacity, so the vector grows only in the first iteration, and later ones
    // measure the flag and the append alone.
    selection.clear();
    for (PlainRow& r : rows) {
      r.padding[0] = 1;
      selection.push_back(&r);
    }
    benchmark::DoNotOptimize(selection.data());
    state.PauseTiming();
    for (PlainRow& r : rows) r.padding[0] = 0;
    state.ResumeTiming();
  }
}

void BM_SelectAll(benchmark::State& state) {
  const uint32_t n = static_cast<uint32_t>(state.range(0));
  TBaseTreeList tree;
  // Added with |= so that the tree's other selection options stay as they were.
  tree.SelectionOptions |= toMultiSelect;
  tree.SetRootNodeCount(n);
  for (auto _ : state) {
    tree.SelectAllNodes(true);
    benchmark::DoNotOptimize(tree.SelectedCount());
    state.PauseTiming();
    // Returns to an empty selection outside the timed part, so each SelectAllNodes has every row
    // still to select.
    tree.ClearSelectionSilently();
    state.ResumeTiming();
  }
}
}  // namespace

BENCHMARK(BM_BuildTopLevelBaseline)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BuildTopLevel)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SortSiblingsBaseline)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SortSiblings)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveTopLevel)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadTopLevel)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CacheBuild)->Arg(1000000)->Unit(benchmark::kMillisecond);

// Two sizes, the second twice the first, so the two times show whether the cost grows in line with
// the number of children.
BENCHMARK(BM_CheckPropagation)->Arg(100000)->Arg(200000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SelectAllBaseline)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SelectAll)->Arg(1000000)->Unit(benchmark::kMillisecond);

namespace {
// Exports of N rows x 3 columns whose texts the host keeps ready; the
// baseline fetches the same cells through the same host and appends them
// to a UTF-16 string, so the ratios show what the layouts cost on top.
struct ExportRows : TExportHost {
  TBaseTreeList tree;
  std::vector<std::wstring> cells;
  TExportLayout layout;
  explicit ExportRows(uint32_t n) {
    tree.SetRootNodeCount(n);
    // Three cells per row, stored row after row, so the vector is allocated once and a cell is
    // found by arithmetic.
    cells.reserve(size_t{n} * 3);
    for (uint32_t i = 0; i < n; ++i) {
      cells.push_back(L"Program entry " + std::to_wstring(i));
      cells.push_back(std::to_wstring((i * 37u) % 100000u) + L" KB");
      cells.push_back(L"2026-" + std::to_wstring(1 + i % 12) + L"-" + std::to_wstring(1 + i % 28) + L" 12:00");
    }
    for (int c = 0; c < 3; ++c) {
      TExportColumn column;
      // The index handed back to ExportCellText, so it must match the order in which the cells
      // were stored: name, size, date.
      column.Index = c;
      column.Text = c == 0 ? L"Name" : c == 1 ? L"Size" : L"Date";
      layout.Columns.push_back(column);
    }
  }
  std::wstring ExportCellText(PTreeNode Node, TColumnIndex Column) override {
    // Row 2, column 1 is cells[2 * 3 + 1], the eighth cell. Node->Index counts within the parent
    // and equals the row number only because all rows are top level. A negative column is served
    // as column 0.
    return cells[size_t{Node->Index} * 3 + static_cast<size_t>(Column < 0 ? 0 : Column)];
  }
};

void BM_ExportBaseline(benchmark::State& state) {
  ExportRows rows(static_cast<uint32_t>(state.range(0)));
  for (auto _ : state) {
    std::u16string out;
    for (PTreeNode n = rows.tree.GetFirstNode(); n; n = rows.tree.GetNextNode(n))
      for (TColumnIndex c = 0; c < 3; ++c) {
        const std::wstring text = rows.ExportCellText(n, c);
        // The generated texts are plain ASCII, so narrowing each wchar_t to one UTF-16 unit loses
        // nothing.
        for (wchar_t w : text) out.push_back(static_cast<char16_t>(w));
      }
    benchmark::DoNotOptimize(out.data());
  }
}

// One export of every row per iteration.
template <class Export>
void MeasureExport(benchmark::State& state, Export exportAll) {
  ExportRows rows(static_cast<uint32_t>(state.range(0)));
  // rows serves as both the owner of the tree and the host that supplies the cell texts, the same
  // host the baseline asks.
  TTreeExport e(rows.tree, rows, rows.layout);
  for (auto _ : state) {
    // auto lets one template serve exports whose result types may differ; the result only needs a
    // data() member.
    auto out = exportAll(e);
    benchmark::DoNotOptimize(out.data());
  }
}

void BM_ExportUnicode(benchmark::State& state) {
  MeasureExport(state, [](TTreeExport& e) { return e.ExportUnicode(esAllNodes, L"\t"); });
}

void BM_ExportHTML(benchmark::State& state) {
  MeasureExport(state, [](TTreeExport& e) { return e.ExportHTML(esAllNodes, L""); });
}
}  // namespace
BENCHMARK(BM_ExportBaseline)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExportUnicode)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExportHTML)->Arg(100000)->Unit(benchmark::kMillisecond);

// Fitting one column over a million rows against a loop that only measures
// the same texts: what the fit's walk (levels, indentation, margins, the
// deletion check) adds on top of measuring. The measure stands in for
// the device's: a width per character from a table.
namespace {
std::vector<std::wstring> RowTexts(size_t n) {
  std::vector<std::wstring> texts(n);
  // Spreads the numbers so that text lengths vary along the list: i = 1 gives 7919, and i = 127
  // gives 1005713 % 1000003 = 5710. Since 1000003 is prime, no number repeats within a million
  // rows.
  for (size_t i = 0; i < n; ++i) texts[i] = L"Program " + std::to_wstring(i * 7919 % 1000003);
  return texts;
}

int MeasureText(const std::wstring& text) {
  static const auto widths = [] {
    std::array<uint8_t, 128> w{};
    // Widths run from 5 to 8: 'P' is 80 and gets 5, 'r' is 114 and gets 7, so "Pr" measures 12.
    // The table is filled once, on the first call.
    for (size_t c = 0; c < w.size(); ++c) w[c] = static_cast<uint8_t>(5 + c % 4);
    return w;
  }();
  int width = 0;
  for (wchar_t c : text) width += c < 128 ? widths[static_cast<size_t>(c)] : 8;
  return width;
}

void BM_AutoFitColumnBaseline(benchmark::State& state) {
  const std::vector<std::wstring> texts = RowTexts(static_cast<size_t>(state.range(0)));
  for (auto _ : state) {
    int widest = 0;
    for (const std::wstring& t : texts) widest = std::max(widest, MeasureText(t));
    benchmark::DoNotOptimize(widest);
  }
}

void BM_AutoFitColumn(benchmark::State& state) {
  const std::vector<std::wstring> texts = RowTexts(static_cast<size_t>(state.range(0)));
  TBaseTreeList tree;
  // The row count comes from texts, so the index used by NodeWidth stays inside the vector.
  tree.SetRootNodeCount(static_cast<uint32_t>(texts.size()));
  TWidestContentInput in;
  TColumnContentMeasures measures;
  // Holds texts by reference, so texts must outlive measures. Both benchmarks measure with the
  // same function, which leaves the walk over the tree as the difference.
  measures.NodeWidth = [&](PTreeNode n) { return MeasureText(texts[n->Index]); };
  for (auto _ : state) benchmark::DoNotOptimize(WidestColumnContent(tree, in, measures));
}
}  // namespace
BENCHMARK(BM_AutoFitColumnBaseline)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AutoFitColumn)->Arg(1000000)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
