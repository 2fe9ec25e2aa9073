/*
 * Checks a source tree against the layer and folder tables of a Markdown document and returns the
 * faults as a sorted list. CheckTree reads the tables first, then lists the files, and places each
 * file by the longest folder row that matches it. Sources go through a line-based include scan,
 * which also gathers the edges between top-level folders for the later cycle search, and through
 * text searches for calls that belong elsewhere. CMake files are run by a small interpreter that
 * records targets with the platform each declaration, source and link applies to, and those are
 * judged once the last file is read. Nothing is compiled or preprocessed: the checks work on text
 * with comments blanked but line numbers kept. A list of known violations can then be subtracted,
 * and entries that no longer occur are reported in turn.
 */
#include "tests/layers/layer_rules.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <tuple>

namespace fs = std::filesystem;

namespace layers {

// The line number is left out on purpose of matching: a known violation keeps its key when code
// above it moves. ReadKnownViolations builds the same "rule file subject" text, so the two formats
// must change together.
std::string Violation::Key() const { return rule + " " + file + " " + subject; }

std::string Violation::ToString() const { return file + ":" + std::to_string(line) + ": " + rule + ": " + message; }

namespace {

// ---------------------------------------------------------------- text helpers

std::string ReadFile(const fs::path& p) {
  // Binary mode keeps the bytes as they are; SplitLines takes the carriage returns off. A file
  // that cannot be opened reads as empty text, with no error reported here.
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Empty lines are kept, so index + 1 is the line number in the file, which the reports rely on.
// "a\r\n\r\nb" gives "a", "" and "b"; a newline at the very end adds no further empty line.
std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::string cur;
  for (char c : text) {
    if (c == '\n') {
      if (!cur.empty() && cur.back() == '\r') cur.pop_back();
      lines.push_back(cur);
      cur.clear();
    } else {
      cur += c;
    }
  }
  if (!cur.empty()) lines.push_back(cur);
  return lines;
}

// The casts to unsigned char matter in these helpers: the character functions are undefined for
// negative values, which bytes of UTF-8 text become where char is signed.
std::string Trim(std::string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
  while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) --e;
  return std::string(s.substr(b, e - b));
}

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

std::string Upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// substr clamps to the length of s, so a text shorter than the prefix compares unequal instead of
// reading past its end.
bool StartsWith(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }

// "a/./b/../c" -> "a/c"; empty when the path climbs above its start.
std::optional<std::string> NormalizeRelative(const std::string& path) {
  std::vector<std::string> parts;
  std::string cur;
  // Ends one path component: an empty one and "." vanish, ".." takes back the one before it, and
  // false means there was none to take back. For "a/./b/../c" the parts go a, then a b, then a,
  // then a c.
  auto flush = [&]() -> bool {
    if (cur.empty() || cur == ".") {
    } else if (cur == "..") {
      if (parts.empty()) return false;
      parts.pop_back();
    } else {
      parts.push_back(cur);
    }
    cur.clear();
    return true;
  };
  for (char c : path) {
    if (c == '/' || c == '\\') {
      if (!flush()) return std::nullopt;
    } else {
      cur += c;
    }
  }
  // The last component has no separator after it, so it is still in cur and has to be closed here.
  if (!flush()) return std::nullopt;
  std::string out;
  for (size_t i = 0; i < parts.size(); ++i) out += (i ? "/" : "") + parts[i];
  return out;
}

// "a/b/x.h" gives "a/b" without the slash, and a file at the root gives the empty string; callers
// that compare with table folders add the '/' themselves.
std::string DirOf(const std::string& rel) {
  size_t slash = rel.rfind('/');
  return slash == std::string::npos ? std::string() : rel.substr(0, slash);
}

std::string Join(const std::string& dir, const std::string& name) { return dir.empty() ? name : dir + "/" + name; }

// ---------------------------------------------------------------- the tables

enum class Side { kNone, kPortable, kWin32 };

// One folder of the folder table. A table row naming several folders becomes several of these with
// the same layer, side and line.
struct Row {
  std::string folder;  // "a/b/" ('/' at the end)
  int layer = -1;      // index into Rules::layers; -1 for a folder without code
  Side side = Side::kNone;
  int docLine = 0;
};

// The tables as read. A layer's position in layers is its rank, and Row::layer and
// Placement::layer hold that index, so comparing two numbers tells which layer is higher.
struct Rules {
  std::vector<std::string> layers;  // lowest first
  std::vector<Row> rows;
  // Area -> the areas it never includes (the doc's table whose first column
  // is 'area' and which has a column 'includes none of').
  std::map<std::string, std::set<std::string>> apart;
};

// Where a file belongs. row points into Rules::rows, so the Rules object must outlive the
// placement and its rows must not be added to meanwhile.
struct Placement {
  const Row* row = nullptr;  // null: no row places the folder
  int layer = -1;
  bool win32 = false;
};

// Splits one Markdown row: "| a | b |" gives "a" and "b", and "\|" puts a plain bar into a cell. A
// line that does not begin with a bar gives no cells, which is how ReadRules finds the end of a
// table.
std::vector<std::string> TableCells(const std::string& line) {
  std::vector<std::string> cells;
  std::string t = Trim(line);
  if (t.size() < 2 || t.front() != '|') return cells;
  std::string cur;
  for (size_t i = 1; i < t.size(); ++i) {
    if (t[i] == '\\' && i + 1 < t.size() && t[i + 1] == '|') {
      cur += '|';
      ++i;
    } else if (t[i] == '|') {
      cells.push_back(Trim(cur));
      cur.clear();
    } else {
      cur += t[i];
    }
  }
  // After a closing bar nothing is left here; a row written without that bar still keeps its last
  // cell.
  if (!Trim(cur).empty()) cells.push_back(Trim(cur));
  return cells;
}

// True for the line under a header, such as "|---|:-:|". An empty cell makes it false, so a blank
// data row is not taken for a separator.
bool IsSeparatorRow(const std::vector<std::string>& cells) {
  if (cells.empty()) return false;
  for (const auto& c : cells) {
    if (c.empty() || c.find_first_not_of("-: ") != std::string::npos) return false;
  }
  return true;
}

std::string StripTicks(std::string s) {
  s.erase(std::remove(s.begin(), s.end(), '`'), s.end());
  return Trim(s);
}

// A cell that says "nothing here" may be empty, a hyphen, or an em or en dash; the dashes are
// compared as their UTF-8 bytes.
bool IsNoneCell(const std::string& s) {
  return s.empty() || s == "-" || s == "\xE2\x80\x94" /* em dash */ || s == "\xE2\x80\x93";
}

// Every `name/` in backticks of a folder cell.
std::vector<std::string> FoldersOfCell(const std::string& cell) {
  std::vector<std::string> out;
  size_t pos = 0;
  while ((pos = cell.find('`', pos)) != std::string::npos) {
    size_t end = cell.find('`', pos + 1);
    // A backtick without a partner ends the search; the folders found so far are still returned.
    if (end == std::string::npos) break;
    std::string name = cell.substr(pos + 1, end - pos - 1);
    // The slash at the end tells a folder from other code in the cell: `guard/` counts, `guard`
    // does not.
    if (!name.empty() && name.back() == '/') out.push_back(name);
    pos = end + 1;
  }
  return out;
}

// Compares whole components, so "guard/win32" and "win32/x" match while "win32x" does not.
bool HasWin32Component(const std::string& dir) {
  size_t start = 0;
  while (start <= dir.size()) {
    size_t slash = dir.find('/', start);
    std::string part = dir.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
    if (part == "win32") return true;
    if (slash == std::string::npos) break;
    start = slash + 1;
  }
  return false;
}

// Works in passes: collect the tables, choose the layer and folder tables by their headers, read
// the optional area table, then the layers, then the folders. Layers must come before folders
// because a folder row stores its layer's index. A bad row is reported and left out, and reading
// goes on, so one run shows the faults of the whole document.
Rules ReadRules(const fs::path& docPath, const std::string& docName, std::vector<Violation>& out) {
  Rules rules;
  auto docError = [&](int line, const std::string& message) {
    out.push_back({kRuleDoc, docName, line, "table", message});
  };
  if (!fs::is_regular_file(docPath)) {
    docError(0, "the document with the layer and folder tables is missing");
    return rules;
  }
  std::vector<std::string> lines = SplitLines(ReadFile(docPath));

  // A table is a header row, a separator row and rows up to the first line
  // that is no row.
  struct Table {
    std::vector<std::string> header;
    std::vector<std::pair<int, std::vector<std::string>>> rows;
  };
  std::vector<Table> tables;
  for (size_t i = 0; i + 1 < lines.size(); ++i) {
    auto header = TableCells(lines[i]);
    // A header counts as one only with a separator row right below it; other lines that begin with
    // a bar are passed over.
    if (header.empty() || !IsSeparatorRow(TableCells(lines[i + 1]))) continue;
    Table t;
    // Headers are lowered and freed of backticks, so the column names looked up later are written
    // in lower case.
    for (auto& h : header) t.header.push_back(Lower(StripTicks(h)));
    size_t j = i + 2;
    for (; j < lines.size(); ++j) {
      auto cells = TableCells(lines[j]);
      if (cells.empty()) break;
      // j counts from 0 and the reports from 1, hence j + 1.
      t.rows.push_back({static_cast<int>(j + 1), cells});
    }
    tables.push_back(std::move(t));
    // j is the first line after the table, and the loop's own ++i then lands on it; without the
    // step back that line would be missed as a possible header.
    i = j - 1;
  }

  auto column = [](const Table& t, const char* name) -> int {
    for (size_t i = 0; i < t.header.size(); ++i) {
      if (t.header[i] == name) return static_cast<int>(i);
    }
    return -1;
  };

  // These point into tables, which is complete by now; adding a table later could move the
  // elements and leave the pointers dangling. The first table that fits wins.
  const Table* layerTable = nullptr;
  const Table* folderTable = nullptr;
  for (const auto& t : tables) {
    if (!t.header.empty() && t.header[0] == "layer" && !layerTable) layerTable = &t;
    if (column(t, "folder") >= 0 && column(t, "layer") >= 0 && column(t, "side") >= 0 && !folderTable) {
      folderTable = &t;
    }
  }
  if (!layerTable) docError(0, "no layer table (a table whose first column is 'layer', lowest layer first)");
  if (!folderTable) docError(0, "no folder table (a table with the columns 'folder', 'layer' and 'side')");
  // Both faults are reported before leaving. The empty rules returned here make CheckTree stop
  // with just the document's faults.
  if (!layerTable || !folderTable) return rules;

  // Optional: a tree without it keeps only the cycle rule between areas.
  for (const auto& t : tables) {
    if (t.header.empty() || t.header[0] != "area") continue;
    const int noneOf = column(t, "includes none of");
    if (noneOf < 0) continue;
    for (const auto& [line, cells] : t.rows) {
      std::string area = StripTicks(cells.empty() ? std::string() : cells[0]);
      while (!area.empty() && area.back() == '/') area.pop_back();
      std::vector<std::string> others;
      // A row may have fewer cells than the header; the missing cell then reads as no areas and is
      // reported below.
      if (noneOf < static_cast<int>(cells.size())) {
        std::istringstream words(cells[static_cast<size_t>(noneOf)]);
        for (std::string w; words >> w;) {
          while (!w.empty() && (w.back() == ',' || w.back() == '/')) w.pop_back();
          // The order of the trims follows the way a list is written: "`shell/`," loses the comma,
          // then the backticks, then the slash that they hid, and becomes "shell".
          w = StripTicks(w);
          while (!w.empty() && w.back() == '/') w.pop_back();
          if (!w.empty()) others.push_back(w);
        }
      }
      if (area.empty() || others.empty()) {
        docError(line, "an area row needs an area and the areas it includes none of");
        continue;
      }
      // Two rows for the same area add up; the later one does not replace the earlier.
      rules.apart[area].insert(others.begin(), others.end());
    }
    // The first area table with the column is the one used. Tables without it were passed over
    // above.
    break;
  }

  // The order of the rows is the order of the layers, lowest first. A repeated name is reported
  // and keeps its first position, so the indexes stay unambiguous.
  for (const auto& [line, cells] : layerTable->rows) {
    std::string name = StripTicks(cells.empty() ? std::string() : cells[0]);
    if (name.empty()) {
      docError(line, "a layer row without a name");
    } else if (std::find(rules.layers.begin(), rules.layers.end(), name) != rules.layers.end()) {
      docError(line, "layer '" + name + "' is named twice");
    } else {
      rules.layers.push_back(name);
    }
  }

  const int folderCol = column(*folderTable, "folder");
  const int layerCol = column(*folderTable, "layer");
  const int sideCol = column(*folderTable, "side");
  std::set<std::string> seen;
  for (const auto& [line, cells] : folderTable->rows) {
    // A row cut short reads as empty cells, which for layer and side mean "none".
    auto cell = [&](int c) { return c < static_cast<int>(cells.size()) ? cells[c] : std::string(); };
    std::vector<std::string> folders = FoldersOfCell(cell(folderCol));
    if (folders.empty()) {
      docError(line, "a folder row names no `folder/`");
      continue;
    }
    Row row;
    row.docLine = line;
    std::string layer = StripTicks(cell(layerCol));
    std::string side = Lower(StripTicks(cell(sideCol)));
    if (!IsNoneCell(layer)) {
      auto it = std::find(rules.layers.begin(), rules.layers.end(), layer);
      if (it == rules.layers.end()) {
        docError(line, "unknown layer '" + layer + "'");
        // Skipping the row leaves its folders unplaced, so files in them may be reported a second
        // time as having no row.
        continue;
      }
      row.layer = static_cast<int>(it - rules.layers.begin());
    }
    if (side == "portable") {
      row.side = Side::kPortable;
    } else if (side == "win32") {
      row.side = Side::kWin32;
    } else if (!IsNoneCell(side)) {
      docError(line, "unknown side '" + side + "' (portable or Win32)");
      continue;
    }
    // The two tests must agree: a layer without a side, or a side without a layer, is a
    // half-filled row. A row with neither is allowed and describes a folder that holds no code.
    if ((row.layer < 0) != (row.side == Side::kNone)) {
      docError(line, "a folder with code needs both a layer and a side; one without code neither");
      continue;
    }
    for (const auto& f : folders) {
      Row r = row;
      r.folder = f;
      // Place treats a win32 component as Win32 whatever the row says, so a portable row for such
      // a folder would contradict the result.
      if (r.side == Side::kPortable && HasWin32Component(f)) {
        docError(line, "`" + f + "` is a win32 folder and cannot be portable");
        continue;
      }
      // The first row of a folder stays in force; a second is reported and dropped, also when one
      // cell names the folder twice.
      if (!seen.insert(f).second) {
        docError(line, "`" + f + "` has two rows");
        continue;
      }
      rules.rows.push_back(r);
    }
  }
  return rules;
}

// The longest matching folder wins whatever the order of the rows: guard/win32/a.cpp takes a row
// `guard/win32/` over a row `guard/`. The slash added to the directory keeps `guard/` from
// matching a folder named guardian.
Placement Place(const Rules& rules, const std::string& relFile) {
  Placement p;
  std::string dir = DirOf(relFile) + "/";
  for (const auto& row : rules.rows) {
    if (StartsWith(dir, row.folder) && (!p.row || row.folder.size() > p.row->folder.size())) p.row = &row;
  }
  // A matching row without a layer counts as no place at all, even where a shorter row has a
  // layer: code in a folder declared to hold none is to be reported.
  if (!p.row || p.row->layer < 0) {
    p.row = nullptr;
    return p;
  }
  p.layer = p.row->layer;
  // A win32 folder below a portable row is Win32 without a row of its own.
  p.win32 = p.row->side == Side::kWin32 || HasWin32Component(DirOf(relFile));
  return p;
}

// ---------------------------------------------------------------- the tree

bool IsSourceFile(const fs::path& p) {
  // Resource scripts are here because they include headers too; IsCompiledSource leaves them out.
  static const std::set<std::string> kExt = {".h", ".hh", ".hpp", ".hxx", ".inl", ".c", ".cc", ".cpp", ".cxx", ".rc"};
  return kExt.count(Lower(p.extension().string())) > 0;
}

bool IsCompiledSource(const std::string& rel) {
  std::string ext = Lower(fs::path(rel).extension().string());
  return ext == ".c" || ext == ".cc" || ext == ".cpp" || ext == ".cxx";
}

bool IsCMakeFile(const fs::path& p) {
  return p.filename() == "CMakeLists.txt" || Lower(p.extension().string()) == ".cmake";
}

// Paths are relative to the root with '/' as separator, the form that the table's folders and the
// checks' prefix tests expect.
struct TreeFiles {
  std::vector<std::string> sources;  // relative, sorted
  std::vector<std::string> cmake;
};

// Walks the tree once and sorts what it found into sources and CMake files. Errors go into ec
// instead of being thrown, so a root that cannot be opened gives empty lists.
TreeFiles ListTree(const fs::path& root, const Options& options) {
  TreeFiles files;
  std::error_code ec;
  fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, ec), end;
  for (; it != end; it.increment(ec)) {
    if (ec) break;
    const fs::path& p = it->path();
    std::string rel = fs::relative(p, root).generic_string();
    if (it->is_directory()) {
      // Folders beginning with a dot are left out, and so is a folder holding CMakeCache.txt,
      // which marks a build tree whose generated sources are not the project's.
      bool skip = p.filename().string().starts_with(".") || fs::exists(p / "CMakeCache.txt");
      for (const auto& s : options.skip) {
        // The slash makes the comparison end at a folder: skipping "out" covers "out" and "out/x",
        // not "output".
        if (rel == s || StartsWith(rel, s + "/")) skip = true;
      }
      // This stops the walk from going down into the folder; continue alone would still visit its
      // files.
      if (skip) it.disable_recursion_pending();
      continue;
    }
    if (!it->is_regular_file()) continue;
    if (IsSourceFile(p)) files.sources.push_back(rel);
    if (IsCMakeFile(p)) files.cmake.push_back(rel);
  }
  // The directory order is up to the file system. Sorting makes the run repeatable, including
  // which include is kept as the first between two areas.
  std::sort(files.sources.begin(), files.sources.end());
  std::sort(files.cmake.begin(), files.cmake.end());
  return files;
}

