#pragma once
// A picture's frame rate when the rate its stream states cannot be the
// picture's. A browser's recorder (MediaRecorder) writes each frame at the
// millisecond it was captured, in a 1 ms time base, without durations: the
// stated rate is then the time base's 1000 fps (an MP4 remux's 16000), or a
// guess from the first few frames. Such a picture is given the common rate
// that holds its busiest second.
#include <cstdint>
#include <optional>
#include <vector>

namespace morvela {

// What a picture stream states of its rate.
struct StatedRate {
  double rate = 0;              // its real base rate (ffprobe's r_frame_rate)
  double ticks_per_second = 0;  // one over its time base; 0 when unknown
  bool average = false;         // it states an average rate (avg_frame_rate)
};

// What one pass over the picture's packets counts.
struct PictureCount {
  // The most frames whose times fall within one whole second of the timeline.
  int64_t most_in_a_second = 0;
  // Whether its packets carry durations of their own.
  bool durations = false;
};

// Whether the stated rate is beyond any picture's: above 240 fps, or one
// frame per tick of the time base and above 120 fps.
bool rate_beyond_a_picture(const StatedRate& stated);

// Whether the picture's packets must be counted before its rate is known:
// the stated rate is beyond a picture's, or no average is stated (and only
// the packets tell whether they carry durations).
bool rate_needs_count(const StatedRate& stated);

// The rate for a picture whose busiest second holds `frames`: the smallest
// of 24, 25, 30, 50 and 60 fps that holds them, else the count itself.
double rate_holding(int64_t frames);

// The picture's rate: the stated one, unless it is beyond a picture's, or no
// average is stated and the packets carry no durations; then the rate that
// holds the counted busiest second. The stated rate when nothing was counted.
double picture_rate(const StatedRate& stated, const std::optional<PictureCount>& count);

// The most of these frame times (in ticks of num/den seconds, in any order)
// that fall within one whole second of the timeline, [k s, k + 1 s). Not any
// second-long window: a camera's frames jitter by a millisecond or two, and
// a window from a late frame to an early one would hold a frame more than
// the camera gives, so a 30 fps recording would read as 50.
int64_t most_in_a_second(std::vector<int64_t> ticks, int64_t tb_num, int64_t tb_den);

}  // namespace morvela
