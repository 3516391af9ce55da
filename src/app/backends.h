#pragma once

namespace morvela {

// Loads ggml's compute back ends. Debian's ggml ships its CPU back end as a
// module loaded at run time; without this, creating a speech-model context
// aborts. Call once, early, in every program that may run a model.
void load_compute_backends();

}  // namespace morvela