// ---------------------------------------------------------------- includes

// The text with comments and raw-string bodies blanked (newlines kept), so
// that only real directives remain at the start of a line.
std::string StripComments(const std::string& text) {
  enum { kCode, kBlock, kLine, kStr, kChr, kRaw } state = kCode;
  // The result starts as a copy and characters are overwritten one for one, so offsets and line
  // numbers stay those of the file. Ordinary string literals are left as they are, because include
  // names and function names looked up by text are needed later.
  std::string out = text;
  std::string rawEnd;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    char n = i + 1 < text.size() ? text[i + 1] : '\0';
    switch (state) {
      case kCode:
        if (c == '/' && n == '*') {
          state = kBlock;
          out[i] = out[i + 1] = ' ';
          ++i;
        } else if (c == '/' && n == '/') {
          state = kLine;
          out[i] = ' ';
        } else if (c == '"') {
          if (i > 0 && text[i - 1] == 'R' &&
              (i < 2 || !(std::isalnum(static_cast<unsigned char>(text[i - 2])) || text[i - 2] == '_') ||
               text[i - 2] == 'u' || text[i - 2] == 'U' || text[i - 2] == 'L' || text[i - 2] == '8')) {
            size_t open = text.find('(', i + 1);
            if (open == std::string::npos) break;
            // The raw string ends at its own delimiter: for R"x(...)x" this is )x" and a plain )"
            // inside the body is passed over.
            rawEnd = ")" + text.substr(i + 1, open - i - 1) + "\"";
            state = kRaw;
            // Blanks the delimiter and the parenthesis but keeps the opening quote, and i moves to
            // the parenthesis so that scanning resumes with the body.
            for (size_t k = i + 1; k <= open; ++k) out[k] = ' ';
            i = open;
          } else {
            state = kStr;
          }
        } else if (c == '\'' && !(i > 0 && std::isxdigit(static_cast<unsigned char>(text[i - 1])))) {
          // Not reached after a hexadecimal digit: the mark in 1'000 separates digits and must not
          // open a character literal.
          state = kChr;
        }
        break;
      case kBlock:
        if (c == '*' && n == '/') {
          out[i] = out[i + 1] = ' ';
          ++i;
          state = kCode;
        } else if (c != '\n') {
          out[i] = ' ';
        }
        break;
      case kLine:
        if (c == '\n') {
          state = kCode;
        } else {
          out[i] = ' ';
        }
        break;
      case kStr:
      case kChr:
        if (c == '\\') {
          ++i;
        } else if (c == (state == kStr ? '"' : '\'') || c == '\n') {
          // A line end closes the literal as well, which limits the harm of a stray quote, for
          // instance in the text of an #error, to its own line.
          state = kCode;
        }
        break;
      case kRaw:
        if (text.compare(i, rawEnd.size(), rawEnd) == 0) {
          for (size_t k = i; k < i + rawEnd.size() - 1; ++k) out[k] = ' ';
          // i now stands on the closing quote, which was not blanked, and the loop's step passes
          // it; seen in the code state it would open a new string.
          i += rawEnd.size() - 1;
          state = kCode;
        } else if (c != '\n') {
          out[i] = ' ';
        }
        break;
    }
  }
  return out;
}

