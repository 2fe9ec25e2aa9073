// Any bytes as an archive of each type the header walk lists: the first byte
// picks the type, the second where the bytes split into a first and a second
// volume. The walk must end, report only entries whose header lies inside
// the file that holds it, and end on one of its own error codes.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "archive/header_walk.h"
#include "archive/messages.h"
#include "base/stream.h"
using namespace base;

namespace {

const arc::TArcType kTypes[] = {arc::atRar,  arc::atRarExe, arc::atAce, arc::atArj, arc::atCab,
                                arc::atLha,  arc::atZoo,    arc::atArc, arc::atPak, arc::atTar,
                                arc::atGZip, arc::atUUE,    arc::atHA,  arc::atBh,  arc::atMsGZ};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const arc::TArcType type = kTypes[data[0] % (sizeof kTypes / sizeof kTypes[0])];
  const std::string bytes(reinterpret_cast<const char*>(data + 2), size - 2);
  const size_t split = bytes.empty() ? 0 : (static_cast<size_t>(data[1]) * bytes.size()) / 255;
  const std::string first = data[1] == 255 ? bytes : bytes.substr(0, split);
  const std::string second = data[1] == 255 ? std::string() : bytes.substr(split);
  TMemoryStream archive;
  archive.Write(first.data(), static_cast<int64_t>(first.size()));
  int volumes = 0;
  arc::THeaderWalkSetup setup;
  setup.type = type;
  setup.archiveFile = L"in/a.rar";
  setup.onEntry = [&](const arc::THeaderWalkEntry& w) {
    const int64_t limit = static_cast<int64_t>(std::max(first.size(), second.size()));
    if (w.offset < 0 || w.offset > limit) abort();
    if (w.entry.name.size() > 1000000) abort();
    return true;
  };
  setup.nextVolume = [&](std::wstring&, int number, bool& cancelled) -> std::unique_ptr<TStream> {
    cancelled = false;
    if (number != volumes + 2) abort();
    // One more volume, then the same bytes again until the walk gives up.
    ++volumes;
    if (volumes > 3) return nullptr;
    auto s = std::make_unique<TMemoryStream>();
    s->Write(second.data(), static_cast<int64_t>(second.size()));
    return s;
  };
  const arc::THeaderWalkResult r = arc::WalkArchiveHeaders(archive, setup);
  if (r.code != 0 && r.code != arc::kBadFileHeader && r.code != arc::kInvalidArchiveType && r.code != arc::kOpenError)
    abort();
  if (r.entries < 0) abort();
  return 0;
}
