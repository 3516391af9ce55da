// Linked into the speech suite only: the benchmarks share the model
// generator but keep every processor.
#include <sched.h>

namespace morvela::test {

// whisper.cpp uses all processors but two, and ggml's worker threads meet
// after every step of the model: on a machine busy with other builds each
// step waits for the thread that was scheduled last. The speech tests (and
// the harness processes they start, which inherit the mask) stay on two
// processors, which gives one decoding thread.
static const bool kPinned = [] {
  cpu_set_t have;
  CPU_ZERO(&have);
  if (sched_getaffinity(0, sizeof have, &have) != 0) return false;
  cpu_set_t two;
  CPU_ZERO(&two);
  int n = 0;
  for (int c = 0; c < CPU_SETSIZE && n < 2; c++)
    if (CPU_ISSET(c, &have)) {
      CPU_SET(c, &two);
      n++;
    }
  return sched_setaffinity(0, sizeof two, &two) == 0;
}();

}  // namespace morvela::test
