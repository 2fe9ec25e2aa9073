#include "archive/detect.h"
