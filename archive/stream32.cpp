#include "archive/stream32.h"