bool IsWin32Macro(const std::string& name) { return name == "_WIN32" || name == "_WIN64"; }

// Whether a #if condition holds only on Windows (first) or only elsewhere
// (second). Anything else counts as neither.
std::pair<bool, bool> ClassifyCondition(const std::string& expr) {
  std::string s;
  for (char c : expr) {
    if (!std::isspace(static_cast<unsigned char>(c))) s += c;
  }
  // With an "or" a branch can be compiled on either platform, so it proves nothing about Windows.
  if (s.find("||") != std::string::npos) return {false, false};
  for (const char* m : {"_WIN32", "_WIN64"}) {
    std::string name = m;
    for (const std::string& neg : {"!defined(" + name + ")", "!defined" + name, "!" + name}) {
      // Only a condition that is the negation and nothing more counts. With "!defined(_WIN32) &&
      // X" the #else branch also runs elsewhere when X is false, so it must not pass as Windows
      // code.
      if (s == neg) return {false, true};
    }
  }
  // Split on && and look for a term that is a plain positive test.
  size_t start = 0;
  // One positive term is enough in a chain of "and": "defined(_WIN32) && X" can hold nowhere but
  // on Windows, whatever X is.
  while (start <= s.size()) {
    size_t amp = s.find("&&", start);
    std::string term = s.substr(start, amp == std::string::npos ? std::string::npos : amp - start);
    while (term.size() >= 2 && term.front() == '(' && term.back() == ')') term = term.substr(1, term.size() - 2);
    for (const char* m : {"_WIN32", "_WIN64"}) {
      std::string name = m;
      if (term == "defined(" + name + ")" || term == "defined" + name || term == name) return {true, false};
    }
    if (amp == std::string::npos) break;
    start = amp + 2;
  }
  return {false, false};
}

// Names are in lower case because CheckInclude lowers the included name first, so <Windows.h> and
// <windows.h> are the same entry.
const std::set<std::string>& Win32SystemHeaders() {
  static const std::set<std::string> k = {
      "windows.h",  "windowsx.h", "winbase.h",        "windef.h",   "winnt.h",
      "winuser.h",  "wingdi.h",   "winreg.h",         "winsvc.h",   "winver.h",
      "winnls.h",   "winerror.h", "winioctl.h",       "winsock.h",  "winsock2.h",
      "ws2tcpip.h", "wininet.h",  "winhttp.h",        "wincrypt.h", "winternl.h",
      "shellapi.h", "shlobj.h",   "shlobj_core.h",    "shobjidl.h", "shobjidl_core.h",
      "shlwapi.h",  "shtypes.h",  "knownfolders.h",   "propkey.h",  "commctrl.h",
      "commdlg.h",  "objbase.h",  "combaseapi.h",     "ole2.h",     "oleauto.h",
      "olectl.h",   "oleidl.h",   "ocidl.h",          "unknwn.h",   "objidl.h",
      "gdiplus.h",  "mmsystem.h", "tlhelp32.h",       "psapi.h",    "userenv.h",
      "dbghelp.h",  "imagehlp.h", "richedit.h",       "uxtheme.h",  "dwmapi.h",
      "msi.h",      "msiquery.h", "aclapi.h",         "sddl.h",     "lm.h",
      "setupapi.h", "cfgmgr32.h", "versionhelpers.h", "wtsapi32.h", "powrprof.h",
      "io.h",       "direct.h",   "process.h",        "conio.h",    "tchar.h",
      "intshcut.h", "exdisp.h",   "mshtml.h",         "ntsecapi.h", "lmcons.h",
      "accctrl.h",  "wbemidl.h"};
  return k;
}

// The top-level folder a file sits in; empty for a file at the root.
std::string AreaOf(const std::string& rel) {
  size_t slash = rel.find('/');
  return slash == std::string::npos ? std::string() : rel.substr(0, slash);
}

std::string StemOf(const std::string& rel) { return fs::path(rel).stem().string(); }

// The length is compared first; without that the subtraction would wrap round for a short s.
bool EndsWith(std::string_view s, std::string_view p) {
  return s.size() >= p.size() && s.substr(s.size() - p.size()) == p;
}

// A window of the program: a page or form (`*_frm.h`/`*_frm.cpp`) or any
// file of a `forms/` folder.
bool IsWindowFile(const std::string& rel) {
  if (EndsWith(StemOf(rel), "_frm")) return true;
  // The slashes added at both ends let one search find "forms" as first, middle or last component,
  // and keep "platforms" from matching.
  std::string dir = "/" + DirOf(rel) + "/";
  return dir.find("/forms/") != std::string::npos;
}

// The header that declares a window: `*_frm.h`.
bool IsWindowHeader(const std::string& rel) {
  return EndsWith(StemOf(rel), "_frm") && Lower(fs::path(rel).extension().string()) == ".h";
}

// The first include seen from one area into another.
struct AreaEdge {
  std::string file;
  int line = 0;
  std::string written;
};
using AreaEdges = std::map<std::pair<std::string, std::string>, AreaEdge>;

// Holds references to what CheckTree owns, and is fed one source at a time through CheckFile.
// Faults go to out; the includes that cross areas go to areaEdges, which CheckAreaCycles reads
// after the last file.
struct IncludeChecker {
  const fs::path& root;
  const Rules& rules;
  std::vector<Violation>& out;
  AreaEdges& areaEdges;
  const std::vector<std::string>& doorFolders;
  const std::vector<std::string>& doorExempt;
  const std::vector<std::string>& regDoorFolders;

