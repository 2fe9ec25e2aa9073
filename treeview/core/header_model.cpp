/*
 * Models a tree's header: columns owned in index order, a separate position map for display order,
 * and the header's own size limits, options and stream format. Column setters store a value and
 * pass through the collection's Update, which repairs the map, recomputes left edges, refits the
 * auto-size column and tells the host what to redraw. State flags shared by the three classes
 * change this path: streaming holds back fitting and notices, recalculating lifts the column width
 * limits, and distributing keeps the extra-pixel marks. Loading parses a whole stream into locals
 * before it touches the header.
 */
#include "treeview/core/header_model.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "base/text.h"
using namespace base;

namespace treeview {

namespace {
// Sums are built in 64 bits and cut to the int range here, so 2147483647 + 100 stays 2147483647
// instead of turning negative.
int Saturate(int64_t v) {
  return static_cast<int>(std::clamp<int64_t>(v, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}
}  // namespace

// ---- TTreeListColumn

TTreeListColumn::TTreeListColumn(TTreeListColumns& Owner) : owner_(Owner) {}

// Passing the column itself makes Update invalidate just this column's header; a null item would
// repaint the whole tree.
void TTreeListColumn::Changed() { owner_.Update(this); }

void TTreeListColumn::SetText(const std::wstring& Value) {
  if (Value == text_) return;
  text_ = Value;
  Changed();
}

// headerLeft_ is stored unscrolled. With headerLeft_ 200 and a scroll amount of 50, a scrolling
// column starts at 150 while a fixed one stays at 200.
int TTreeListColumn::GetLeft() const {
  return Fixed() ? headerLeft_ : headerLeft_ - owner_.Host().HeaderScrollAmount();
}

void TTreeListColumn::SetWidth(int Value) {
  TTLHeader& header = owner_.header_;
  THeaderHost& host = owner_.Host();
  // During a recalculation the limits are skipped, because DistributeWidthChange may deliberately
  // shrink a column below its minimum to fit the fixed area.
  if (!(header.states_ & hstRecalculating)) {
    if (Fixed()) {
      const int W = host.HeaderClientWidth();
      const int fix = owner_.FixedColumnsWidth();
      int64_t sumMin = 0, sumMax = 0;
      for (auto& c : owner_.items_)
        if (c->Fixed()) {
          sumMin += c->minWidth_;
          sumMax += c->maxWidth_;
        }
      const auto& k = header.constraints_;
      auto share = [&](int p) { return static_cast<int64_t>(W) * p / 100; };
      // lower and upper bound the whole fixed area, not this column. Subtracting the width of the
      // other fixed columns turns them into bounds for this one.
      int64_t lower = k.MaxWidthPercent > 0 ? std::min(share(k.MaxWidthPercent), sumMin) : sumMin;
      int64_t upper = k.MinWidthPercent > 0 ? std::max(share(k.MinWidthPercent), sumMax) : sumMax;
      const int64_t others = fix - width_;
      int64_t v = std::min(std::max<int64_t>(Value, std::max<int64_t>(lower - others, minWidth_)),
                           std::min<int64_t>(upper - others, maxWidth_));
      if (k.MinWidthPercent > 0) v = std::max(share(k.MinWidthPercent) - others, v);
      // The maximum percent is applied last, so it wins over the other limits. Example: client
      // width 1000, MaxWidthPercent 30, two fixed columns of 100 with wide limits; asking for 400
      // gives 300 - 100 = 200, and the fixed area ends at 300.
      if (k.MaxWidthPercent > 0) v = std::min(share(k.MaxWidthPercent) - others, v);
      Value =
          static_cast<int>(std::clamp<int64_t>(v, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
    } else {
      Value = std::min(std::max(Value, minWidth_), maxWidth_);
    }
  }
  if (Value == width_) return;
  previousWidth_ = width_;
  // A width set from elsewhere restarts the extra-pixel rotation; one set by DistributeWidthChange
  // must keep the mark it has just made.
  if (!(header.states_ & hstDistributing)) extraPixelTaken_ = false;
  // The auto-size column does not take the requested width: FitAutoSizeColumn below derives it
  // from the space the others leave.
  if (!((header.options_ & hoAutoResize) && index_ == header.autoSizeIndex_)) {
    width_ = Value;
    owner_.RecomputeLefts(false);
  }
  if (owner_.Updating()) return;
  if (header.options_ & hoAutoResize) owner_.FitAutoSizeColumn(false);
  host.ColumnResized(index_);
}

// The minimum gives way to the maximum: with maxWidth_ 100, a request for 150 stores 100. SetWidth
// then pulls the current width into the new range and does nothing if it already fits.
void TTreeListColumn::SetMinWidth(int Value) {
  if (Value < 0) Value = 0;
  minWidth_ = std::min(Value, maxWidth_);
  SetWidth(width_);
}

// Here the limit being set gives way again: a maximum below minWidth_ is raised to it, so
// minWidth_ <= maxWidth_ holds after either setter.
void TTreeListColumn::SetMaxWidth(int Value) {
  maxWidth_ = std::max(Value, minWidth_);
  SetWidth(width_);
}

void TTreeListColumn::SetOptions(uint16_t Value) {
  const uint16_t old = options_;
  if (Value == old) return;
  const uint16_t added = Value & ~old, removed = old & ~Value;
  // Stored before the follow-ups, since RecalculateHeader and the host read the new flags through
  // this column.
  options_ = Value;
  THeaderHost& host = owner_.Host();
  // Switching a parent flag on takes over the tree's value at once; switching it off leaves the
  // last value in place.
  if (added & coParentBidiMode) bidiMode_ = host.TreeBiDiMode();
  if (added & coParentColor) color_ = host.TreeColor();
  if (added & coAutoSpring) springRemainder_ = 0;
  // A visible column that joins or leaves the fixed group changes the fixed area's width, so the
  // percent limits must be applied again.
  if (((added | removed) & coFixed) && (Value & coVisible)) owner_.header_.RecalculateHeader();
  Changed();
  const bool visibility = (added | removed) & coVisible;
  if ((visibility || (added & coParentColor)) && host.TreeUpdateCount() == 0 && host.HeaderHasWindow()) {
    host.RepaintTree();
    if (visibility) host.HeaderScrollBarChanged();
  }
}

// Moves the column to a display position, with values past the end meaning the last one. The
// column may gain or lose coFixed through the move.
void TTreeListColumn::SetPosition(TColumnPosition Value) {
  const int count = owner_.GetCount();
  if (count == 0) return;
  if (Value >= static_cast<TColumnPosition>(count)) Value = static_cast<TColumnPosition>(count - 1);
  // Repairing the map first guarantees that the search below finds index_.
  owner_.SyncPositionMapLength();
  auto& map = owner_.positionMap_;
  const auto it = std::find(map.begin(), map.end(), index_);
  const TColumnPosition old = static_cast<TColumnPosition>(it - map.begin());
  if (old == Value) return;
  owner_.MovePositionEntry(old, Value);
  // Set by hand because RecomputeLefts does nothing while an update is open, and the neighbour
  // lookup below needs the new position.
  position_ = Value;
  Changed();
  if (!owner_.Updating() && owner_.Host().HeaderHasWindow()) {
    owner_.Host().InvalidateHeader(index_, true);
    owner_.Host().RepaintTree();
  }
  // Fixed columns stay together at the front.
  TColumnIndex neighbour = ((options_ & coFixed) && position_ > 0) ? owner_.ColumnAtPosition(position_ - 1)
                                                                   : owner_.ColumnAtPosition(position_ + 1);
  // The column takes over its neighbour's fixed flag. With A and B fixed in A B C D, moving D to
  // position 1 puts it before B, so D becomes fixed; moving A to position 2 puts it after C, so A
  // stops being fixed. Without a neighbour the flag stays as it is.
  if (neighbour >= 0) {
    const bool fixed = owner_.GetItem(neighbour)->Options() & coFixed;
    SetOptions(fixed ? (options_ | coFixed) : (options_ & ~coFixed));
  }
}

// An explicit colour ends the link to the tree's colour. Setting the colour the column already
// shows therefore still counts as a change while coParentColor is on.
void TTreeListColumn::SetColor(TTLColor Value) {
  const uint16_t o = options_ & ~coParentColor;
  if (Value == color_ && o == options_) return;
  color_ = Value;
  options_ = o;
  Changed();
  if (owner_.Host().HeaderHasWindow()) owner_.Host().RepaintTree();
}

void TTreeListColumn::SetAlignment(TTLAlignment Value) {
  if (Value == alignment_) return;
  alignment_ = Value;
  Changed();
  if (owner_.Host().HeaderHasWindow()) owner_.Host().RepaintTree();
}

// Turns on coUseCaptionAlignment, which also decides whether SaveToStream writes the value. Widths
// and positions are unaffected, so only the header is invalidated and Update is not run.
void TTreeListColumn::SetCaptionAlignment(TTLAlignment Value) {
  if ((options_ & coUseCaptionAlignment) && Value == captionAlignment_) return;
  captionAlignment_ = Value;
  options_ |= coUseCaptionAlignment;
  owner_.Host().InvalidateHeader(index_, false);
}

// Works like SetColor: choosing a mode clears coParentBidiMode, and clearing that flag alone is
// enough to count as a change.
void TTreeListColumn::SetBiDiMode(TTLBiDiMode Value) {
  const uint16_t o = options_ & ~coParentBidiMode;
  if (Value == bidiMode_ && o == options_) return;
  bidiMode_ = Value;
  options_ = o;
  Changed();
  if (owner_.Host().HeaderHasWindow()) owner_.Host().RepaintTree();
}

// Compares settings, not working state: headerLeft_, previousWidth_, springRemainder_ and the
// extra-pixel mark are left out. Caption alignments are compared through the getter rather than
// the raw field.
bool TTreeListColumn::SameAs(const TTreeListColumn& o) const {
  return bidiMode_ == o.bidiMode_ && ImageIndex == o.ImageIndex && Layout == o.Layout && margin_ == o.margin_ &&
         maxWidth_ == o.maxWidth_ && minWidth_ == o.minWidth_ && position_ == o.position_ && Spacing == o.Spacing &&
         Style == o.Style && text_ == o.text_ && Hint == o.Hint && width_ == o.width_ && alignment_ == o.alignment_ &&
         GetCaptionAlignment() == o.GetCaptionAlignment() && color_ == o.color_ && Tag == o.Tag &&
         options_ == o.options_;
}

// ---- TTreeListColumns

TTreeListColumns::TTreeListColumns(TTLHeader& Header) : header_(Header) {}

THeaderHost& TTreeListColumns::Host() const { return header_.host_; }

// The checked way in: a bad index throws here, while code that indexes items_ directly has to
// validate first.
TTreeListColumn* TTreeListColumns::GetItem(TColumnIndex Index) const {
  if (!IsValidColumn(Index)) throw Exception(L"List index out of bounds (" + std::to_wstring(Index) + L")");
  return items_[static_cast<size_t>(Index)].get();
}

// The new column goes last in both index and display order. Its map entry is appended by
// SyncPositionMapLength inside Update. The collection owns the column; the returned pointer stays
// valid as more are added, until the column is deleted or cleared.
TTreeListColumn* TTreeListColumns::Add() {
  items_.push_back(std::make_unique<TTreeListColumn>(*this));
  TTreeListColumn* c = items_.back().get();
  c->index_ = GetCount() - 1;
  c->width_ = c->previousWidth_ = NewColumnWidth;
  c->position_ = static_cast<TColumnPosition>(GetCount() - 1);
  c->color_ = Host().TreeColor();
  c->bidiMode_ = Host().TreeBiDiMode();
  Update(nullptr);
  return c;
}

// Restores the rule that items_[i]->index_ equals i, which erasing from the middle breaks.
void TTreeListColumns::Reindex() {
  for (size_t i = 0; i < items_.size(); ++i) items_[i]->index_ = static_cast<TColumnIndex>(i);
}

void TTreeListColumns::Delete(TColumnIndex Index) {
  if (!IsValidColumn(Index)) return;
  // The map loses the entry; entries above the index move down one.
  auto& map = positionMap_;
  SyncPositionMapLength();
  map.erase(std::remove(map.begin(), map.end(), Index), map.end());
  // Display order survives the renumbering: deleting index 0 turns the map 2 0 3 1 into 2 3 1 and
  // then into 1 2 0.
  for (auto& e : map)
    if (e > Index) --e;
  // Stored column references follow the same renumbering. On Delete(2), a reference to 2 becomes
  // ColumnNone, 5 becomes 4 and 1 stays.
  auto fix = [Index](TColumnIndex& c) {
    if (c == Index)
      c = ColumnNone;
    else if (c > Index)
      --c;
  };
  fix(HotColumn);
  fix(PressedColumn);
  fix(SizingColumn);
  fix(ClickedColumn);
  fix(header_.autoSizeIndex_);
  fix(header_.sortColumn_);
  TColumnIndex& main = header_.mainColumn_;
  // The column is still counted here, so a count above 1 means another remains and index 0 can
  // take over as main column.
  if (main == Index)
    main = GetCount() > 1 ? 0 : ColumnNone;
  else if (main > Index)
    --main;
  // Erased only after the map and the references are adjusted; Update needs items_ and the map to
  // agree in length.
  items_.erase(items_.begin() + Index);
  Reindex();
  Update(nullptr);
}

void TTreeListColumns::Clear() {
  // Turns Update into a no-op until both items_ and positionMap_ are empty.
  clearing_ = true;
  HotColumn = PressedColumn = SizingColumn = ClickedColumn = ColumnNone;
  // While a stream is being loaded these three indices are left alone, since LoadFromStream
  // assigns them itself once the new columns exist.
  if (!(header_.states_ & hstStreaming)) {
    header_.autoSizeIndex_ = ColumnNone;
    header_.mainColumn_ = ColumnNone;
    header_.sortColumn_ = ColumnNone;
  }
  items_.clear();
  positionMap_.clear();
  clearing_ = false;
  Update(nullptr);
}

void TTreeListColumns::EndUpdate() {
  // Only the outermost call triggers the full Update that catches up on postponed edges; a surplus
  // EndUpdate is ignored.
  if (updateCount_ > 0 && --updateCount_ == 0) Update(nullptr);
}

// The map must stay a permutation of 0..Count-1: entries that are out of
// range or repeated go, missing indices are appended in order.
void TTreeListColumns::SyncPositionMapLength() {
  // First checks whether the map is already sound, the usual case, and rebuilds it only if not.
  // Usable entries keep their relative order: with four columns, 2 2 7 0 becomes 2 0 and then 2 0
  // 1 3.
  const size_t n = items_.size();
  bool sound = positionMap_.size() == n;
  std::vector<char> seen(n, 0);
  if (sound)
    for (TColumnIndex e : positionMap_) {
      if (e < 0 || static_cast<size_t>(e) >= n || seen[static_cast<size_t>(e)]) {
        sound = false;
        break;
      }
      seen[static_cast<size_t>(e)] = 1;
    }
  if (sound) return;
  // The check above may have stopped halfway with some marks set, so they are wiped before the
  // rebuild.
  std::fill(seen.begin(), seen.end(), 0);
  std::vector<TColumnIndex> map;
  map.reserve(n);
  for (TColumnIndex e : positionMap_)
    if (e >= 0 && static_cast<size_t>(e) < n && !seen[static_cast<size_t>(e)]) {
      seen[static_cast<size_t>(e)] = 1;
      map.push_back(e);
    }
  for (size_t i = 0; i < n; ++i)
    if (!seen[i]) map.push_back(static_cast<TColumnIndex>(i));
  positionMap_ = std::move(map);
}

// To is the place in the finished map: moving from 0 to 2 turns 0 1 2 3 into 1 2 0 3. The columns'
// own position_ fields are not touched, so the caller has to refresh them.
void TTreeListColumns::MovePositionEntry(TColumnPosition From, TColumnPosition To) {
  auto& map = positionMap_;
  if (From >= map.size() || To >= map.size() || From == To) return;
  const TColumnIndex moving = map[From];
  map.erase(map.begin() + From);
  map.insert(map.begin() + To, moving);
}

// Past the end the answer is ColumnNone, which lets SetPosition ask for a right neighbour that may
// not exist.
TColumnIndex TTreeListColumns::ColumnAtPosition(TColumnPosition Position) const {
  return Position < positionMap_.size() ? positionMap_[Position] : ColumnNone;
}

// The common end of column changes. The order matters: the map must be sound before edges are
// computed, and edges must be current before fitting and redrawing.
void TTreeListColumns::Update(TTreeListColumn* Item) {
  if (clearing_) return;
  SyncPositionMapLength();
  RecomputeLefts(false);
  // The first column added becomes the main column unless one is already set.
  if (!items_.empty() && header_.mainColumn_ < 0) header_.mainColumn_ = 0;
  // LoadFromStream stops here for each column it adds, so half-loaded columns are neither fitted
  // nor reported to the host.
  if (header_.states_ & hstStreaming) return;
  if (header_.options_ & hoAutoResize) FitAutoSizeColumn(false);
  if (Item) {
    Host().InvalidateHeader(Item->index_, false);
  } else if (Host().HeaderHasWindow()) {
    Host().HeaderScrollBarChanged();
    Host().InvalidateHeader(ColumnNone, false);
    Host().RepaintTree();
  }
}

// Brings position_ and headerLeft_ in line with the map. Force is for callers that need the edges
// while an update is still open.
void TTreeListColumns::RecomputeLefts(bool Force) {
  if (updateCount_ > 0 && !Force) return;
  SyncPositionMapLength();
  // Stored widths may be anything up to their limits: edges saturate
  // instead of wrapping.
  int64_t sum = 0;
  for (size_t p = 0; p < positionMap_.size(); ++p) {
    TTreeListColumn* c = items_[static_cast<size_t>(positionMap_[p])].get();
    c->position_ = static_cast<TColumnPosition>(p);
    c->headerLeft_ = Saturate(sum);
    // A hidden column gets an edge but takes no space: widths 100, hidden 50 and 80 give left
    // edges 0, 100 and 100.
    if (c->Visible()) sum += c->width_;
  }
}

void TTreeListColumns::FitAutoSizeColumn(bool Force) {
  if (items_.empty()) return;
  // Without a valid auto-size index the column with the highest index is fitted, which need not be
  // the last one displayed.
  const TColumnIndex target = IsValidColumn(header_.autoSizeIndex_) ? header_.autoSizeIndex_ : GetCount() - 1;
  int64_t available = Host().HeaderClientWidth();
  for (auto& c : items_)
    if (c->index_ != target && c->Visible()) available -= c->width_;
  TTreeListColumn* t = items_[static_cast<size_t>(target)].get();
  // The minimum wins over the space left: with 500 available in total and 250 used by the others,
  // the target gets 250, but a minimum of 300 makes it 300 and the columns overflow.
  const int newWidth = static_cast<int>(std::max<int64_t>(t->minWidth_, std::min<int64_t>(t->maxWidth_, available)));
  if (Force || newWidth != t->width_) {
    // Written directly, because SetWidth refuses to store a width for the auto-size column and
    // calls back into this method.
    t->width_ = newWidth;
    RecomputeLefts(false);
    Host().ColumnResized(target);
  }
}

void TTreeListColumns::ResetPositions(bool RightToLeft) {
  const int n = GetCount();
  positionMap_.resize(static_cast<size_t>(n));
  // Display order follows the index, or runs backwards for right-to-left: three columns give 2 1
  // 0.
  for (int p = 0; p < n; ++p) positionMap_[static_cast<size_t>(p)] = RightToLeft ? n - 1 - p : p;
  RecomputeLefts(true);
}

TColumnIndex TTreeListColumns::ColumnAtPoint(int X, int Y, bool Relative) const {
  if (X < 0 || Y < 0 || Y >= Host().HeaderControlHeight()) return ColumnInvalid;
  int64_t edge = 0;
  // Right of the fixed columns, starting at minus the scroll amount turns the running edges into
  // on-screen ones. With a scroll of 50 and widths 100 (fixed), 200 and 200, the edges are 50, 250
  // and 450, so X = 260 hits the third column.
  if (Relative && X > FixedColumnsWidth()) edge = -Host().HeaderScrollAmount();
  for (TColumnIndex idx : positionMap_) {
    const TTreeListColumn* c = items_[static_cast<size_t>(idx)].get();
    if (!c->Visible()) continue;
    edge += c->width_;
    if (X < edge) return idx;
  }
  return ColumnInvalid;
}

// Without a valid column the bounds are the whole client width, which suits a tree that has no
// columns. Otherwise they are on-screen edges, with the scroll amount already taken off.
void TTreeListColumns::GetColumnBounds(TColumnIndex Column, int& Left, int& Right) const {
  if (Column < 0 || !IsValidColumn(Column)) {
    Left = 0;
    Right = Host().HeaderClientWidth();
    return;
  }
  Left = GetItem(Column)->GetLeft();
  Right = Saturate(static_cast<int64_t>(Left) + GetItem(Column)->width_);
}

// Searches in display order, not index order. The result is negative when no column qualifies, and
// callers test for that.
TColumnIndex TTreeListColumns::FirstVisibleColumn(bool OnlyFocusable) const {
  for (TColumnIndex idx : positionMap_) {
    const auto* c = items_[static_cast<size_t>(idx)].get();
    if (c->Visible() && (!OnlyFocusable || (c->options_ & coAllowFocus))) return idx;
  }
  return ColumnInvalid;
}

TColumnIndex TTreeListColumns::LastVisibleColumn(bool OnlyFocusable) const {
  for (auto it = positionMap_.rbegin(); it != positionMap_.rend(); ++it) {
    const auto* c = items_[static_cast<size_t>(*it)].get();
    if (c->Visible() && (!OnlyFocusable || (c->options_ & coAllowFocus))) return *it;
  }
  return ColumnInvalid;
}

TColumnIndex TTreeListColumns::ColumnAfter(TColumnIndex Column) const {
  if (!IsValidColumn(Column)) return ColumnInvalid;
  // Neighbours are found through position_, which RecomputeLefts copies from the map. Hidden
  // columns count here; the VisibleColumn variants skip them.
  const TColumnPosition p = items_[static_cast<size_t>(Column)]->position_;
  return p + 1 < positionMap_.size() ? positionMap_[p + 1] : ColumnInvalid;
}

TColumnIndex TTreeListColumns::ColumnBefore(TColumnIndex Column) const {
  if (!IsValidColumn(Column)) return ColumnInvalid;
  const TColumnPosition p = items_[static_cast<size_t>(Column)]->position_;
  return p > 0 && p - 1 < positionMap_.size() ? positionMap_[p - 1] : ColumnInvalid;
}

TColumnIndex TTreeListColumns::VisibleColumnAfter(TColumnIndex Column, bool OnlyFocusable) const {
  if (!IsValidColumn(Column)) return ColumnInvalid;
  for (size_t p = items_[static_cast<size_t>(Column)]->position_ + 1; p < positionMap_.size(); ++p) {
    const auto* c = items_[static_cast<size_t>(positionMap_[p])].get();
    if (c->Visible() && (!OnlyFocusable || (c->options_ & coAllowFocus))) return positionMap_[p];
  }
  return ColumnInvalid;
}

TColumnIndex TTreeListColumns::VisibleColumnBefore(TColumnIndex Column, bool OnlyFocusable) const {
  if (!IsValidColumn(Column)) return ColumnInvalid;
  // The test runs before the decrement, so the scan starts one position to the left, and the
  // unsigned counter ends the loop at 0 instead of wrapping.
  for (size_t p = items_[static_cast<size_t>(Column)]->position_; p-- > 0;) {
    if (p >= positionMap_.size()) continue;
    const auto* c = items_[static_cast<size_t>(positionMap_[p])].get();
    if (c->Visible() && (!OnlyFocusable || (c->options_ & coAllowFocus))) return positionMap_[p];
  }
  return ColumnInvalid;
}

std::vector<TColumnIndex> TTreeListColumns::GetVisibleColumns() const {
  std::vector<TColumnIndex> out;
  for (TColumnIndex idx : positionMap_)
    if (items_[static_cast<size_t>(idx)]->Visible()) out.push_back(idx);
  return out;
}

int TTreeListColumns::FixedColumnsWidth() const {
  int64_t sum = 0;
  for (auto& c : items_)
    if (c->Fixed()) sum += c->width_;
  return Saturate(sum);
}

// headerLeft_ already adds up the visible widths before it, so the right edge of the last visible
// column is the total, independent of scrolling.
int TTreeListColumns::TotalVisibleWidth() const {
  TColumnIndex last = LastVisibleColumn();
  if (last < 0) return 0;
  const auto* c = items_[static_cast<size_t>(last)].get();
  return Saturate(static_cast<int64_t>(c->headerLeft_) + c->width_);
}

int TTreeListColumns::GetAverageScrollableWidth(int Indent) const {
  int64_t sum = 0;
  int n = 0;
  for (auto& c : items_)
    if (c->Visible() && !c->Fixed()) {
      sum += c->width_;
      ++n;
    }
  if (n == 0) return Indent;
  // nearbyint follows the current rounding mode, by default half to even: widths 100 and 101
  // average 100.5 and give 100.
  return static_cast<int>(std::nearbyint(static_cast<double>(sum) / n));
}

bool TTreeListColumns::SameAs(const TTreeListColumns& o) const {
  if (GetCount() != o.GetCount() || positionMap_ != o.positionMap_) return false;
  for (size_t i = 0; i < items_.size(); ++i)
    if (!items_[i]->SameAs(*o.items_[i])) return false;
  return true;
}

// ---- TTLHeader

TTLHeader::TTLHeader(THeaderHost& Host) : host_(Host), columns_(*this) {}

void TTLHeader::SetHeight(int Value) {
  if (host_.HeaderHasWindow()) {
    // Height percents refer to the client area plus the header's present height. With 380 + 20 =
    // 400 and MaxHeightPercent 10, a request for 60 ends at 40.
    const int64_t base = static_cast<int64_t>(host_.HeaderClientHeight()) + height_;
    auto share = [&](int p) { return static_cast<int>(base * p / 100); };
    const auto& k = constraints_;
    int lower = k.MaxHeightPercent > 0 ? std::min(share(k.MaxHeightPercent), minHeight_) : minHeight_;
    int upper = k.MinHeightPercent > 0 ? std::max(share(k.MinHeightPercent), maxHeight_) : maxHeight_;
    Value = std::min(std::max(Value, lower), upper);
    // The percents are applied again after the pixel limits and so override them; the maximum
    // comes last and beats the minimum.
    if (k.MinHeightPercent > 0) Value = std::max(share(k.MinHeightPercent), Value);
    if (k.MaxHeightPercent > 0) Value = std::min(share(k.MaxHeightPercent), Value);
  } else {
    // Without a window the limits still hold; the percents need the client.
    Value = std::min(std::max(Value, minHeight_), maxHeight_);
    // Notes that the percents still have to be applied; RecalculateHeader clears the flag once
    // there is a window.
    EnterState(hstRecalcPending);
  }
  if (Value == height_) return;
  height_ = Value;
  if (!host_.HeaderHasWindow()) return;
  // RecalculateHeader reports the frame change itself, so it is not reported twice.
  if (!(states_ & hstRecalculating)) host_.HeaderFrameChanged();
  host_.RepaintTree();
}

// Follows the column width rule: the minimum is cut to the maximum, and SetHeight then pulls the
// current height into range.
void TTLHeader::SetMinHeight(int Value) {
  if (Value < 0) Value = 0;
  minHeight_ = std::min(Value, maxHeight_);
  SetHeight(height_);
}

void TTLHeader::SetMaxHeight(int Value) {
  maxHeight_ = std::max(Value, minHeight_);
  SetHeight(height_);
}

void TTLHeader::SetDefaultHeight(int Value) {
  Value = std::min(std::max(Value, minHeight_), maxHeight_);
  // A header still at the old default follows the new one; a height chosen otherwise stays. From
  // 19 and 19, a new default of 24 moves both, but a height of 30 is kept. The test needs the old
  // default, so that is overwritten last.
  if (height_ == defaultHeight_) SetHeight(Value);
  defaultHeight_ = Value;
}

void TTLHeader::SetOptions(uint16_t Value) {
  // The exclusive or keeps just the flags that flipped, so the follow-ups below run only for
  // those.
  const uint16_t changed = options_ ^ Value;
  if (!changed) return;
  options_ = Value;
  if ((changed & hoAutoResize) && HasColumns()) {
    columns_.FitAutoSizeColumn(false);
    if (host_.HeaderHasWindow()) {
      host_.HeaderScrollBarChanged();
      if (Value & hoAutoResize) host_.RepaintTree();
    }
  }
  if (!host_.HeaderHasWindow()) return;
  if (changed & hoVisible) host_.HeaderFrameChanged();
  host_.InvalidateHeader(ColumnNone, false);
  host_.RepaintTree();
}

// Keeps Current while it is visible and otherwise answers the main column. With no visible column
// at all, Current is returned unchanged.
TColumnIndex TTLHeader::ColumnForFocusedNode(TColumnIndex Current) const {
  if (columns_.FirstVisibleColumn() < 0) return Current;
  if (columns_.IsValidColumn(Current) && columns_[Current]->Visible()) return Current;
  return GetMainColumn();
}

// Stricter than ColumnForFocusedNode: the main column replaces Current only if it is visible and
// may take the focus; failing that, the first such column in display order is used.
TColumnIndex TTLHeader::ColumnForSelectedNode(TColumnIndex Current) const {
  const TColumnIndex main = GetMainColumn();
  if (!columns_.IsValidColumn(main)) return Current;
  if (columns_.IsValidColumn(Current) && columns_[Current]->Visible()) return Current;
  constexpr uint16_t wanted = coVisible | coAllowFocus;
  if ((columns_[main]->Options() & wanted) == wanted) return main;
  const TColumnIndex first = columns_.FirstVisibleColumn(true);
  // A hidden column never keeps the focus, even when no other may take it.
  return first >= 0 ? first : ColumnNone;
}

void TTLHeader::SetMainColumn(TColumnIndex Value) {
  // Invalid indices are mapped to ColumnNone before the comparison, so setting a bad index when
  // there is no main column changes nothing.
  if (!columns_.IsValidColumn(Value)) Value = ColumnNone;
  if (Value == mainColumn_) return;
  mainColumn_ = Value;
  host_.MainColumnChanged();
  host_.RepaintTree();
}

void TTLHeader::SetSortColumn(TColumnIndex Value) {
  if (!columns_.IsValidColumn(Value)) Value = ColumnNone;
  if (Value == sortColumn_) return;
  // Both the old and the new column header are redrawn, as the sort state of each changes.
  if (sortColumn_ >= 0) host_.InvalidateHeader(sortColumn_, false);
  sortColumn_ = Value;
  if (sortColumn_ >= 0) host_.InvalidateHeader(sortColumn_, false);
  // Sorting waits while the tree is being updated. The column passed on may be ColumnNone.
  if (host_.TreeAutoSort() && host_.TreeUpdateCount() == 0) host_.TreeSort(sortColumn_, sortDirection_);
}

void TTLHeader::SetSortDirection(TSortDirection Value) {
  if (Value == sortDirection_) return;
  sortDirection_ = Value;
  host_.InvalidateHeader(ColumnNone, false);
  if (host_.TreeAutoSort() && host_.TreeUpdateCount() == 0) host_.TreeSort(sortColumn_, sortDirection_);
}

void TTLHeader::SetAutoSizeIndex(TColumnIndex Value) {
  // Stored unchecked: FitAutoSizeColumn falls back to the last column when the index is not valid.
  autoSizeIndex_ = Value;
  if (options_ & hoAutoResize) columns_.FitAutoSizeColumn(false);
}

void TTLHeader::SetBackground(TTLColor Value) {
  if (Value == background_) return;
  background_ = Value;
  host_.InvalidateHeader(ColumnNone, false);
}

void TTLHeader::SetImages(TImageList* Value) {
  if (Value == images_) return;
  images_ = Value;
  host_.InvalidateHeader(ColumnNone, false);
}

void TTLHeader::SetStyle(TTLHeaderStyle Value) {
  if (Value == style_) return;
  style_ = Value;
  host_.InvalidateHeader(ColumnNone, false);
}

// Index 0 and 1 are the maximum percents of height and width, 2 and 3 the matching minimums; 0 as
// a value means no limit. Other indices are ignored.
void TTLHeader::SetConstraintPercent(int Index, int Value) {
  Value = std::clamp(Value, 0, 100);
  uint8_t* slots[4] = {&constraints_.MaxHeightPercent, &constraints_.MaxWidthPercent, &constraints_.MinHeightPercent,
                       &constraints_.MinWidthPercent};
  if (Index < 0 || Index > 3 || *slots[Index] == Value) return;
  *slots[Index] = static_cast<uint8_t>(Value);
  const int other = Index < 2 ? Index + 2 : Index - 2;
  // The value just set wins and drags its partner along. With maximum 30 and minimum 20, setting
  // the maximum to 10 lowers the minimum to 10; setting the minimum to 25 after that raises the
  // maximum to 25. An unset maximum stays unset.
  if (Index < 2 && Value != 0 && Value < *slots[other]) *slots[other] = static_cast<uint8_t>(Value);
  if (Index >= 2 && *slots[other] != 0 && *slots[other] < Value) *slots[other] = static_cast<uint8_t>(Value);
  EnterState(hstRecalcPending);
  if (host_.HeaderHasWindow()) RecalculateHeader();
}

// Applies the height limits and the fixed area's width percents again. It does nothing without a
// window or while a stream is loading.
void TTLHeader::RecalculateHeader() {
  if (!host_.HeaderHasWindow() || (states_ & hstStreaming)) return;
  // While this is set, SetWidth skips its limits and SetHeight leaves the frame notice to this
  // method.
  EnterState(hstRecalculating);
  SetHeight(height_);
  host_.HeaderFrameChanged();
  const auto& k = constraints_;
  // The fixed area is a width: its percents decide whether it is fitted.
  if (k.MinWidthPercent || k.MaxWidthPercent) {
    // An earlier recalculation may have squeezed fixed columns below their minimum; they go back
    // to it before the area is measured.
    for (TColumnIndex idx : columns_.GetVisibleColumns()) {
      TTreeListColumn* c = columns_.GetItem(idx);
      if ((c->options_ & coFixed) && c->width_ < c->minWidth_) c->width_ = c->minWidth_;
    }
    const int W = host_.HeaderClientWidth();
    const int fix = columns_.FixedColumnsWidth();
    // With W = 1000 and a maximum of 30 percent, the area may take 300; fixed columns totalling
    // 400 are then asked to give up 100.
    const int minArea = W * k.MinWidthPercent / 100, maxArea = W * k.MaxWidthPercent / 100;
    if (k.MaxWidthPercent > 0 && fix > maxArea)
      DistributeWidthChange(maxArea - fix, 0, columns_.GetCount() - 1, coVisible | coFixed);
    else if (k.MinWidthPercent > 0 && fix < minArea)
      DistributeWidthChange(minArea - fix, 0, columns_.GetCount() - 1, coVisible | coFixed);
    columns_.RecomputeLefts(true);
  }
  LeaveState(hstRecalculating | hstRecalcPending);
}

// Shares a change of the header band's width evenly among the visible spring columns. The first
// call only records the width, as there is nothing yet to compare with.
void TTLHeader::SpringColumns() {
  const int width = host_.HeaderBandWidth();
  const int delta = width - lastHeaderWidth_;
  if ((options_ & hoAutoSpring) && lastHeaderWidth_ != 0 && delta != 0) {
    const int sign = delta >= 0 ? 1 : -1;
    float rest = static_cast<float>(std::abs(delta));
    std::vector<TTreeListColumn*> springs;
    for (auto& c : columns_.items_)
      if (c->Visible() && (c->options_ & coAutoSpring)) springs.push_back(c.get());
    if (!springs.empty()) {
      const float share = rest / static_cast<float>(springs.size());
      for (TTreeListColumn* c : springs) {
        // Widths are whole pixels, so the fraction is carried to the next change. A growth of 5
        // over two columns gives 2 each and keeps 0.5; another growth of 5 then gives 3 each.
        const float t = c->springRemainder_ + share;
        if (t >= 1.0f)
          c->SetWidth(Saturate(c->width_ + static_cast<int64_t>(sign) * static_cast<int64_t>(std::trunc(t))));
        c->springRemainder_ = t - std::trunc(t);
        rest -= share;
        if (rest < 0) break;
      }
    }
  }
  // Recorded even when nothing was shared out, so switching springing on later does not replay old
  // changes.
  lastHeaderWidth_ = width;
}

// Spreads a width change over the columns in an index range that have every flag in Mask. New
// widths are planned in local arrays and applied at the end. The result is the change really made,
// which can be smaller than ChangeBy when columns reach their limits.
int TTLHeader::DistributeWidthChange(int ChangeBy, TColumnIndex RangeStart, TColumnIndex RangeEnd, uint16_t Mask) {
  if (ChangeBy == 0 || !HasColumns()) return 0;
  RangeStart = std::max(RangeStart, 0);
  RangeEnd = std::min(RangeEnd, columns_.GetCount() - 1);
  if (RangeStart > RangeEnd) return 0;
  const bool grow = ChangeBy > 0;
  const int step = grow ? 1 : -1;
  int64_t remaining = std::abs(static_cast<int64_t>(ChangeBy));
  const size_t n = static_cast<size_t>(RangeEnd - RangeStart + 1);
  std::vector<TTreeListColumn*> cols(n);
  std::vector<int64_t> widths(n), limits(n);
  std::vector<char> part(n);
  for (size_t i = 0; i < n; ++i) {
    cols[i] = columns_.GetItem(RangeStart + static_cast<int>(i));
    widths[i] = cols[i]->width_;
    limits[i] = grow ? cols[i]->maxWidth_ : cols[i]->minWidth_;
    part[i] = (cols[i]->options_ & Mask) == Mask;
  }
  // How far a column can still move in the wanted direction before it meets its planned limit.
  auto room = [&](size_t i) { return grow ? limits[i] - widths[i] : widths[i] - limits[i]; };
  // Every pass moves at least one pixel or ends, and a limit is lowered at
  // most until it reaches 10, so the loops are bounded.
  while (remaining > 0) {
    int64_t available = 0;
    int64_t count = 0;
    for (size_t i = 0; i < n; ++i)
      if (part[i] && room(i) > 0) {
        available += room(i);
        ++count;
      }
    // When a recalculation needs more than the minimums allow, the widest column's limit drops by
    // a tenth, say from 50 to 45, and the room is measured again. Only the local limit changes,
    // not the column's stored minimum.
    if (!grow && (states_ & hstRecalculating) && remaining > available) {
      size_t widest = n;
      for (size_t i = 0; i < n; ++i)
        if (part[i] && (widest == n || widths[i] > widths[widest])) widest = i;
      if (widest < n && limits[widest] > 10) {
        limits[widest] -= limits[widest] / 10;
        continue;
      }
    }
    if (count == 0) break;
    remaining = std::min(remaining, available);
    const int64_t before = remaining;
    // Ten pixels over three columns make 3 each with 1 left over. A column that meets its limit
    // takes less, and the next pass spreads the shortfall among those that still have room.
    const int64_t each = remaining / count;
    if (each > 0)
      for (size_t i = 0; i < n; ++i)
        if (part[i] && room(i) > 0) {
          const int64_t move = std::min(each, room(i));
          widths[i] += move * step;
          remaining -= move;
        }
    // The remainder of the even split goes one pixel at a time, rotating
    // among the columns through ExtraPixelTaken.
    int64_t leftover = std::min(before % count, remaining);
    for (int round = 0; leftover > 0 && round < 3; ++round) {
      for (size_t k = 0; k < n && leftover > 0; ++k) {
        // Growing hands out spare pixels from the left and marks the taker; shrinking starts at
        // the right and takes them from marked columns. Three unmarked columns of 100 grown by 10
        // become 104, 103, 103, and shrinking by 10 restores 100, 100, 100.
        const size_t i = grow ? k : n - 1 - k;
        if (!part[i] || room(i) <= 0 || cols[i]->extraPixelTaken_ == grow) continue;
        widths[i] += step;
        cols[i]->extraPixelTaken_ = grow;
        --remaining;
        --leftover;
      }
      // No eligible column was left in this round, so the marks are flipped to let the others take
      // a turn.
      if (leftover > 0)
        for (size_t i = 0; i < n; ++i)
          if (part[i]) cols[i]->extraPixelTaken_ = !cols[i]->extraPixelTaken_;
    }
    // A pass that moved nothing would repeat forever, so it ends the loop.
    if (remaining == before) break;
  }
  EnterState(hstDistributing);
  int64_t applied = 0;
  for (size_t i = 0; i < n; ++i) {
    if (!part[i]) continue;
    const int old = cols[i]->width_;
    cols[i]->SetWidth(static_cast<int>(widths[i]));
    // Measured from the stored widths, because SetWidth may cut the planned value or leave the
    // auto-size column to be fitted.
    applied += static_cast<int64_t>(cols[i]->width_) - old;
  }
  LeaveState(hstDistributing);
  return Saturate(applied);
}

// ---- Stream

uint16_t ConvertStoredColumnOptions(uint32_t Stored, int Version) {
  if (Version >= 3) return static_cast<uint16_t>(Stored & 0xFFFF);
  if (Version == 2) return static_cast<uint16_t>(Stored & 0xFF);
  // Streams older than version 2, including those without a marker, have no bit 4: bits 4 to 6
  // move up by one and bit 4 stays clear. A stored 0x35 becomes 0x65.
  return static_cast<uint16_t>((Stored & 0x0F) | ((Stored & 0x70) << 1));
}

namespace {

// The version SaveToStream writes and the highest LoadFromStream accepts. A new field needs a
// higher number and a matching version test when reading.
constexpr int kHeaderStreamVersion = 6;

// Writes the low 32 bits, lowest byte first, whatever the machine's byte order. A negative value
// becomes two's complement, so -1 is four 0xFF bytes.
void Put32(TStream& s, int64_t v) {
  const uint32_t u = static_cast<uint32_t>(v);
  const uint8_t b[4] = {static_cast<uint8_t>(u), static_cast<uint8_t>(u >> 8), static_cast<uint8_t>(u >> 16),
                        static_cast<uint8_t>(u >> 24)};
  s.WriteBuffer(b, 4);
}

void PutText(TStream& s, const std::wstring& text) {
  // The length counts UTF-16 units, neither bytes nor characters: a character past U+FFFF counts
  // as two. Reader::Text doubles it to get the byte count.
  const std::string bytes = EncodeUtf16LE(text);
  Put32(s, static_cast<int64_t>(bytes.size() / 2));
  if (!bytes.empty()) s.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
}

[[noreturn]] void Bad(const std::wstring& why) { throw ETreeListError(L"Header stream: " + why, 0); }

// Reads with every length checked against the bytes that are left.
class Reader {
 public:
  explicit Reader(TStream& s) : s_(s) {
    const int64_t size = s.Size();
    const int64_t pos = s.Position();
    left_ = size > pos ? size - pos : 0;
  }
  int32_t I32(const wchar_t* what) {
    if (left_ < 4) Bad(std::wstring(L"data ends in ") + what);
    uint8_t b[4];
    if (s_.Read(b, 4) != 4) Bad(std::wstring(L"data ends in ") + what);
    left_ -= 4;
    return static_cast<int32_t>(uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24);
  }
  std::string Bytes(int64_t n, const wchar_t* what) {
    // Checked before the buffer is allocated, so a damaged length ends in an error instead of a
    // huge allocation.
    if (n < 0 || n > left_) Bad(std::wstring(what) + L" longer than the data left");
    std::string out(static_cast<size_t>(n), '\0');
    if (n && s_.Read(out.data(), n) != n) Bad(std::wstring(L"data ends in ") + what);
    left_ -= n;
    return out;
  }
  std::wstring Text(const wchar_t* what) {
    const int32_t len = I32(what);
    if (len < 0) Bad(std::wstring(what) + L" has a negative length");
    return DecodeUtf16LE(Bytes(static_cast<int64_t>(len) * 2, what));
  }
  // Valid only right after a successful I32, whose four bytes it gives back to be read again.
  void StepBack4() {
    s_.Seek(-4, SeekOrigin::Current);
    left_ += 4;
  }
  int64_t Left() const { return left_; }

 private:
  TStream& s_;
  int64_t left_;
};

// Holds a column as read, before a real column exists. The two has flags tell a field missing from
// the stream from one stored with its default value.
struct ColumnRecord {
  std::wstring text, hint;
  int32_t width, minWidth, maxWidth, style, imageIndex, layout, margin, spacing, bidi;
  uint16_t options;
  int32_t tag = 0, alignment = 0;
  TTLColor color = tlcolor::Window;
  bool hasColor = false;
  int32_t captionAlignment = 0;
  bool hasCaptionAlignment = false;
};

template <class E>
E EnumIn(int32_t v, int32_t last, const wchar_t* what) {
  // Relies on the enumeration running from 0 to last without gaps.
  if (v < 0 || v > last) Bad(std::wstring(what) + L" out of range: " + std::to_wstring(v));
  return static_cast<E>(v);
}

// One column of a stored header, its enumerations checked.
ColumnRecord ReadColumnRecord(Reader& r, int version) {
  ColumnRecord c;
  c.text = r.Text(L"column text");
  c.hint = r.Text(L"column hint");
  c.width = r.I32(L"Width");
  c.minWidth = r.I32(L"MinWidth");
  c.maxWidth = r.I32(L"MaxWidth");
  c.style = r.I32(L"Style");
  c.imageIndex = r.I32(L"ImageIndex");
  c.layout = r.I32(L"Layout");
  c.margin = r.I32(L"Margin");
  c.spacing = r.I32(L"Spacing");
  c.bidi = r.I32(L"BiDiMode");
  // Converted first, since the caption alignment test below needs today's flag positions.
  c.options = ConvertStoredColumnOptions(static_cast<uint32_t>(r.I32(L"column Options")), version);
  if (version > 0) {
    c.tag = r.I32(L"Tag");
    c.alignment = r.I32(L"Alignment");
  }
  if (version > 1) {
    c.color = static_cast<TTLColor>(r.I32(L"Color"));
    c.hasColor = true;
  }
  // Present only for columns with the flag, just as SaveToStream writes it; reading it
  // unconditionally would shift each later field.
  if ((c.options & coUseCaptionAlignment) && version > 5) {
    c.captionAlignment = r.I32(L"CaptionAlignment");
    c.hasCaptionAlignment = true;
  }
  // The returned values are dropped; these calls are there to throw on a bad number before the
  // header is changed. Fields absent from the stream are still 0 and pass.
  EnumIn<TTreeListColumnStyle>(c.style, vsOwnerDraw, L"column Style");
  EnumIn<TTLHeaderColumnLayout>(c.layout, static_cast<int32_t>(TTLHeaderColumnLayout::blGlyphBottom), L"column Layout");
  EnumIn<TTLBiDiMode>(c.bidi, bdRightToLeftReadingOnly, L"column BiDiMode");
  EnumIn<TTLAlignment>(c.alignment, taCenter, L"column Alignment");
  EnumIn<TTLAlignment>(c.captionAlignment, taCenter, L"column CaptionAlignment");
  return c;
}

}  // namespace

// Copies through the stream format, so a setting that is not stored does not carry over. The image
// list is one of those and is handed over separately.
void TTLHeader::Assign(const TTLHeader& Source) {
  if (&Source == this) return;
  TMemoryStream copy;
  Source.SaveToStream(copy);
  copy.SetPosition(0);
  LoadFromStream(copy);
  SetImages(Source.Images());
  RecalculateHeader();
}

void TTLHeader::SaveToStream(TStream& s) const {
  // Streams without a version start with the column count, which is not negative, so -1 marks that
  // a version number follows.
  Put32(s, -1);
  Put32(s, kHeaderStreamVersion);
  const int count = columns_.GetCount();
  Put32(s, count);
  for (auto& c : columns_.items_) {
    PutText(s, c->text_);
    PutText(s, c->Hint);
    Put32(s, c->width_);
    Put32(s, c->minWidth_);
    Put32(s, c->maxWidth_);
    Put32(s, c->Style);
    Put32(s, c->ImageIndex);
    Put32(s, static_cast<int32_t>(c->Layout));
    Put32(s, c->margin_);
    Put32(s, c->Spacing);
    Put32(s, c->bidiMode_);
    Put32(s, c->options_);
    Put32(s, c->Tag);
    Put32(s, c->alignment_);
    Put32(s, c->color_);
    if (c->options_ & coUseCaptionAlignment) Put32(s, c->captionAlignment_);
  }
  if (count > 0) {
    std::vector<TColumnIndex> map = columns_.positionMap_;
    // This method is const and cannot repair the map, so a map of the wrong length is replaced in
    // the output by plain index order.
    if (map.size() != static_cast<size_t>(count)) {
      map.resize(static_cast<size_t>(count));
      for (int i = 0; i < count; ++i) map[static_cast<size_t>(i)] = i;
    }
    for (TColumnIndex e : map) Put32(s, e);
  }
  Put32(s, columns_.NewColumnWidth);
  Put32(s, autoSizeIndex_);
  Put32(s, background_);
  Put32(s, height_);
  Put32(s, options_);
  Put32(s, style_);
  Put32(s, Font.Color);
  Put32(s, Font.Height);
  // Unlike the column texts, the font name is stored as UTF-8 with its length in bytes.
  const std::string name = WideToUtf8(Font.Name);
  Put32(s, static_cast<int64_t>(name.size()));
  if (!name.empty()) s.WriteBuffer(name.data(), static_cast<int64_t>(name.size()));
  Put32(s, Font.Pitch);
  Put32(s, Font.Style);
  Put32(s, mainColumn_);
  Put32(s, sortColumn_);
  Put32(s, sortDirection_);
  Put32(s, ParentFont ? 1 : 0);
  Put32(s, maxHeight_);
  Put32(s, minHeight_);
  Put32(s, defaultHeight_);
  Put32(s, constraints_.MaxHeightPercent);
  Put32(s, constraints_.MaxWidthPercent);
  Put32(s, constraints_.MinHeightPercent);
  Put32(s, constraints_.MinWidthPercent);
}

void TTLHeader::LoadFromStream(TStream& s) {
  // Remembered so that a failed load can put the stream back where it was.
  const int64_t startPos = s.Position();
  Reader r(s);
  int version = -1;
  try {
    const int32_t first = r.I32(L"the marker");
    if (first < 0) {
      version = r.I32(L"the version");
      if (version < 0 || version > kHeaderStreamVersion) Bad(L"unknown version " + std::to_wstring(version));
    } else {
      // The number read was already the column count. Version stays -1, which switches off each
      // versioned field below.
      r.StepBack4();
    }
    // The smallest column record: two lengths and nine fields, plus its map
    // entry.
    const int64_t minRecord = 4 * (2 + 9 + 1) + 4;
    const int32_t count = r.I32(L"the column count");
    // Tested before the vectors are sized. A column needs at least 4 * 12 + 4 = 52 bytes, so a
    // count of 2 with 100 bytes left is refused.
    if (count < 0 || static_cast<int64_t>(count) * minRecord > r.Left())
      Bad(L"column count " + std::to_wstring(count) + L" does not fit the data");
    std::vector<ColumnRecord> records(static_cast<size_t>(count));
    for (auto& c : records) c = ReadColumnRecord(r, version);
    std::vector<TColumnIndex> map(static_cast<size_t>(count));
    std::vector<char> seen(static_cast<size_t>(count), 0);
    bool permutation = true;
    for (auto& e : map) {
      e = r.I32(L"the position map");
      if (e < 0 || e >= count || seen[static_cast<size_t>(e)])
        permutation = false;
      else
        seen[static_cast<size_t>(e)] = 1;
    }
    if (!permutation) Bad(L"the position map is not a permutation of the columns");
    // Fields that a stream's version lacks start from the header's present values, here and below,
    // and so remain unchanged.
    int32_t newColumnWidth = columns_.NewColumnWidth;
    if (version > 4) newColumnWidth = r.I32(L"NewColumnWidth");
    const int32_t autoSize = r.I32(L"AutoSizeIndex");
    const TTLColor background = static_cast<TTLColor>(r.I32(L"Background"));
    const int32_t height = r.I32(L"Height");
    const uint16_t options = static_cast<uint16_t>(r.I32(L"Options"));
    const auto style = EnumIn<TTLHeaderStyle>(r.I32(L"Style"), hsXPStyle, L"header Style");
    TTLFontData font;
    font.Color = static_cast<TTLColor>(r.I32(L"Font.Color"));
    font.Height = r.I32(L"Font.Height");
    const int32_t nameLength = r.I32(L"the font name length");
    font.Name = Utf8ToWide(r.Bytes(nameLength, L"the font name"));
    font.Pitch = r.I32(L"Font.Pitch");
    font.Style = static_cast<uint8_t>(r.I32(L"Font.Style"));
    TColumnIndex mainColumn = mainColumn_, sortColumn = sortColumn_;
    TSortDirection sortDirection = sortDirection_;
    if (version > 0) {
      mainColumn = r.I32(L"MainColumn");
      sortColumn = r.I32(L"SortColumn");
      sortDirection = EnumIn<TSortDirection>(r.I32(L"SortDirection"), sdDescending, L"SortDirection");
    }
    bool parentFont = ParentFont;
    int32_t maxHeight = maxHeight_, minHeight = minHeight_, defaultHeight = defaultHeight_;
    TTLFixedAreaConstraints k = constraints_;
    if (version > 4) {
      parentFont = r.I32(L"ParentFont") != 0;
      maxHeight = r.I32(L"MaxHeight");
      minHeight = r.I32(L"MinHeight");
      defaultHeight = r.I32(L"DefaultHeight");
      // Same order as SaveToStream: both maximums first, then both minimums.
      uint8_t* slots[4] = {&k.MaxHeightPercent, &k.MaxWidthPercent, &k.MinHeightPercent, &k.MinWidthPercent};
      for (uint8_t* slot : slots) {
        const int32_t p = r.I32(L"a fixed-area percent");
        if (p < 0 || p > 100) Bad(L"fixed-area percent out of range: " + std::to_wstring(p));
        *slot = static_cast<uint8_t>(p);
      }
    }

    // The whole stream is sound: apply it.
    EnterState(hstStreaming);
    const uint16_t keptOptions = options_;
    // With the options off, hoAutoResize cannot alter the stored widths while the columns are
    // rebuilt. The old options return before SetOptions, which needs them to see what changed.
    options_ = 0;
    columns_.BeginUpdate();
    columns_.Clear();
    for (auto& rec : records) {
      TTreeListColumn* c = columns_.Add();
      // Limits first, so that a stored width beyond the default limits
      // survives.
      c->maxWidth_ = std::max(rec.maxWidth, std::max(rec.minWidth, 0));
      c->minWidth_ = std::max(rec.minWidth, 0);
      // Fields are set directly rather than through setters, which would clamp and notify along
      // the way. A stored width of 5000 with a maximum of 4000 becomes 4000.
      c->width_ = std::min(std::max(rec.width, c->minWidth_), c->maxWidth_);
      c->previousWidth_ = c->width_;
      c->Style = static_cast<TTreeListColumnStyle>(rec.style);
      c->ImageIndex = rec.imageIndex;
      c->Layout = static_cast<TTLHeaderColumnLayout>(rec.layout);
      c->margin_ = rec.margin < 0 ? 4 : rec.margin;
      c->Spacing = rec.spacing;
      c->bidiMode_ = static_cast<TTLBiDiMode>(rec.bidi);
      c->options_ = rec.options;
      c->text_ = rec.text;
      c->Hint = rec.hint;
      c->Tag = rec.tag;
      c->alignment_ = static_cast<TTLAlignment>(rec.alignment);
      if (rec.hasColor) c->color_ = rec.color;
      if (rec.hasCaptionAlignment) c->captionAlignment_ = static_cast<TTLAlignment>(rec.captionAlignment);
    }
    // Add has built a map in index order; the stored one replaces it. It was checked to be a
    // permutation, so later repairs leave it as it is.
    columns_.positionMap_ = map;
    columns_.NewColumnWidth = newColumnWidth;
    // Forced, because the update opened above would otherwise keep the edges from being computed.
    columns_.RecomputeLefts(true);
    columns_.EndUpdate();
    autoSizeIndex_ = autoSize;
    background_ = background;
    options_ = keptOptions;
    if (version > 4) {
      // Each limit is bounded by the one before, so 0 <= minimum <= default <= maximum holds
      // whatever was stored.
      maxHeight_ = std::max(maxHeight, 0);
      minHeight_ = std::min(std::max(minHeight, 0), maxHeight_);
      defaultHeight_ = std::min(std::max(defaultHeight, minHeight_), maxHeight_);
      constraints_ = k;
    }
    // Has to follow the limits, which clamp the height. SetOptions comes after the auto-size index
    // is set, since it may fit that column.
    SetHeight(height);
    SetOptions(options);
    style_ = style;
    Font = font;
    // Layouts without these fields keep the header's own, which must still
    // name columns of the loaded set.
    mainColumn_ = columns_.IsValidColumn(mainColumn) ? mainColumn : (columns_.GetCount() ? 0 : ColumnNone);
    // A stored index outside the loaded columns means no sort column, whereas the main column
    // falls back to 0.
    sortColumn_ = columns_.IsValidColumn(sortColumn) ? sortColumn : ColumnNone;
    sortDirection_ = sortDirection;
    ParentFont = parentFont;
    LeaveState(hstStreaming);
  } catch (const ETreeListError&) {
    // The flag must go before the error leaves, or Update and RecalculateHeader would go on
    // holding back their work.
    LeaveState(hstStreaming);
    s.Seek(startPos, SeekOrigin::Begin);
    throw;
  } catch (const EStreamError& e) {
    LeaveState(hstStreaming);
    s.Seek(startPos, SeekOrigin::Begin);
    // Stream errors are passed on as the tree's own error type, so callers meet one kind of
    // failure for short or unreadable data.
    throw ETreeListError(L"Header stream: " + e.Message(), 0);
  }
  // Sent after streaming has ended; ColumnNone stands for the header as a whole, not one column.
  host_.ColumnResized(ColumnNone);
}

}  // namespace treeview
