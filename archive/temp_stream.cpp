#include "archive/temp_stream.h"
