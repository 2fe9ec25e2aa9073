/*
 * Keeps one process-wide holder search in a function-local static, built on first use, so setting
 * it early in startup works.
 */
#include "shell/system/in_use_holder_search.h"

#include <utility>

namespace shell {

namespace {

TInUseHolderSearch& Search() {
  static TInUseHolderSearch search;
  return search;
}

}  // namespace

void SetInUseHolderSearch(TInUseHolderSearch search) { Search() = std::move(search); }

const TInUseHolderSearch& InUseHolderSearch() { return Search(); }

}  // namespace shell
