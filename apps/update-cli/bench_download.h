#pragma once
#include <string>

#include "base/console.h"

namespace apps {

// Downloads `url` through a bare 64 KB InternetReadFile loop into memory,
// through the same loop into a file, through THttpFetch (as the update run
// does) and through THTTPGet, and times a bare 64 KB write loop of as many
// bytes to a file; five rounds in turn. Prints each one's best time and its
// ratio to the bare loop; the two downloads also their ratio to the bare
// loop into a file, which does the writing they must do.
int BenchDownload(const base::DriverInfo& driver, const std::wstring& url);

}  // namespace apps
