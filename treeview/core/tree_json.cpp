/*
 * Reads a JSON text into a tree description, fills a tree from it and answers an exporter's
 * questions about its nodes. Reading takes two passes: Parser turns the text into generic Values,
 * then ParseTreeJson and ReadNode check their shapes and copy them into a TTreeJson.
 * FillTreeFromJson adds one tree node per description and stores a pointer to it as the node's
 * data, which TreeJsonNodeOf reads back for the cell texts and the bold flag. Once a tree is
 * filled, the description's node vectors must not grow or move, or those pointers dangle.
 */
#include "treeview/core/tree_json.h"

#include <cstring>
#include <utility>

#include "base/text.h"
#include "treeview/core/base_tree_list.h"
using namespace base;

namespace treeview {

namespace {

// Value and NamedValue contain each other; that works because a std::vector member may be declared
// while its element type is still incomplete.
struct NamedValue;
// A pair cannot hold the type being defined: members name their values.
struct Value {
  enum Kind { Null, Bool, Number, String, Array, Object } kind = Null;
  bool flag = false;
  double number = 0;
  std::string text;  // UTF-8
  std::vector<Value> items;
  std::vector<NamedValue> members;
};
struct NamedValue {
  std::string first;
  Value second;
};

// Recursive descent over a view of the text, which must outlive the parser. pos_ is the next
// unread byte, and a false from any parse method is passed straight up to Document.
class Parser {
 public:
  explicit Parser(std::string_view s) : s_(s) {}

  bool Document(Value& v) {
    if (!ParseValue(v, 0)) return false;
    Skip();
    if (pos_ != s_.size()) return Fail("text after the document");
    return true;
  }
  std::string error;