  // Each registry delete of a file in a registry door folder: a name
  // beginning with one of the system's deletes, called or looked up by its
  // text (ntdll's are found at run time), once per name and line.
  void CheckRegDoor(const std::string& rel, const std::vector<std::string>& lines) {
    // These are beginnings, not whole names: "RegDelete" finds RegDeleteKeyW as well as
    // RegDeleteTreeW. The search runs on text whose string literals are still there, which is how
    // a name passed as text is found.
    static const char* const kPrefixes[] = {"RegDelete",        "SHDeleteKey", "SHDeleteValue",
                                            "SHDeleteEmptyKey", "SHRegDelete", "NtDeleteKey",
                                            "NtDeleteValueKey", "ZwDeleteKey", "ZwDeleteValueKey"};
    const bool under = std::any_of(regDoorFolders.begin(), regDoorFolders.end(),
                                   [&](const std::string& f) { return rel.rfind(f, 0) == 0; });
    if (!under) return;
    auto identChar = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; };
    for (size_t i = 0; i < lines.size(); ++i) {
      const std::string& line = lines[i];
      std::set<std::string> named;
      for (const char* prefix : kPrefixes)
        for (size_t at = line.find(prefix); at != std::string::npos; at = line.find(prefix, at + 1)) {
          // The match must begin an identifier, so a wrapper called MyRegDeleteKey is passed over.
          if (at > 0 && identChar(line[at - 1])) continue;
          size_t end = at;
          while (end < line.size() && identChar(line[end])) ++end;
          const std::string name = line.substr(at, end - at);
          // A name used twice on a line gives one report, since both would have the same line and
          // subject.
          if (!named.insert(name).second) continue;
          out.push_back({kRuleRegDoor, rel, static_cast<int>(i + 1), name,
                         "`" + name +
                             "` deletes a registry key or value outside the registry door "
                             "(guard/win32/reg_door_win32.h)"});
        }
    }
  }

  // Each direct destructive file call of a file in a door folder.
  void CheckDoor(const std::string& rel, const std::vector<std::string>& lines) {
    static const char* const kCalls[] = {
        "DeleteFileW",         "DeleteFileA",        "RemoveDirectoryW",      "RemoveDirectoryA",
        "MoveFileExW",         "MoveFileW",          "MoveFileWithProgressW", "SetFileInformationByHandle",
        "fw::RemoveFile",      "fw::RemoveEmptyDir", "fw::RemoveLink",        "fw::RenameNoReplace",
        "fw::RenameReplacing", "SHFileOperationW",   "SHFileOperationA"};
    auto under = [&](const std::vector<std::string>& folders) {
      return std::any_of(folders.begin(), folders.end(), [&](const std::string& f) { return rel.rfind(f, 0) == 0; });
    };
    // Exempt folders win over door folders, so a part of a door folder can be let off by listing
    // the longer path.
    if (!under(doorFolders) || under(doorExempt)) return;
    for (size_t i = 0; i < lines.size(); ++i)
      for (const char* call : kCalls) {
        const std::string& line = lines[i];
        for (size_t at = line.find(call); at != std::string::npos; at = line.find(call, at + 1)) {
          // Text after the name decides whether it is this call: in MoveFileWithProgressW( the
          // search for MoveFileW also hits, but an 'i' follows instead of a parenthesis, so the
          // longer name is reported under its own entry alone.
          const size_t end = at + std::strlen(call);
          // The name itself (not a longer one), called: "Name(" or "Name (".
          const bool before =
              at == 0 || !(std::isalnum(static_cast<unsigned char>(line[at - 1])) || line[at - 1] == '_');
          size_t k = end;
          while (k < line.size() && line[k] == ' ') ++k;
          if (before && k < line.size() && line[k] == '(' &&
              !(end < line.size() && (std::isalnum(static_cast<unsigned char>(line[end])) || line[end] == '_'))) {
            out.push_back({kRuleDoor, rel, static_cast<int>(i + 1), call,
                           std::string("`") + call + "` deletes, moves or renames outside the guarded door (guard/)"});
            // Leaves the search for this name on this line; the next name in the list is still
            // tried.
            break;
          }
        }
      }
  }

  bool InTree(const std::string& rel) const { return fs::is_regular_file(root / rel); }

  // Looks beside the including file first and then from the root. A path that climbs out of the
  // tree normalizes to nothing and is not looked up on disk.
  std::optional<std::string> Resolve(const std::string& fromRel, const std::string& name) const {
    if (auto local = NormalizeRelative(Join(DirOf(fromRel), name)); local && InTree(*local)) return local;
    if (auto top = NormalizeRelative(name); top && InTree(*top)) return top;
    return std::nullopt;
  }

  // Checks one file from top to bottom in a single pass. The stack of conditions mirrors the
  // nesting of #if blocks, so that at an #include it is known whether the line is compiled on
  // Windows alone.
  void CheckFile(const std::string& rel) {
    Placement from = Place(rules, rel);
    // Without a place there is no layer or side to compare with, so the file gets this one report
    // and its includes are not looked at.
    if (!from.row) {
      out.push_back(
          {kRuleUnplaced, rel, 0, DirOf(rel) + "/", "no row of the folder table places `" + DirOf(rel) + "/`"});
      return;
    }
    const bool compiled = IsCompiledSource(rel);
    const bool resource = Lower(fs::path(rel).extension().string()) == ".rc";
    // Comments go before the split: a commented-out #include would otherwise be taken for a real
    // one.
    std::vector<std::string> lines = SplitLines(StripComments(ReadFile(root / rel)));
    if (compiled || Lower(fs::path(rel).extension().string()) == ".h") {
      CheckDoor(rel, lines);
      CheckRegDoor(rel, lines);
    }

    // One open #if block: whether the current branch is for Windows alone, and whether its #else
    // would be.
    struct Cond {
      bool branchWin32 = false;
      bool elseWin32 = false;
    };
    std::vector<Cond> conds;
    for (size_t i = 0; i < lines.size(); ++i) {
      const int lineNo = static_cast<int>(i + 1);
      std::string line = Trim(lines[i]);
      if (line.empty() || line[0] != '#') continue;
      // Joins a directive continued with a backslash. lineNo was taken before this, so the report
      // names the line where the directive begins.
      while (!line.empty() && line.back() == '\\' && i + 1 < lines.size()) {
        // In place rather than `" " + text`, which trips GCC 12's -Wrestrict at -O3.
        line.back() = ' ';
        line += Trim(lines[++i]);
      }
      // Spaces after the '#' are dropped, so "#  include" is read like "#include".
      std::string rest = Trim(std::string_view(line).substr(1));
      size_t w = 0;
      while (w < rest.size() && (std::isalpha(static_cast<unsigned char>(rest[w])) || rest[w] == '_')) ++w;
      std::string directive = rest.substr(0, w);
      std::string arg = Trim(std::string_view(rest).substr(w));

      if (directive == "ifdef") {
        // The #else of an #ifdef _WIN32 is the other platforms' code, hence false for the second
        // value; #ifndef below is the mirror image.
        conds.push_back({IsWin32Macro(arg), false});
      } else if (directive == "ifndef") {
        conds.push_back({false, IsWin32Macro(arg)});
      } else if (directive == "if") {
        auto [pos, neg] = ClassifyCondition(arg);
        conds.push_back({pos, neg});
      } else if (directive == "elif" || directive == "elifdef" || directive == "elifndef") {
        if (!conds.empty()) {
          bool pos = directive == "elif" ? ClassifyCondition(arg).first : directive == "elifdef" && IsWin32Macro(arg);
          // Replaces the entry rather than pushing one, because the block is still the same. The
          // #else that follows counts as unguarded.
          conds.back() = {pos, false};
        }
      } else if (directive == "else") {
        // #ifndef _WIN32 pushed {false, true}; its #else becomes {true, false}, a Windows branch.
        if (!conds.empty()) conds.back() = {conds.back().elseWin32, false};
      } else if (directive == "endif") {
        if (!conds.empty()) conds.pop_back();
      } else if (directive == "include") {
        // One enclosing Windows branch is enough, however deep the include is nested. A resource
        // script counts as Windows code throughout.
        bool inWin32 = resource || std::any_of(conds.begin(), conds.end(), [](const Cond& c) { return c.branchWin32; });
        // A header gets no credit for an #ifdef _WIN32 around the include: in a portable folder
        // that guard is accepted in compiled sources and resource scripts.
        CheckInclude(rel, lineNo, from, (compiled || resource) && inWin32, arg);
      }
    }
  }

  // Finds the file the include names and compares the two places. One include may break several
  // rules, and each is reported by itself.
  void CheckInclude(const std::string& rel, int line, const Placement& from, bool win32Guarded,
                    const std::string& arg) {
    if (arg.size() < 2) return;
    char close = arg[0] == '"' ? '"' : arg[0] == '<' ? '>' : '\0';
    if (!close) return;  // a macro names the header
    size_t end = arg.find(close, 1);
    if (end == std::string::npos) return;
    std::string name = arg.substr(1, end - 1);
    // Keeps the quotes or angle brackets, since this text is the violation's subject and part of
    // its key.
    std::string written = arg.substr(0, end + 1);

    std::optional<std::string> target;
    if (close == '>') {
      // Known Windows headers are settled here and not looked up in the tree.
      if (Win32SystemHeaders().count(Lower(name))) {
        if (!from.win32 && !win32Guarded) {
          out.push_back({kRuleWin32Header, rel, line, written,
                         "portable folder includes " + written +
                             (IsCompiledSource(rel) ? " outside #ifdef _WIN32" : " in a header")});
        }
        return;
      }
      // Angle brackets can name a file of the tree as well, from the root; such an include is held
      // to the same rules as a quoted one.
      if (auto top = NormalizeRelative(name); top && InTree(*top)) target = top;
      if (!target) return;  // a system or library header
    } else {
      target = Resolve(rel, name);
      // A quoted name has to lead to a file of the tree, so one that does not is a fault rather
      // than a library header.
      if (!target) {
        out.push_back(
            {kRuleUnresolved, rel, line, written, "includes " + written + ", which names no file of the tree"});
        return;
      }
    }
    const std::string fromArea = AreaOf(rel);
    const std::string toArea = AreaOf(*target);
    if (!fromArea.empty() && !toArea.empty() && fromArea != toArea) {
      // try_emplace keeps the entry already there, so the edge shows the first include in file
      // order. Files at the root belong to no area and make no edge.
      areaEdges.try_emplace({fromArea, toArea}, AreaEdge{rel, line, written});
    }
    Placement to = Place(rules, *target);
    if (!to.row) return;  // reported once for that file
    // A window gets another area's window from its owner, never by
    // including it; only a host of a higher layer (the main window) knows
    // the windows of the areas below it.
    if (fromArea != toArea && IsWindowFile(rel) && IsWindowHeader(*target) && to.layer >= from.layer) {
      out.push_back(
          {kRuleForeignWindow, rel, line, written,
           "window includes " + written + ", a window of area '" + toArea + "': its owner hands it what it needs"});
    }
    if (fromArea != toArea) {
      auto apart = rules.apart.find(fromArea);
      // The table is read in one direction: a row forbids its own area to include the others, not
      // the other way round.
      if (apart != rules.apart.end() && apart->second.count(toArea)) {
        out.push_back({kRuleAreaApart, rel, line, written,
                       "area '" + fromArea + "' includes " + written + " of area '" + toArea +
                           "': what both need lives in a folder below both"});
      }
    }
    // Includes within a layer and downwards pass; a higher index is a higher layer.
    if (to.layer > from.layer) {
      out.push_back({kRuleLayer, rel, line, written,
                     "includes " + written + " of layer '" + rules.layers[to.layer] + "' from layer '" +
                         rules.layers[from.layer] + "'"});
    }
    // The rule works one way: Win32 code may include portable headers freely, while portable code
    // needs the guard worked out in CheckFile.
    if (!from.win32 && to.win32 && !win32Guarded) {
      out.push_back({kRuleSide, rel, line, written,
                     "portable folder includes " + written + " of a Win32 folder" +
                         (IsCompiledSource(rel) ? " outside #ifdef _WIN32" : " in a header")});
    }
  }
};

// ---------------------------------------------------------------- CMake

struct CArg {
  // An argument as written, without its quotes or brackets. quoted is set for "..." and for
  // [[...]] and keeps Expand from splitting the text at semicolons.
  std::string text;
  bool quoted = false;
};

struct CCmd {
  std::string name;  // lower case
  std::vector<CArg> args;
  int line = 0;
};

// Turns the text into a flat list of commands; if, foreach and their closing commands are entries
// like the others, and CMakeReader pairs them up. Text that does not fit is stepped over without
// an error.
std::vector<CCmd> ParseCMake(const std::string& text) {
  std::vector<CCmd> cmds;
  size_t i = 0;
  int line = 1;
  // Reads as NUL past the end, so looking ahead needs no bounds check of its own.
  auto at = [&](size_t k) { return k < text.size() ? text[k] : '\0'; };
  // Moves one character on and counts lines; text that can hold a newline must be passed with
  // this, or later commands get wrong line numbers.
  auto advance = [&]() {
    if (text[i] == '\n') ++line;
    ++i;
  };
  // "[==[" at i: the closing "]==]", or npos.
  auto bracketEnd = [&](size_t k) -> std::pair<size_t, size_t> {
    // Returns where the closing bracket begins and where the body begins. For "[==[x]==]" at 0
    // that is 5 and 4. First value npos means there is no bracket here; an unclosed one runs to
    // the end of the text.
    if (at(k) != '[') return {std::string::npos, 0};
    size_t j = k + 1;
    while (at(j) == '=') ++j;
    if (at(j) != '[') return {std::string::npos, 0};
    // "]", the same number of "=", "]" (built in place: `"]" + std::string`
    // trips GCC 12's -Wrestrict at -O3).
    std::string closing(j - k + 1, '=');
    closing.front() = closing.back() = ']';
    size_t e = text.find(closing, j + 1);
    return {e == std::string::npos ? text.size() : e, j + 1};
  };
  auto skipComment = [&]() {
    auto [e, body] = bracketEnd(i + 1);
    if (e != std::string::npos) {
      // body - i - 1 is the length of the opening bracket, and the closing one is as long. For
      // "#[[x]]" at 0: body 3, closing bracket at 4, so stop is 4 + 2 = 6.
      size_t stop = std::min(text.size(), e + (body - i - 1));
      while (i < stop) advance();
    } else {
      while (i < text.size() && text[i] != '\n') ++i;
    }
  };
  while (i < text.size()) {
    char c = text[i];
    if (std::isspace(static_cast<unsigned char>(c))) {
      advance();
      continue;
    }
    if (c == '#') {
      skipComment();
      continue;
    }
    if (!(std::isalpha(static_cast<unsigned char>(c)) || c == '_')) {
      advance();
      continue;
    }
    CCmd cmd;
    cmd.line = line;
    while (i < text.size() && (std::isalnum(static_cast<unsigned char>(text[i])) || text[i] == '_'))
      cmd.name += text[i++];
    cmd.name = Lower(cmd.name);
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    // A word with no parenthesis after it is no command and is dropped; i has already moved past
    // it.
    if (at(i) != '(') continue;
    ++i;
    // Parentheses inside a condition are counted to find the real end but are not kept: if((A) AND
    // B) gives the arguments A, AND, B.
    int depth = 1;
    while (i < text.size() && depth > 0) {
      c = text[i];
      if (std::isspace(static_cast<unsigned char>(c))) {
        advance();
      } else if (c == '#') {
        skipComment();
      } else if (c == '(') {
        ++depth;
        ++i;
      } else if (c == ')') {
        --depth;
        ++i;
      } else if (c == '"') {
        CArg a;
        a.quoted = true;
        ++i;
        while (i < text.size() && text[i] != '"') {
          if (text[i] == '\\' && i + 1 < text.size()) {
            // The backslash stays in the text and the character after it is taken unseen, so \"
            // does not end the argument.
            a.text += text[i];
            advance();
          }
          a.text += text[i];
          advance();
        }
        ++i;
        cmd.args.push_back(a);
      } else if (auto [e, body] = bracketEnd(i); e != std::string::npos) {
        CArg a;
        a.quoted = true;
        a.text = text.substr(body, e - body);
        // Here the bracket opens at i itself, so body - i is its length, with no '#' to allow for.
        size_t stop = std::min(text.size(), e + (body - i));
        while (i < stop) advance();
        cmd.args.push_back(a);
      } else {
        CArg a;
        int nest = 0;  // ${...} and $<...> may hold anything
        while (i < text.size()) {
          c = text[i];
          if (c == '\\' && i + 1 < text.size()) {
            a.text += text[i++];
            a.text += text[i++];
            // An escaped character is copied with its backslash and cannot end the argument.
            continue;
          }
          if ((c == '$' && (at(i + 1) == '{' || at(i + 1) == '<'))) {
            a.text += c;
            a.text += text[i + 1];
            i += 2;
            // Each opening "${" or "$<" needs its own closing mark. In "$<$<CONFIG:Debug>:a b>"
            // the count goes 1, 2, 1, 0, so the space inside does not split the argument.
            ++nest;
            continue;
          }
          if (nest > 0 && (c == '}' || c == '>')) {
            --nest;
            a.text += text[i++];
            continue;
          }
          if (nest == 0 &&
              (std::isspace(static_cast<unsigned char>(c)) || c == '(' || c == ')' || c == '"' || c == '#'))
            break;
          a.text += c;
          advance();
        }
        cmd.args.push_back(a);
      }
    }
    cmds.push_back(std::move(cmd));
  }
  return cmds;
}

