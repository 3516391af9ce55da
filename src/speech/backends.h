#pragma once

namespace morvela::speech {

// Loads ggml's compute back ends, once per process. Debian's ggml ships its
// CPU back end as a module loaded at run time; without it, creating a speech
// model or voice-detector context aborts. Start-up calls it early; every path
// that creates a context calls it too, so a program that skipped start-up
// still works.
void load_backends();

}  // namespace morvela::speech
