#pragma once
// Shared libraries opened while the program runs, for the parts of it that a
// machine may lack (or that cost too much to load at every start).
#include <string>

#include "common/result.h"

namespace morvela {

// Opens a shared library by file name (searched as the dynamic loader does)
// or by path; the error is the loader's reason.
Result<void*> open_library(const std::string& file);
// A function of an opened library or of one it brings in; the error is the
// loader's reason.
Result<void*> library_symbol(void* library, const char* name);

}  // namespace morvela