 private:
  // Only the first failure is kept. The position is where reading stopped, which may be just past
  // the culprit: the text "\x" with its quotes reports byte 3, although the x is byte 2.
  bool Fail(const char* what) {
    if (error.empty()) error = std::string(what) + " at byte " + std::to_string(pos_);
    return false;
  }
  void Skip() {
    while (pos_ < s_.size() && (s_[pos_] == ' ' || s_[pos_] == '\t' || s_[pos_] == '\r' || s_[pos_] == '\n')) ++pos_;
  }
  // substr stops at the end of the text, so a cut-off "tru" compares unequal instead of reading
  // too far. Letters after a full word are left for the caller to reject.
  bool Literal(std::string_view word) {
    if (s_.substr(pos_, word.size()) != word) return Fail("unknown word");
    pos_ += word.size();
    return true;
  }
  bool ParseValue(Value& v, int depth) {
    // Bounds the recursion and so the stack. One level of nodes costs two levels here, its object
    // and its "children" array: a node at level 200 sits at depth 400 and its cell strings at 402,
    // within the limit of 408. Slightly deeper nodes still parse and get ReadNode's clearer
    // message.
    if (depth > 2 * kTreeJsonMaxDepth + 8) return Fail("nesting too deep");
    Skip();
    if (pos_ >= s_.size()) return Fail("unexpected end");
    const char c = s_[pos_];
    if (c == '{') return ParseObject(v, depth);
    if (c == '[') return ParseArray(v, depth);
    if (c == '"') {
      v.kind = Value::String;
      return ParseString(v.text);
    }
    if (c == 't') return v.kind = Value::Bool, v.flag = true, Literal("true");
    if (c == 'f') return v.kind = Value::Bool, v.flag = false, Literal("false");
    if (c == 'n') return v.kind = Value::Null, Literal("null");
    if (c == '-' || (c >= '0' && c <= '9')) return ParseNumber(v);
    return Fail("unexpected character");
  }
  // The characters are checked by hand because strtod alone would also take forms such as "inf" or
  // hexadecimal. "-1.5e2" passes each part in turn and gives -150.
  bool ParseNumber(Value& v) {
    const size_t start = pos_;
    if (s_[pos_] == '-') ++pos_;
    auto digits = [&] {
      const size_t from = pos_;
      while (pos_ < s_.size() && s_[pos_] >= '0' && s_[pos_] <= '9') ++pos_;
      return pos_ > from;
    };
    if (!digits()) return Fail("bad number");
    if (pos_ < s_.size() && s_[pos_] == '.') {
      ++pos_;
      if (!digits()) return Fail("bad number");
    }
    if (pos_ < s_.size() && (s_[pos_] == 'e' || s_[pos_] == 'E')) {
      ++pos_;
      if (pos_ < s_.size() && (s_[pos_] == '+' || s_[pos_] == '-')) ++pos_;
      if (!digits()) return Fail("bad number");
    }
    v.kind = Value::Number;
    // strtod needs a terminating zero, which a view into the text does not have; hence the copy.
    v.number = std::strtod(std::string(s_.substr(start, pos_ - start)).c_str(), nullptr);
    return true;
  }
  bool Hex4(uint32_t& out) {
    if (pos_ + 4 > s_.size()) return Fail("bad escape");
    out = 0;
    for (int i = 0; i < 4; ++i) {
      const char h = s_[pos_++];
      out <<= 4;
      if (h >= '0' && h <= '9')
        out |= static_cast<uint32_t>(h - '0');
      else if (h >= 'a' && h <= 'f')
        out |= static_cast<uint32_t>(h - 'a' + 10);
      else if (h >= 'A' && h <= 'F')
        out |= static_cast<uint32_t>(h - 'A' + 10);
      else
        return Fail("bad escape");
    }
    return true;
  }
  bool ParseString(std::string& out) {
    ++pos_;  // the opening quote
    for (;;) {
      if (pos_ >= s_.size()) return Fail("unterminated string");
      const char c = s_[pos_++];
      if (c == '"') return true;
      // Without the cast, UTF-8 bytes from 0x80 up would be negative where char is signed and be
      // refused as control characters.
      if (static_cast<unsigned char>(c) < 0x20) return Fail("control character in a string");
      if (c != '\\') {
        out.push_back(c);
        continue;
      }
      if (pos_ >= s_.size()) return Fail("unterminated string");
      const char e = s_[pos_++];
      switch (e) {
        case '"': out.push_back('"'); break;
        case '\\': out.push_back('\\'); break;
        case '/': out.push_back('/'); break;
        case 'b': out.push_back('\b'); break;
        case 'f': out.push_back('\f'); break;
        case 'n': out.push_back('\n'); break;
        case 'r': out.push_back('\r'); break;
        case 't': out.push_back('\t'); break;
        case 'u': {
          uint32_t cp = 0;
          if (!Hex4(cp)) return false;
          if (cp >= 0xD800 && cp <= 0xDBFF && s_.substr(pos_, 2) == "\\u") {
            const size_t back = pos_;
            pos_ += 2;
            uint32_t low = 0;
            if (!Hex4(low)) return false;
            if (low >= 0xDC00 && low <= 0xDFFF)
              cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
            else
              pos_ = back;
          }
          if (cp >= 0xD800 && cp <= 0xDFFF) cp = 0xFFFD;  // a lone half has no character
          AppendUtf8(out, cp);
          break;
        }
        default: return Fail("bad escape");
      }
    }
  }
  bool ParseArray(Value& v, int depth) {
    ++pos_;
    v.kind = Value::Array;
    Skip();
    if (pos_ < s_.size() && s_[pos_] == ']') return ++pos_, true;
    // The element is appended first and parsed in place. A comma must be followed by another
    // value, so "[1,]" fails at the closing bracket.
    for (;;) {
      v.items.emplace_back();
      if (!ParseValue(v.items.back(), depth + 1)) return false;
      Skip();
      if (pos_ >= s_.size()) return Fail("unterminated array");
      if (s_[pos_] == ',') {
        ++pos_;
        continue;
      }
      if (s_[pos_] == ']') return ++pos_, true;
      return Fail("expected , or ]");
    }
  }
  bool ParseObject(Value& v, int depth) {
    ++pos_;
    v.kind = Value::Object;
    Skip();
    if (pos_ < s_.size() && s_[pos_] == '}') return ++pos_, true;
    for (;;) {
      Skip();
      if (pos_ >= s_.size() || s_[pos_] != '"') return Fail("expected a key");
      std::string key;
      if (!ParseString(key)) return false;
      Skip();
      if (pos_ >= s_.size() || s_[pos_] != ':') return Fail("expected :");
      ++pos_;
      // Repeated keys are all kept, in the order of the text.
      v.members.push_back(NamedValue{std::move(key), Value{}});
      if (!ParseValue(v.members.back().second, depth + 1)) return false;
      Skip();
      if (pos_ >= s_.size()) return Fail("unterminated object");
      if (s_[pos_] == ',') {
        ++pos_;
        continue;
      }
      if (s_[pos_] == '}') return ++pos_, true;
      return Fail("expected , or }");
    }
  }

