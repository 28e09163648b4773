#include "render/trace.h"

void WriteTrace(const char*, const char*, ...) {}