// Which build a piece of CMake code takes part in.
enum class Gate { kAny, kWin32, kNative };

// Gate a is the outer one and kAny adds nothing: kAny with kWin32 gives kWin32, in either order.
Gate Combine(Gate a, Gate b) {
  if (a == Gate::kAny) return b;
  if (b == Gate::kAny) return a;
  return a;  // both set: contradictory branches never run; keep the outer
}

Gate Opposite(Gate g) { return g == Gate::kWin32 ? Gate::kNative : g == Gate::kNative ? Gate::kWin32 : Gate::kAny; }

// Reads the condition as a list of words: WIN32 makes the branch Windows code, NOT right before it
// native code. With an OR the branch can run on both platforms, so no gate is claimed.
Gate ClassifyIf(const std::vector<CArg>& args) {
  Gate g = Gate::kAny;
  for (size_t i = 0; i < args.size(); ++i) {
    std::string t = Upper(args[i].text);
    if (t == "OR") return Gate::kAny;
    if (t == "WIN32" && g == Gate::kAny) {
      g = i > 0 && Upper(args[i - 1].text) == "NOT" ? Gate::kNative : Gate::kWin32;
    }
  }
  return g;
}

// One expanded word together with the build in which it counts; the gate travels with it through
// variables into a target's sources and links.
struct Item {
  std::string value;
  Gate gate = Gate::kAny;
};

struct Decl {
  std::string file;
  int line = 0;
  Gate gate = Gate::kAny;  // where the declaration runs, WIN32_ONLY and the helper's own limits included
};

// A target gathered from the CMake files. The same name declared in two places, for instance in
// both branches of an if, has one entry here with two decls.
struct Target {
  std::string name;
  bool library = false;
  std::vector<Decl> decls;
  std::vector<Item> sources;  // relative to the root; outside it left out
  std::vector<Item> libs;
};

// Filled by CMakeReader over all the CMake files, then judged by CheckTargets.
struct CMakeModel {
  std::map<std::string, Target> targets;
  std::vector<Violation> violations;
};

// Runs the commands of one file after another as far as targets are concerned: set, list, foreach,
// if and return are followed, the target commands recorded and the rest passed over. Conditions
// are not decided; both branches are read and what they add is marked with their gate.
class CMakeReader {
 public:
  CMakeReader(const fs::path& root, CMakeModel& model) : root_(root), model_(model) {}

  // Variables, conditions and gates start afresh for each file, while the model keeps what earlier
  // files declared. Values set in one CMake file are therefore not seen in another.
  void Read(const std::string& rel) {
    file_ = rel;
    dir_ = DirOf(rel);
    vars_.clear();
    const std::string absDir = (root_ / dir_).lexically_normal().generic_string();
    const std::string absRoot = root_.lexically_normal().generic_string();
    // A normalized path may end in a slash; with it "${PROJECT_SOURCE_DIR}/a" would hold two and
    // the prefix test in AddSource would fail.
    auto strip = [](std::string s) {
      while (s.size() > 1 && s.back() == '/') s.pop_back();
      return s;
    };
    vars_["CMAKE_CURRENT_SOURCE_DIR"] = {{strip(absDir), Gate::kAny}};
    vars_["CMAKE_CURRENT_LIST_DIR"] = {{strip(absDir), Gate::kAny}};
    vars_["PROJECT_SOURCE_DIR"] = {{strip(absRoot), Gate::kAny}};
    vars_["CMAKE_SOURCE_DIR"] = {{strip(absRoot), Gate::kAny}};
    // Kept for AddSource, which turns absolute source paths back into paths from the root.
    absRoot_ = strip(absRoot);
    conds_.clear();
    fileGate_ = Gate::kAny;
    std::vector<CCmd> cmds = ParseCMake(ReadFile(root_ / rel));
    stopped_ = false;
    Run(cmds, 0, cmds.size());
  }

 private:
  // One open if block: the gate of the branch being read, and the gates of the branches so far,
  // from which an else works out its own.
  struct CondFrame {
    Gate gate = Gate::kAny;
    std::vector<Gate> prior;
  };

  // The build in which the command being run takes part: the file's gate narrowed by the open if
  // blocks, from the outermost in.
  Gate Current() const {
    Gate g = fileGate_;
    for (const auto& c : conds_) g = Combine(g, c.gate);
    return g;
  }

  // The end of the block that starts at `begin` (the index of its closing command).
  static size_t BlockEnd(const std::vector<CCmd>& cmds, size_t begin, const std::string& open,
                         const std::string& close) {
    // begin must be the opening command itself, which brings the depth to 1; nested blocks of the
    // same kind then raise and lower it. Without a closing command the result is the end of the
    // list, and the rest counts as the block.
    int depth = 0;
    for (size_t i = begin; i < cmds.size(); ++i) {
      if (cmds[i].name == open) ++depth;
      if (cmds[i].name == close && --depth == 0) return i;
    }
    return cmds.size();
  }

  // Runs the commands from begin up to, not including, end. It calls itself for the body of a
  // foreach; a return at the top of the file sets stopped_, which ends the outer runs too.
  void Run(const std::vector<CCmd>& cmds, size_t begin, size_t end) {
    for (size_t i = begin; i < end && !stopped_; ++i) {
      const CCmd& c = cmds[i];
      if (c.name == "function" || c.name == "macro") {
        // The body is jumped over, not run: its arguments have no values at this point. The
        // project's own helpers are known by name further down.
        i = BlockEnd(cmds, i, c.name, "end" + c.name);
      } else if (c.name == "foreach") {
        size_t close = BlockEnd(cmds, i, "foreach", "endforeach");
        std::vector<Item> items = Expand(c.args);
        if (!items.empty()) {
          std::string var = items[0].value;
          std::vector<Item> values;
          bool lists = false;
          for (size_t k = 1; k < items.size(); ++k) {
            if (items[k].value == "IN" || items[k].value == "ITEMS") continue;
            if (items[k].value == "LISTS") {
              // Words after LISTS are names of variables, whose items are put in with the gates
              // they already carry.
              lists = true;
              continue;
            }
            if (lists) {
              auto it = vars_.find(items[k].value);
              if (it != vars_.end()) values.insert(values.end(), it->second.begin(), it->second.end());
            } else {
              values.push_back(items[k]);
            }
          }
          for (const auto& v : values) {
            // The loop variable holds one item with its gate, so a source added under if(WIN32)
            // stays marked inside the body.
            vars_[var] = {v};
            // The values were copied before, so a body that changes the list it loops over does
            // not disturb the loop.
            Run(cmds, i + 1, close);
          }
        }
        // Puts i on the endforeach, which the loop's step then passes; the body has been run above
        // and must not run once more.
        i = close;
      } else if (c.name == "if") {
        Gate g = ClassifyIf(c.args);
        // The gate is stored twice: as that of the current branch and as the first of the prior
        // ones.
        conds_.push_back({g, {g}});
      } else if (c.name == "elseif" || c.name == "else") {
        if (conds_.empty()) continue;
        auto& f = conds_.back();
        Gate g = c.name == "elseif" ? ClassifyIf(c.args) : Gate::kAny;
        if (g == Gate::kAny) {
          // What the earlier branches left over: after if(WIN32) an else() is native, after if(NOT
          // WIN32) it is Windows. With other or mixed conditions nothing follows and the branch
          // counts for both.
          bool allWin32 = std::all_of(f.prior.begin(), f.prior.end(), [](Gate p) { return p == Gate::kWin32; });
          bool allNative = std::all_of(f.prior.begin(), f.prior.end(), [](Gate p) { return p == Gate::kNative; });
          g = allWin32 ? Gate::kNative : allNative ? Gate::kWin32 : Gate::kAny;
        }
        f.gate = g;
        f.prior.push_back(g);
      } else if (c.name == "endif") {
        if (!conds_.empty()) conds_.pop_back();
      } else if (c.name == "return") {
        // Outside an if, return ends the file. In a single if with a platform condition the rest
        // of the file gets the opposite gate; with another condition the gate stays as it was,
        // since the rest may still run. A return nested deeper changes nothing.
        if (conds_.empty()) {
          stopped_ = true;
        } else if (conds_.size() == 1) {
          // `if(NOT WIN32) return() endif()`: the rest of the file is Windows only.
          fileGate_ = Combine(fileGate_, Opposite(conds_.back().gate));
        }
      } else if (c.name == "set") {
        std::vector<Item> items = Expand(c.args);
        if (items.empty()) continue;
        std::vector<Item> values;
        for (size_t k = 1; k < items.size(); ++k) {
          // What follows CACHE is the type and help text, not part of the value.
          if (items[k].value == "CACHE") break;
          if (items[k].value == "PARENT_SCOPE") continue;
          values.push_back(items[k]);
        }
        vars_[items[0].value] = values;
      } else if (c.name == "list") {
        std::vector<Item> items = Expand(c.args);
        if (items.size() >= 2 && items[0].value == "APPEND") {
          // Expand has put the current gate on the items, so list(APPEND SRC w.cpp) inside
          // if(WIN32) adds a source for Windows alone to a list that may hold items for both.
          auto& v = vars_[items[1].value];
          v.insert(v.end(), items.begin() + 2, items.end());
        }
      } else if (c.name == "include") {
        for (const auto& a : c.args) {
          // Matches the bare keyword; a quoted "OPTIONAL" is taken as text.
          if (!a.quoted && a.text == "OPTIONAL") {
            std::string what = c.args.empty() ? std::string() : c.args[0].text;
            model_.violations.push_back(
                {kRuleOptional, file_, c.line, what,
                 "include(" + what + " OPTIONAL) drops its targets silently when the file is missing"});
          }
        }
      } else if (c.name == "tw_library" || c.name == "tw_test" || c.name == "tw_driver" || c.name == "tw_program" ||
                 c.name == "tw_fuzz" || c.name == "tw_bench") {
        Helper(c);
      } else if (c.name == "add_library" || c.name == "add_executable") {
        Raw(c);
      } else if (c.name == "target_link_libraries" || c.name == "target_sources") {
        std::vector<Item> items = Expand(c.args);
        if (items.empty()) continue;
        auto it = model_.targets.find(items[0].value);
        // Names not declared so far are passed over, since there is no target to add the item to.
        if (it == model_.targets.end()) continue;
        for (size_t k = 1; k < items.size(); ++k) {
          const std::string& v = items[k].value;
          // Besides the scope words this drops the old LINK_PRIVATE and LINK_PUBLIC forms, which
          // would otherwise count as libraries.
          if (v == "PRIVATE" || v == "PUBLIC" || v == "INTERFACE" || StartsWith(v, "LINK_")) continue;
          if (c.name == "target_sources") {
            AddSource(it->second, items[k]);
          } else {
            it->second.libs.push_back(items[k]);
          }
        }
      }
    }
  }

