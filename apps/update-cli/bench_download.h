#pragma once
#include <string>

#include "base/console.h"

// Downloads `url` through a bare 64 KB InternetReadFile loop, through
// THttpFetch (as the update run does) and through THTTPGet, three rounds in
// turn, and prints each way's best time and its ratio to the bare loop.
int BenchDownload(const DriverInfo& driver, const std::wstring& url);
