// The Windows subset that the library and its hosts use, provided for POSIX.
#pragma once

#include "posixwin/types.h"
#include "posixwin/com.h"
#include "posixwin/gdi.h"
#include "posixwin/nls.h"
#include "posixwin/sync.h"