  // Arguments with ${VAR} replaced; a variable's items keep the gate under
  // which they were added.
  std::vector<Item> Expand(const std::vector<CArg>& args) const {
    std::vector<Item> out;
    const Gate here = Current();
    for (const auto& a : args) {
      const std::string& t = a.text;
      // An argument that is exactly one variable passes its items on one by one. An item set under
      // if(WIN32) and used outside is still kWin32; rebuilding it from text would lose that.
      if (t.size() > 3 && StartsWith(t, "${") && t.back() == '}' && t.find("${", 2) == std::string::npos) {
        auto it = vars_.find(t.substr(2, t.size() - 3));
        if (it != vars_.end()) {
          for (const auto& v : it->second) out.push_back({v.value, Combine(here, v.gate)});
          continue;
        }
      }
      // Mixed text such as "${DIR}/a.cpp" is put together as a string, a list joined with
      // semicolons, and carries the gate of the place where it is used.
      std::string s;
      for (size_t i = 0; i < t.size();) {
        if (t.compare(i, 2, "${") == 0) {
          size_t close = t.find('}', i);
          if (close == std::string::npos) {
            s += t.substr(i);
            break;
          }
          auto it = vars_.find(t.substr(i + 2, close - i - 2));
          if (it != vars_.end()) {
            for (size_t k = 0; k < it->second.size(); ++k) s += (k ? ";" : "") + it->second[k].value;
          } else {
            // An unknown variable stays as written, which is the sign by which AddSource leaves
            // the item out.
            s += t.substr(i, close - i + 1);
          }
          i = close + 1;
        } else {
          s += t[i++];
        }
      }
      if (a.quoted) {
        out.push_back({s, here});
        continue;
      }
      // Unquoted text is split at semicolons as CMake does it, and empty pieces are dropped:
      // "a;;b" gives a and b.
      size_t start = 0;
      while (start <= s.size()) {
        size_t semi = s.find(';', start);
        std::string part = s.substr(start, semi == std::string::npos ? std::string::npos : semi - start);
        if (!part.empty()) out.push_back({part, here});
        if (semi == std::string::npos) break;
        start = semi + 1;
      }
    }
    return out;
  }

  // Adds a declaration to the target and creates the target on first sight. The reference stays
  // valid while others are added, because map elements do not move.
  Target& Declare(const std::string& name, bool library, Gate gate, int line) {
    Target& t = model_.targets[name];
    t.name = name;
    t.library = library;
    t.decls.push_back({file_, line, gate});
    return t;
  }

  // Records a source as a path from the root, so that Place can look it up. Relative names are
  // taken from the folder of the CMake file being read.
  void AddSource(Target& t, const Item& item) {
    const std::string& v = item.value;
    // An unresolved variable or a generator expression names no definite file.
    if (v.find("${") != std::string::npos || v.find("$<") != std::string::npos) return;
    std::optional<std::string> rel;
    if (!v.empty() && v[0] == '/') {
      // An absolute path outside the tree has no row to be judged by.
      if (!StartsWith(v, absRoot_ + "/")) return;
      rel = NormalizeRelative(v.substr(absRoot_.size() + 1));
    } else {
      rel = NormalizeRelative(Join(dir_, v));
    }
    if (rel) t.sources.push_back({*rel, item.gate});
  }

  // Reads the project's own tw_ commands, whose arguments are a name followed by keyword sections.
  // The gate is settled before the target is declared, so the declaration and its sources and
  // links carry the same limits.
  void Helper(const CCmd& c) {
    std::vector<Item> items = Expand(c.args);
    if (items.empty()) return;
    static const std::set<std::string> kKeywords = {"WIN32_ONLY", "HEADER_ONLY", "SOURCES", "LIBS",
                                                    "LABELS",     "TIMEOUT",     "CORPUS"};
    Gate gate = Current();
    // tw_program is for Windows without saying so; the others need the WIN32_ONLY word.
    bool win32Only = c.name == "tw_program" ||
                     std::any_of(items.begin() + 1, items.end(), [](const Item& i) { return i.value == "WIN32_ONLY"; });
    if (win32Only) gate = Combine(gate, Gate::kWin32);
    // These two take part in the native build alone.
    if (c.name == "tw_fuzz" || c.name == "tw_bench") gate = Combine(gate, Gate::kNative);
    Target& t = Declare(items[0].value, c.name == "tw_library", gate, c.line);
    std::string section;
    for (size_t k = 1; k < items.size(); ++k) {
      const std::string& v = items[k].value;
      // A keyword opens a section that lasts until the next one. Items outside SOURCES and LIBS,
      // such as a timeout's number, are dropped.
      if (kKeywords.count(v)) {
        section = v;
        continue;
      }
      Item it{v, Combine(gate, items[k].gate)};
      if (section == "SOURCES") AddSource(t, it);
      if (section == "LIBS") t.libs.push_back(it);
    }
  }

  // Records the plain CMake commands. Flags among the arguments are skipped and the rest are
  // sources.
  void Raw(const CCmd& c) {
    std::vector<Item> items = Expand(c.args);
    if (items.size() < 2) return;
    static const std::set<std::string> kFlags = {"STATIC", "SHARED",        "MODULE",          "OBJECT",
                                                 "WIN32",  "MACOSX_BUNDLE", "EXCLUDE_FROM_ALL"};
    for (const auto& i : items) {
      // Such targets compile no files of their own, so they are not recorded, and a link to one is
      // treated like a link to an outside library.
      if (i.value == "IMPORTED" || i.value == "ALIAS" || i.value == "INTERFACE") return;
    }
    Gate gate = Current();
    Target& t = Declare(items[0].value, c.name == "add_library", gate, c.line);
    for (size_t k = 1; k < items.size(); ++k) {
      if (!kFlags.count(items[k].value)) AddSource(t, {items[k].value, Combine(gate, items[k].gate)});
    }
  }

  // References to the caller's objects, which must live as long as the reader; the members below
  // them belong to the file being read and are reset by Read.
  const fs::path& root_;
  CMakeModel& model_;
  std::string file_;
  std::string dir_;
  std::string absRoot_;
  std::map<std::string, std::vector<Item>> vars_;
  std::vector<CondFrame> conds_;
  // The gate of everything from here to the end of the file, narrowed by a return inside a
  // platform if.
  Gate fileGate_ = Gate::kAny;
  bool stopped_ = false;
};

