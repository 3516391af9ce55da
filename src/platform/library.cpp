/*
 * Wraps the dynamic loader's open and lookup calls, turning a null result into an error.
 */
#include "platform/library.h"

#include <dlfcn.h>

namespace morvela {

Result<void*> open_library(const std::string& file) {
  if (void* h = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL)) return h;
  const char* why = dlerror();
  return Err(why ? std::string(why) : file + ": cannot be loaded");
}

Result<void*> library_symbol(void* library, const char* name) {
  // Discards any older error, so the text read below belongs to this lookup.
  dlerror();
  if (void* p = dlsym(library, name)) return p;
  const char* why = dlerror();
  return Err(why ? std::string(why) : std::string("undefined symbol: ") + name);
}

}  // namespace morvela
