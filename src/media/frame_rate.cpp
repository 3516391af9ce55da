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
  std::sort(ticks.begin(), ticks.end());
  // t[j] - t[i] ticks lie within one second while (t[j] - t[i]) * num < den.
  int64_t most = 0;
  size_t first = 0;
  for (size_t last = 0; last < ticks.size(); ++last) {
    while ((static_cast<__int128>(ticks[last]) - ticks[first]) * tb_num >= tb_den) ++first;
    most = std::max<int64_t>(most, static_cast<int64_t>(last - first + 1));
  }
  return most;
}

}  // namespace morvela
