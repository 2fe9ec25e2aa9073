#include "archive/file_scan.h"
