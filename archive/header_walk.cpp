/*
 * Picks the header walk that fits an archive type, runs it once and returns its result, and works
 * out the file name of the next volume in a set. One table ties the types to the walk methods, and
 * both the "is it listed" test and the run look types up there, so the two cannot disagree. The
 * volume naming stands apart: it works on the name alone and touches no file.
 */
#include "archive/header_walk.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <vector>

#include "archive/header_walker.h"
#include "archive/messages.h"
#include "base/text.h"
using namespace base;

namespace arc {

bool IsWalkedArcType(TArcType type) { return walk::Walker::FindWalk(type) != nullptr; }

namespace {

// Where the extension of the last path element starts ("" has none).
size_t ExtensionDot(const std::wstring& name) {
  const size_t base = name.find_last_of(L"/\\");
  const size_t dot = name.rfind(L'.');
  // A dot before the last separator belongs to a folder: "a.b/c" has no extension.
  if (dot == std::wstring::npos || (base != std::wstring::npos && dot < base)) return std::wstring::npos;
  return dot;
}

// Adds one to the decimal number that ends `digits`, keeping its width
// (and growing it when every digit was 9).
std::wstring Increment(std::wstring digits) {
  for (size_t i = digits.size(); i-- > 0;) {
    if (digits[i] != L'9') {
      ++digits[i];
      return digits;
    }
    digits[i] = L'0';
  }
  // Reached only when every digit was 9 and is now 0, so "99" becomes "100"; an empty string gives
  // "1".
  return L"1" + digits;
}

bool IsDigit(wchar_t c) { return c >= L'0' && c <= L'9'; }

// ".r00" style: the letter kept (or moved on after 99), the number counted up.
std::wstring NextLetterNumber(const std::wstring& name, size_t dot, wchar_t firstLetter, int firstNumber) {
  const std::wstring ext = name.substr(dot + 1);
  if (ext.size() == 3 && IsDigit(ext[1]) && IsDigit(ext[2])) {
    int n = (ext[1] - L'0') * 10 + (ext[2] - L'0') + 1;
    wchar_t letter = ext[0];
    // Two digits hold no more than 99, so "x.r99" is followed by "x.s00".
    if (n > 99) {
      n = 0;
      ++letter;
    }
    wchar_t buf[4] = {letter, static_cast<wchar_t>(L'0' + n / 10), static_cast<wchar_t>(L'0' + n % 10), 0};
    return name.substr(0, dot + 1) + buf;
  }
  // Any other extension counts as the first volume: "x.rar" gives "x.r00", and "x.arj" gives
  // "x.a01".
  wchar_t buf[4] = {firstLetter, static_cast<wchar_t>(L'0' + firstNumber / 10),
                    static_cast<wchar_t>(L'0' + firstNumber % 10), 0};
  return name.substr(0, dot + 1) + buf;
}

}  // namespace

std::wstring NextWalkVolumeName(TArcType type, const std::wstring& name, bool newRarNaming) {
  size_t dot = ExtensionDot(name);
  if (dot == std::wstring::npos) {
    // A real dot always lies below the length, so this value marks a name without extension in the
    // tests below.
    dot = name.size();
  }
  switch (type) {
    case atRar:
    case atRarExe: {
      if (newRarNaming) {
        // name.part1.rar -> name.part2.rar: the last digits before the
        // extension, counted up in their width.
        size_t end = dot;
        size_t begin = end;
        while (begin > 0 && IsDigit(name[begin - 1])) --begin;
        // The result ends in ".rar" whatever the extension was: "a.part9.exe" gives
        // "a.part10.rar". Without digits there, the older naming below applies.
        if (begin < end) return name.substr(0, begin) + Increment(name.substr(begin, end - begin)) + L".rar";
      }
      if (dot == name.size()) return name + L".r00";
      return NextLetterNumber(name, dot, L'r', 0);
    }
    case atAce:
    case atAceExe:
      if (dot == name.size()) return name + L".c00";
      return NextLetterNumber(name, dot, L'c', 0);
    case atArj:
    case atArjExe:
      if (dot == name.size()) return name + L".a01";
      return NextLetterNumber(name, dot, L'a', 1);
    default: return std::wstring();
  }
}

namespace walk {

const TWalkFormat* Walker::FindWalk(TArcType type) {
  // Which walk lists which types.
  static const TWalkFormat kFormats[] = {
      {{atRar, atRarExe}, &Walker::Rar},
      {{atAce, atAceExe}, &Walker::Ace},
      {{atArj, atArjExe}, &Walker::Arj},
      {{atCab, atCabExe}, &Walker::Cab},
      {{atLha, atLhaExe, atLzh, atLzhExe}, &Walker::Lha},
      {{atZoo}, &Walker::Zoo},
      {{atArc, atArcExe, atPak, atPakExe}, &Walker::ArcPak},
      {{atTar}, &Walker::Tar},
      {{atGZip}, &Walker::GZip},
      {{atUUE}, &Walker::Uue},
      {{atHA}, &Walker::Ha},
      {{atBh, atBhExe}, &Walker::Bh},
      {{atMsGZ}, &Walker::MsGZ},
  };
  // The table is static, so the pointer handed out stays valid after the call.
  for (const TWalkFormat& f : kFormats)
    if (std::find(f.types.begin(), f.types.end(), type) != f.types.end()) return &f;
  return nullptr;
}

THeaderWalkResult Walker::Run() {
  if (const TWalkFormat* f = FindWalk(setup_.type))
    (this->*(f->walk))();
  else
    Fail(kInvalidArchiveType, ArcTypeName(setup_.type) + L", not listed");
  // Runs after a failed walk too, and before the entry count is read.
  FlushPending();
  result_.entries = emitted_;
  return result_;
}

}  // namespace walk

THeaderWalkResult WalkArchiveHeaders(TStream& archive, const THeaderWalkSetup& setup) {
  return walk::Walker(archive, setup).Run();
}

}  // namespace arc