// Works in two rounds: first the facts of every target, then the rules, because a link is judged
// by the facts of the target at its other end.
void CheckTargets(const Rules& rules, CMakeModel& model, std::vector<Violation>& out) {
  // What the declarations and placed sources say about one target. A target without placed sources
  // keeps layer -1 and is left out of the layer rule.
  struct Facts {
    bool buildsWin32 = false;
    bool buildsNative = false;
    bool portableSources = false;
    bool win32Sources = false;
    int layer = -1;
    // The one area its sources lie in; empty when none, or more than one.
    std::string area;
  };
  std::map<std::string, Facts> facts;
  for (const auto& [name, t] : model.targets) {
    Facts f;
    bool mixedAreas = false;
    for (const auto& d : t.decls) {
      // A declaration without a gate sets both flags, and so do two declarations with opposite
      // gates.
      if (d.gate != Gate::kNative) f.buildsWin32 = true;
      if (d.gate != Gate::kWin32) f.buildsNative = true;
    }
    for (const auto& s : t.sources) {
      Placement p = Place(rules, s.value);
      if (!p.row) continue;
      (p.win32 ? f.win32Sources : f.portableSources) = true;
      // A target that spans layers answers for its lowest one.
      f.layer = f.layer < 0 ? p.layer : std::min(f.layer, p.layer);
      const std::string area = AreaOf(s.value);
      if (f.area.empty() && !mixedAreas) {
        f.area = area;
      } else if (area != f.area) {
        // Once two areas are met the target belongs to none, and the flag keeps a later source
        // from filling the empty name again: sources in a, b, a end with no area.
        mixedAreas = true;
        f.area.clear();
      }
    }
    facts[name] = f;
  }
  // A target is Windows code when it is not built natively, or when its placed sources are all in
  // Win32 folders. Names that are no target of the tree give false.
  auto isWin32Target = [&](const std::string& name) {
    auto it = facts.find(name);
    if (it == facts.end()) return false;
    const Facts& f = it->second;
    return !f.buildsNative || (f.win32Sources && !f.portableSources);
  };

  for (const auto& [name, t] : model.targets) {
    const Facts& f = facts[name];
    // front is there for each target: entries of the model are made by Declare, which adds a
    // declaration at once. Reports about a target name this first place.
    const Decl& at = t.decls.front();
    auto report = [&](const char* rule, const std::string& subject, const std::string& message) {
      out.push_back({rule, at.file, at.line, subject, message});
    };
    const bool both = f.buildsWin32 && f.buildsNative;
    if (f.win32Sources && !f.portableSources && f.buildsNative && f.buildsWin32) {
      report(kRuleWin32Only, name, "target '" + name + "' is built from Win32 folders but is not WIN32_ONLY");
    }
    if (t.library && f.win32Sources && f.portableSources) {
      report(kRuleMixed, name, "library '" + name + "' takes sources from portable and Win32 folders");
    }
    if (t.library && both) {
      // An ungated source goes into both sets. With a.cpp for both builds and w.cpp under
      // if(WIN32) the sets are {a.cpp, w.cpp} and {a.cpp}, and the difference is the fault.
      std::set<std::string> onWin32, onNative;
      for (const auto& s : t.sources) {
        if (s.gate != Gate::kNative) onWin32.insert(s.value);
        if (s.gate != Gate::kWin32) onNative.insert(s.value);
      }
      if (onWin32 != onNative) {
        report(kRulePlatformSources, name,
               "library '" + name + "' picks its sources by platform; Win32 sources belong in a WIN32_ONLY library");
      }
    }
    for (const auto& lib : t.libs) {
      auto lf = facts.find(lib.value);
      if (lf == facts.end()) continue;  // a system or third-party library
      // For a library the link itself is the fault, even inside if(WIN32); for a program or test,
      // below, that gate makes it acceptable.
      if (t.library && f.buildsNative && f.portableSources && isWin32Target(lib.value)) {
        report(kRuleLinksWin32, name + "->" + lib.value,
               "portable library '" + name + "' links Win32 target '" + lib.value + "'");
      } else if (!t.library && both && isWin32Target(lib.value) && lib.gate != Gate::kWin32) {
        report(kRuleUngated, name + "->" + lib.value,
               "'" + name + "' builds natively too but links Win32 target '" + lib.value + "' outside if(WIN32)");
      }
      // A link is a way in as much as an include: an area kept apart from
      // another links none of its libraries either.
      if (!f.area.empty() && !lf->second.area.empty() && f.area != lf->second.area) {
        auto apart = rules.apart.find(f.area);
        if (apart != rules.apart.end() && apart->second.count(lf->second.area)) {
          report(kRuleAreaApart, name + "->" + lib.value,
                 "'" + name + "' of area '" + f.area + "' links '" + lib.value + "' of area '" + lf->second.area +
                     "': what both need lives in a folder below both");
        }
      }
      // Both sides count with the lowest layer among their sources, and a link within one layer
      // passes.
      if (f.layer >= 0 && lf->second.layer > f.layer) {
        report(kRuleLinksUp, name + "->" + lib.value,
               "'" + name + "' of layer '" + rules.layers[f.layer] + "' links '" + lib.value + "' of layer '" +
                   rules.layers[lf->second.layer] + "'");
      }
    }
    // A program built for both platforms may compile Win32 sources, provided each stands under a
    // Windows gate.
    if (!t.library && both && f.portableSources) {
      for (const auto& s : t.sources) {
        Placement p = Place(rules, s.value);
        if (p.row && p.win32 && s.gate != Gate::kWin32) {
          report(kRuleUngated, name + ":" + s.value,
                 "'" + name + "' builds natively too but compiles " + s.value + " of a Win32 folder outside if(WIN32)");
        }
      }
    }
  }
}

// No two areas include each other, directly or round a longer circle: an
// area that needs what another one holds and is needed by it shares that
// with it in a folder below both. A pair is named with both includes; a
// longer circle once, from its first area in name order.
void CheckAreaCycles(const AreaEdges& edges, std::vector<Violation>& out) {
  // Turned into a map from an area to the areas it includes, which the search needs; the edges
  // keep the file and line for the message.
  std::map<std::string, std::set<std::string>> next;
  for (const auto& [key, edge] : edges) next[key.first].insert(key.second);
  auto at = [](const AreaEdge& e) { return e.file + ":" + std::to_string(e.line) + " " + e.written; };

  std::set<std::pair<std::string, std::string>> paired;
  for (const auto& [key, edge] : edges) {
    const auto& [a, b] = key;
    // A pair shows up once from either side; keeping the one in name order gives a single report.
    // a and b differ, since edges are recorded between different areas only.
    if (a > b) continue;
    auto back = edges.find({b, a});
    if (back == edges.end()) continue;
    paired.insert({a, b});
    out.push_back({kRuleAreaCycle, edge.file, edge.line, a + "<->" + b,
                   "areas '" + a + "' and '" + b + "' include each other: " + at(edge) + " and " + at(back->second)});
  }

  // Strongly connected areas (Tarjan); each group of two or more holds a circle.
  std::map<std::string, int> index, low;
  // Holds the same names as stack, for a quick test of whether an area is still in an unfinished
  // group.
  std::set<std::string> onStack;
  std::vector<std::string> stack;
  std::vector<std::vector<std::string>> groups;
  int counter = 0;
  // A std::function because the lambda calls itself. next[v] may add an empty entry for an area
  // that includes nothing; references into a map survive that.
  std::function<void(const std::string&)> visit = [&](const std::string& v) {
    index[v] = low[v] = counter++;
    stack.push_back(v);
    onStack.insert(v);
    for (const auto& w : next[v]) {
      if (!index.count(w)) {
        visit(w);
        low[v] = std::min(low[v], low[w]);
      } else if (onStack.count(w)) {
        // An area still on the stack was reached again, so v can get back to it. Areas off the
        // stack belong to a finished group and must not lower the value.
        low[v] = std::min(low[v], index[w]);
      }
    }
    // Nothing below v reaches further back than v, so v and what lies above it on the stack form
    // one group.
    if (low[v] == index[v]) {
      std::vector<std::string> group;
      std::string w;
      do {
        w = stack.back();
        stack.pop_back();
        onStack.erase(w);
        group.push_back(w);
      } while (w != v);
      if (group.size() > 1) groups.push_back(group);
    }
  };
  // The names are copied first because visit can add entries to next; the loop then runs over a
  // fixed list.
  std::vector<std::string> areas;
  for (const auto& [a, targets] : next) areas.push_back(a);
  for (const auto& a : areas) {
    if (!index.count(a)) visit(a);
  }

  for (auto& group : groups) {
    std::sort(group.begin(), group.end());
    bool hasPair = false;
    for (const auto& [a, b] : paired) {
      if (std::binary_search(group.begin(), group.end(), a) && std::binary_search(group.begin(), group.end(), b))
        hasPair = true;
    }
    // The pair found above already names the trouble in this group, so no longer circle is
    // reported beside it.
    if (hasPair) continue;
    // The shortest circle through the group's first area, inside the group.
    const std::string& start = group.front();
    // For each area reached, the one it was reached from. The search goes breadth first, so the
    // first include that leads back to the start closes a shortest circle.
    std::map<std::string, std::string> from;
    std::vector<std::string> queue = {start};
    std::string last;
    for (size_t i = 0; i < queue.size() && last.empty(); ++i) {
      for (const auto& w : next[queue[i]]) {
        // Leaving the group cannot lead back to the start, so such areas are not followed.
        if (!std::binary_search(group.begin(), group.end(), w)) continue;
        if (w == start) {
          last = queue[i];
          break;
        }
        if (!from.count(w)) {
          from[w] = queue[i];
          queue.push_back(w);
        }
      }
    }
    // Rebuilt from the end: for a->b->c->a last is c, and each step inserts behind the start,
    // giving a, then a c, then a b c.
    std::vector<std::string> path = {start};
    for (std::string v = last; v != start; v = from[v]) path.insert(path.begin() + 1, v);
    std::string subject, where;
    for (size_t i = 0; i < path.size(); ++i) {
      const std::string& a = path[i];
      // The remainder takes the last area back to the first, so the closing include is listed too.
      const std::string& b = path[(i + 1) % path.size()];
      subject += a + "->";
      where += (i ? ", " : "") + at(edges.at({a, b}));
    }
    subject += start;
    const AreaEdge& first = edges.at({path[0], path[path.size() > 1 ? 1 : 0]});
    out.push_back({kRuleAreaCycle, first.file, first.line, subject,
                   "areas include each other round a circle " + subject + ": " + where});
  }
}

}  // namespace

// The acts that end a process, close a handle inside another process, or
// stop or delete a service belong to the guard's door
// (guard/win32/process_door_win32): the shell, the areas, the main window
// and the programs never make them themselves. Lower layers keep theirs
// (the crash guard ends its own process), and so do tests.
void CheckProcessDoor(const fs::path& root, const Rules& rules, const std::vector<std::string>& sources,
                      std::vector<Violation>& out) {
  static const char* const kCalls[] = {"TerminateProcess", "DeleteService", "DUPLICATE_CLOSE_SOURCE",
                                       "SERVICE_CONTROL_STOP"};
  // Compared with the layer names of the document, so renaming a layer there without changing this
  // list would switch the check off for it. CheckDenyRecipe keeps a list of its own.
  static const std::set<std::string> kLayers = {"shell", "subsystem", "mainwnd", "app"};
  auto identChar = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; };
  for (const std::string& rel : sources) {
    const Placement at = Place(rules, rel);
    if (!at.row || at.layer < 0 || !kLayers.count(rules.layers[static_cast<size_t>(at.layer)])) continue;
    const std::string text = StripComments(ReadFile(root / rel));
    // "DeleteService" also names callers' own hooks (a removal's service
    // seam): the system's call needs a service opened in the same file.
    const bool opensServices = text.find("OpenService") != std::string::npos;
    const std::vector<std::string> lines = SplitLines(text);
    for (size_t i = 0; i < lines.size(); ++i)
      for (const char* call : kCalls) {
        const std::string& line = lines[i];
        const std::string name = call;
        if (name == "DeleteService" && !opensServices) continue;
        for (size_t at = line.find(name); at != std::string::npos; at = line.find(name, at + 1)) {
          // Both ends are tested so that a longer name holding this one is not reported. No
          // parenthesis is asked for, since two of the names are constants rather than calls.
          const bool whole = (at == 0 || !identChar(line[at - 1])) &&
                             (at + name.size() == line.size() || !identChar(line[at + name.size()]));
          if (!whole) continue;
          out.push_back({kRuleProcessDoor, rel, static_cast<int>(i + 1), name,
                         name + " outside the guard's door: end processes, close their handles and stop or "
                                "delete services through guard/win32/process_door_win32.h"});
          // One report per name and line is enough; the other names are still looked for.
          break;
        }
      }
  }
}

