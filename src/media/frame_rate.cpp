/*
 * Decides whether a stream's stated rate can be believed and, if not, derives one from its packet
 * times. rate_needs_count tells whether counting is needed, most_in_a_second does the counting,
 * and picture_rate makes the final choice from both.
 */
#include "media/frame_rate.h"

#include <algorithm>
#include <cmath>

namespace morvela {

bool rate_beyond_a_picture(const StatedRate& stated) {
  if (stated.rate > 240) return true;
  bool one_per_tick = stated.ticks_per_second > 0 &&
                      std::fabs(stated.rate - stated.ticks_per_second) <= 1e-9 * stated.ticks_per_second;
  return one_per_tick && stated.rate > 120;
}

bool rate_needs_count(const StatedRate& stated) { return !stated.average || rate_beyond_a_picture(stated); }

double rate_holding(int64_t frames) {
  // 31 frames give 50, while 61 exceed the list and give 61.
  for (int rate : {24, 25, 30, 50, 60})
    if (frames <= rate) return rate;
  return static_cast<double>(frames);
}

double picture_rate(const StatedRate& stated, const std::optional<PictureCount>& count) {
  if (!count) return stated.rate;
  if (rate_beyond_a_picture(stated) || (!stated.average && !count->durations))
    return rate_holding(count->most_in_a_second);
  return stated.rate;
}

int64_t most_in_a_second(std::vector<int64_t> ticks, int64_t tb_num, int64_t tb_den) {
  if (ticks.empty() || tb_num <= 0 || tb_den <= 0) return 0;
  // Each frame's whole second of the timeline: floor(t * num / den).
  std::vector<int64_t> seconds;
  seconds.reserve(ticks.size());
  for (int64_t t : ticks) {
    // The product of two 64-bit values can overflow 64 bits, so it is formed in 128.
    __int128 scaled = static_cast<__int128>(t) * tb_num;
    __int128 second = scaled / tb_den;
    // Division truncates toward zero; tick -1 at 1/1000 would land in second 0 instead of -1.
    if (scaled % tb_den != 0 && scaled < 0) --second;
    seconds.push_back(static_cast<int64_t>(second));
  }
  // Sorting puts equal seconds side by side, so the longest run is the busiest second.
  std::sort(seconds.begin(), seconds.end());
  int64_t most = 0;
  for (size_t first = 0; first < seconds.size();) {
    size_t last = first;
    while (last < seconds.size() && seconds[last] == seconds[first]) ++last;
    most = std::max<int64_t>(most, static_cast<int64_t>(last - first));
    first = last;
  }
  return most;
}

}  // namespace morvela