  std::string_view s_;
  size_t pos_ = 0;
};

// The first member of that name wins, so {"main":0,"main":1} reads as 0. The pointer leads into
// the document and is good only as long as that lives.
const Value* Member(const Value& object, std::string_view key) {
  for (const auto& [k, v] : object.members)
    if (k == key) return &v;
  return nullptr;
}

// The range is tested before the cast, since converting a double that does not fit int64_t is
// undefined; 1e999 becomes infinity and stops there. 2.0 and 2e0 pass, 2.5 does not. The limits
// must themselves fit an int.
bool WholeNumber(const Value& v, double low, double high, int& out) {
  if (v.kind != Value::Number || v.number < low || v.number > high || v.number != static_cast<int64_t>(v.number))
    return false;
  out = static_cast<int>(v.number);
  return true;
}

// Depth is 1 for top-level nodes. After a failure the node may be half filled.
bool ReadNode(const Value& v, TTreeJsonNode& node, int depth, std::string& error) {
  if (depth > kTreeJsonMaxDepth) return error = "nodes nested deeper than " + std::to_string(kTreeJsonMaxDepth), false;
  if (v.kind != Value::Object) return error = "a node is not an object", false;
  if (const Value* cells = Member(v, "cells")) {
    if (cells->kind != Value::Array) return error = "\"cells\" is not an array", false;
    for (const Value& c : cells->items) {
      if (c.kind != Value::String) return error = "a cell is not a string", false;
      node.Cells.push_back(Utf8ToWide(c.text));
    }
  }
  if (const Value* check = Member(v, "check")) {
    static const std::pair<const char*, TCheckState> names[] = {
        {"unchecked", csUncheckedNormal}, {"unchecked-pressed", csUncheckedPressed},
        {"checked", csCheckedNormal},     {"checked-pressed", csCheckedPressed},
        {"mixed", csMixedNormal},         {"mixed-pressed", csMixedPressed}};
    bool known = false;
    for (const auto& [name, state] : names)
      if (check->kind == Value::String && check->text == name) node.Check = state, known = true;
    if (!known) return error = "unknown check state", false;
    // Tells a node with "check":"unchecked" from one without the key, which gets no check box.
    node.HasCheck = true;
  }
  for (auto [key, field] :
       {std::pair{"selected", &node.Selected}, std::pair{"bold", &node.Bold}, std::pair{"expanded", &node.Expanded}}) {
    if (const Value* b = Member(v, key)) {
      if (b->kind != Value::Bool) return error = std::string("\"") + key + "\" is not true or false", false;
      *field = b->flag;
    }
  }
  if (const Value* children = Member(v, "children")) {
    if (children->kind != Value::Array) return error = "\"children\" is not an array", false;
    // Sized once before the recursion, so the references handed down stay valid while the children
    // are filled in place.
    node.Children.resize(children->items.size());
    for (size_t i = 0; i < children->items.size(); ++i)
      if (!ReadNode(children->items[i], node.Children[i], depth + 1, error)) return false;
  }
  return true;
}

void AddNodes(TBaseTreeList& tree, PTreeNode parent, const std::vector<TTreeJsonNode>& nodes) {
  for (const TTreeJsonNode& j : nodes) {
    // The loop variable must stay a reference: the address stored is that of the vector's element,
    // and a copy would be gone after the loop. The cast only fits the parameter; the data is read
    // back as const.
    PTreeNode n = tree.AddChildNode(parent, const_cast<TTreeJsonNode*>(&j));
    if (j.HasCheck) {
      tree.SetNodeCheckType(n, ctCheckBox);
      n->CheckState = j.Check;
    }
    AddNodes(tree, n, j.Children);
    // Expansion waits until the children exist, and a leaf's "expanded" has no effect.
    if (!j.Children.empty()) tree.SetNodeExpanded(n, j.Expanded);
    if (j.Selected) tree.SetNodeSelected(n, true);
  }
}

}  // namespace

// Tree is reset first and filled as reading goes on, so after false it may hold part of the
// document. Error is written only on failure.
bool ParseTreeJson(std::string_view Text, TTreeJson& Tree, std::string& Error) {
  Tree = TTreeJson{};
  if (!IsValidUtf8(Text)) return Error = "the text is not UTF-8", false;
  Parser p(Text);
  Value doc;
  if (!p.Document(doc)) return Error = p.error, false;
  if (doc.kind != Value::Object) return Error = "the document is not an object", false;
  if (const Value* font = Member(doc, "font")) {
    if (font->kind != Value::String || font->text.empty()) return Error = "\"font\" is not a name", false;
    Tree.Font = Utf8ToWide(font->text);
  }
  if (const Value* columns = Member(doc, "columns")) {
    if (columns->kind != Value::Array) return Error = "\"columns\" is not an array", false;
    for (const Value& c : columns->items) {
      if (c.kind != Value::Object) return Error = "a column is not an object", false;
      TTreeJsonColumn column;
      if (const Value* t = Member(c, "text")) {
        if (t->kind != Value::String) return Error = "a column's \"text\" is not a string", false;
        column.Text = Utf8ToWide(t->text);
      }
      if (const Value* w = Member(c, "width"); w && !WholeNumber(*w, 0, 100000, column.Width))
        return Error = "a column's \"width\" is not a number from 0 to 100000", false;
      Tree.Columns.push_back(std::move(column));
    }
  }
  // Checked after the columns, wherever the key stands in the text, because they set the limit: 3
  // columns allow 0 to 2, and no columns allow only 0.
  if (const Value* main = Member(doc, "main")) {
    int m = 0;
    const double last = Tree.Columns.empty() ? 0 : static_cast<double>(Tree.Columns.size() - 1);
    if (!WholeNumber(*main, 0, last, m)) return Error = "\"main\" is not one of the columns", false;
    Tree.Main = m;
  }
  if (const Value* nodes = Member(doc, "nodes")) {
    if (nodes->kind != Value::Array) return Error = "\"nodes\" is not an array", false;
    Tree.Nodes.resize(nodes->items.size());
    for (size_t i = 0; i < nodes->items.size(); ++i)
      if (!ReadNode(nodes->items[i], Tree.Nodes[i], 1, Error)) return false;
  }
  return true;
}

void FillTreeFromJson(TBaseTreeList& Tree, const TTreeJson& Json) {
  // Room for one pointer per node; it has to be settled before the first node is added.
  Tree.SetNodeDataSize(sizeof(void*));
  Tree.SelectionOptions |= toMultiSelect;
  Tree.BeginUpdate();
  AddNodes(Tree, nullptr, Json.Nodes);
  Tree.EndUpdate();
}

const TTreeJsonNode* TreeJsonNodeOf(const TBaseTreeList& Tree, PTreeNode Node) {
  const void* data = Node ? Tree.GetNodeData(Node) : nullptr;
  if (!data) return nullptr;
  const TTreeJsonNode* j;
  // The node data is raw bytes, so the pointer is copied out rather than read through a cast.
  std::memcpy(&j, data, sizeof j);
  return j;
}

std::wstring TreeJsonCellText(const TTreeJsonNode& Node, TColumnIndex Column) {
  // Any negative column means the first cell, and a column beyond the node's cells gives an empty
  // text.
  const size_t i = Column < 0 ? 0 : static_cast<size_t>(Column);
  return i < Node.Cells.size() ? Node.Cells[i] : std::wstring();
}

TExportLayout TreeJsonExportLayout(const TTreeJson& Json) {
  TExportLayout l;
  for (size_t i = 0; i < Json.Columns.size(); ++i) {
    TExportColumn c;
    c.Index = static_cast<TColumnIndex>(i);
    c.Text = Json.Columns[i].Text;
    c.Width = Json.Columns[i].Width;
    c.ParentColor = true;  // a new column takes the tree's colour
    l.Columns.push_back(std::move(c));
  }
  l.MainColumn = Json.Main;
  l.Font.Name = Json.Font;
  // 8 * 96 / 72 is 10.67, rounded to 11; the minus sign is the Windows way to give the character
  // height rather than the cell height.
  l.Font.Height = -11;  // 8 pt at 96 pixels per inch
  l.Font.Color = tlcolor::Black;
  l.HeaderFont = l.Font;
  l.Color = tlcolor::White;
  l.ClientWidth = 300;
  l.PixelsPerInch = 96;
  l.CodePage = 1252;
  return l;
}

std::wstring TTreeJsonExportHost::ExportCellText(PTreeNode Node, TColumnIndex Column) {
  const TTreeJsonNode* j = TreeJsonNodeOf(tree_, Node);
  return j ? TreeJsonCellText(*j, Column) : std::wstring();
}

void TTreeJsonExportHost::ExportPaintText(PTreeNode Node, TColumnIndex Column, TExportFont& Font) {
  (void)Column;
  const TTreeJsonNode* j = TreeJsonNodeOf(tree_, Node);
  // Bold is only ever switched on, so a font that arrives bold stays bold for a plain node.
  if (j && j->Bold) Font.Bold = true;
}

}  // namespace treeview