// The deny list has one recipe, in the guard (MakeDenyList, and
// SystemDenyList with its named variants on the real system): a file above
// the guard that makes one of its own (a TProtectedTargets of folders it
// listed, or the tiers gathered by hand) is a fault. Tests build tables of
// their own.
void CheckDenyRecipe(const fs::path& root, const Rules& rules, const std::vector<std::string>& sources,
                     std::vector<Violation>& out) {
  static const std::set<std::string> kLayers = {"shell", "subsystem", "mainwnd", "app"};
  // Finds a TProtectedTargets being built, with or without a variable name: "TProtectedTargets
  // deny(" and "TProtectedTargets{" match. A parameter "const TProtectedTargets& deny" does not,
  // because the '&' stands in the way.
  static const std::regex kMade(R"(\bTProtectedTargets\s*(\w+\s*)?[({])");
  static const std::regex kGathered(R"(\b(CollectDenyTiers|FromTiers)\s*\()");
  for (const std::string& rel : sources) {
    const Placement at = Place(rules, rel);
    if (!at.row || at.layer < 0 || !kLayers.count(rules.layers[static_cast<size_t>(at.layer)])) continue;
    const std::vector<std::string> lines = SplitLines(StripComments(ReadFile(root / rel)));
    for (size_t i = 0; i < lines.size(); ++i) {
      std::smatch m;
      // The second search runs only when the first found nothing, so m holds the one that matched,
      // and its text becomes the subject of the report.
      if (!std::regex_search(lines[i], m, kMade) && !std::regex_search(lines[i], m, kGathered)) continue;
      out.push_back({kRuleDenyRecipe, rel, static_cast<int>(i + 1), m.str(0),
                     "a deny list made here: take the guard's one recipe (guard::MakeDenyList, or "
                     "SystemDenyList and its named variants in guard/win32/door_win32.h)"});
    }
  }
}

// Path text split or trimmed by hand outside the files that own it
// (Options::pathTextOwn): a call of rfind or find_last_of whose only
// argument is a wide literal holding a backslash, and a while loop whose
// condition looks at a backslash or slash at the end and whose statement
// takes it off.
void CheckPathText(const fs::path& root, const std::vector<std::string>& sources, const Options& options,
                   std::vector<Violation>& out) {
  auto identChar = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; };
  auto skipBlanks = [](const std::string& line, size_t at) {
    while (at < line.size() && line[at] == ' ') ++at;
    return at;
  };
  // The split: "rfind(L'\\')" and its kin; the literal as written.
  auto splitAt = [&](const std::string& line, size_t from, std::string& call) -> size_t {
    // Finds the call, then checks by hand that its argument is one wide literal with a backslash
    // in it, and writes the call into call for the report.
    for (const char* name : {"rfind", "find_last_of"}) {
      for (size_t at = line.find(name, from); at != std::string::npos; at = line.find(name, at + 1)) {
        const size_t nameEnd = at + std::strlen(name);
        if ((at > 0 && identChar(line[at - 1])) || nameEnd >= line.size() || line[nameEnd] != '(') continue;
        size_t k = skipBlanks(line, nameEnd + 1);
        if (k + 1 >= line.size() || line[k] != 'L' || (line[k + 1] != '\'' && line[k + 1] != '"')) continue;
        const char quote = line[k + 1];
        size_t end = k + 2;
        bool backslash = false;
        // Runs to the closing quote and takes each escape as a pair, so the escaped quote in L'\''
        // does not end the literal; two backslashes in the source are the one character looked
        // for.
        for (; end < line.size() && line[end] != quote; ++end)
          if (line[end] == '\\') backslash = line[++end] == '\\' || backslash;
        if (end >= line.size() || !backslash) continue;
        const size_t close = skipBlanks(line, end + 1);
        // A second argument, such as a start position, makes this fail: the call is then not the
        // plain split this rule is about.
        if (close >= line.size() || line[close] != ')') continue;
        call = std::string(name) + "(" + line.substr(k, end + 1 - k) + ")";
        return at;
      }
    }
    return std::string::npos;
  };
  // The trim: "while (... x.back() == L'\\') x.pop_back();" and its kin.
  auto trimsEnd = [&](const std::string& line, const std::string& next) {
    // Wants the word while, then a test of back() against a separator, then something that takes
    // the end off. The loop's statement may stand on the following line, which is why next is
    // passed in.
    const size_t loop = line.find("while");
    if (loop == std::string::npos || (loop > 0 && identChar(line[loop - 1]))) return false;
    bool tests = false;
    for (size_t at = line.find("back()", loop); at != std::string::npos && !tests; at = line.find("back()", at + 1)) {
      // Six is the length of "back()".
      size_t k = skipBlanks(line, at + 6);
      if (line.compare(k, 2, "==") == 0) {
        k = skipBlanks(line, k + 2);
        if (k < line.size() && line[k] == 'L') ++k;
        // The first literal is four characters long: a quote, two backslashes and a quote, as the
        // test is written in source code.
        tests = line.compare(k, 4, "'\\\\'") == 0 || line.compare(k, 3, "'/'") == 0;
      } else if (k < line.size() && line[k] == ')') {
        // The other form hands back() to a function, as in IsSep(s.back()). The name is read
        // backwards from the parenthesis before it: the last character that is no letter or
        // underscore marks where it begins.
        const size_t open = line.rfind('(', at);
        const size_t word = line.find_last_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ_", open - 1);
        const std::string callee = line.substr(word + 1, open - word - 1);
        tests = callee == "IsPathDelimiter" || callee == "IsSep" || callee == "IsSeparator";
      }
    }
    if (!tests) return false;
    // Starts at the while, so a pop_back earlier on the line does not count.
    const std::string rest = line.substr(loop) + "\n" + next;
    return rest.find("pop_back()") != std::string::npos || rest.find("remove_suffix(") != std::string::npos;
  };
  for (const std::string& rel : sources) {
    if (!IsCompiledSource(rel) && Lower(fs::path(rel).extension().string()) != ".h") continue;
    // An entry ending in '/' is a folder and covers what lies below it, another entry is exactly
    // one file. Entries must not be empty, because back() is read.
    const bool home = std::any_of(options.pathTextOwn.begin(), options.pathTextOwn.end(), [&](const std::string& h) {
      return h.back() == '/' ? StartsWith(rel, h) : rel == h;
    });
    if (home) continue;
    const std::vector<std::string> lines = SplitLines(StripComments(ReadFile(root / rel)));
    for (size_t i = 0; i < lines.size(); ++i) {
      const std::string& line = lines[i];
      std::string call;
      for (size_t at = splitAt(line, 0, call); at != std::string::npos; at = splitAt(line, at + 1, call))
        out.push_back({kRulePathText, rel, static_cast<int>(i + 1), call,
                       "`" + call +
                           "` splits a path by hand: ask base/path_text.h (file paths) or "
                           "base/reg_vocabulary.h (registry keys)"});
      if (trimsEnd(line, i + 1 < lines.size() ? lines[i + 1] : std::string()))
        out.push_back({kRulePathText, rel, static_cast<int>(i + 1), "trailing-separator loop",
                       "a loop trims trailing separators by hand: ask base/path_text.h (StripTrailingBackslashes, "
                       "JoinPath) or base/reg_vocabulary.h"});
    }
  }
}

// Runs the checks in the order their data needs: tables, file list, includes, then the cycles,
// which need the edges of all files. The CMake files are likewise all read before targets are
// judged, since links cross files.
std::vector<Violation> CheckTree(const fs::path& root, const Options& options) {
  std::vector<Violation> out;
  Rules rules = ReadRules(root / options.doc, options.doc, out);
  // Without layers or rows every file would be reported as unplaced; the faults of the document
  // found so far say what is wrong.
  if (rules.layers.empty() || rules.rows.empty()) return out;

  TreeFiles files = ListTree(root, options);
  AreaEdges areaEdges;
  // The members are references, set in the order in which the struct declares them; several have
  // the same type, so swapping two would still compile.
  IncludeChecker includes{root, rules, out, areaEdges, options.doorFolders, options.doorExempt, options.regDoorFolders};
  for (const auto& f : files.sources) includes.CheckFile(f);
  CheckAreaCycles(areaEdges, out);
  CheckProcessDoor(root, rules, files.sources, out);
  CheckDenyRecipe(root, rules, files.sources, out);
  CheckPathText(root, files.sources, options, out);

  CMakeModel model;
  CMakeReader reader(root, model);
  for (const auto& f : files.cmake) reader.Read(f);
  // The reader's own findings lie in the model and have to be brought over before the sort.
  out.insert(out.end(), model.violations.begin(), model.violations.end());
  CheckTargets(rules, model, out);

  // Sorted by file and line for reading; rule and subject settle the order on one line, and
  // entries equal in all four keep the order in which they were found.
  std::stable_sort(out.begin(), out.end(), [](const Violation& a, const Violation& b) {
    return std::tie(a.file, a.line, a.rule, a.subject) < std::tie(b.file, b.line, b.rule, b.subject);
  });
  return out;
}

// One entry per line, "rule file subject", with '#' comments. The line number is kept so that an
// entry out of date can be reported at its place; a missing file reads as an empty list.
std::vector<KnownViolation> ReadKnownViolations(const fs::path& file) {
  std::vector<KnownViolation> known;
  std::vector<std::string> lines = SplitLines(ReadFile(file));
  for (size_t i = 0; i < lines.size(); ++i) {
    std::string line = lines[i];
    for (size_t k = 0; k < line.size(); ++k) {
      // A '#' begins a comment at the start of a line or after a blank; inside a word it belongs
      // to the entry.
      if (line[k] == '#' && (k == 0 || std::isspace(static_cast<unsigned char>(line[k - 1])))) {
        line.erase(k);
        break;
      }
    }
    // One space between the fields, whatever the list used.
    std::istringstream words(line);
    std::string rule, path, subject, w;
    // The first two words are rule and file, and what remains is the subject, which may itself
    // hold spaces, as `"a b.h"` does.
    words >> rule >> path;
    while (words >> w) subject += (subject.empty() ? "" : " ") + w;
    // Lines that are blank or hold just a comment give no entry, but still count for the line
    // numbers.
    if (rule.empty()) continue;
    known.push_back({rule + " " + path + " " + subject, static_cast<int>(i + 1)});
  }
  return known;
}

// Subtracts the list from the findings and turns the rest around: an entry that matched nothing
// becomes a violation itself, so the list can only shrink along with the faults.
std::vector<Violation> WithoutKnown(const std::vector<Violation>& found, const std::vector<KnownViolation>& known,
                                    const std::string& listName) {
  std::set<std::string> knownKeys;
  for (const auto& k : known) knownKeys.insert(k.key);
  std::set<std::string> seen;
  std::vector<Violation> out;
  for (const auto& v : found) {
    // One entry covers all findings with its key, whatever their lines; two includes of the same
    // header in one file need one entry.
    if (knownKeys.count(v.Key())) {
      seen.insert(v.Key());
    } else {
      out.push_back(v);
    }
  }
  for (const auto& k : known) {
    if (!seen.count(k.key)) {
      // Reported against the list's own file and line, because that is where the change has to be
      // made.
      out.push_back({"stale", listName, k.line, k.key, "'" + k.key + "' no longer occurs: take it off the list"});
    }
  }
  return out;
}

}  // namespace layers
