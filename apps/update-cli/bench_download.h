#pragma once
#include <string>

#include "base/console.h"

// Downloads `url` once through THTTPGet and once through a bare 64 KB
// InternetReadFile loop, and prints both times.
int BenchDownload(const DriverInfo& driver, const std::wstring& url);
