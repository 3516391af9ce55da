#pragma once
// What a media file's packets tell that its header does not: its real length,
// from where its packets end, for files whose container guesses its length or
// tells none; and how many frames its picture holds in its busiest second,
// for a picture whose stated rate cannot be its own.
#include <cstdint>
#include <optional>
#include <string>

#include "media/frame_rate.h"

namespace morvela {

// Where the packets of the picture (none when `audio_only`, and never a
// cover picture) and the sound end, from the first packet's time, read
// without decoding anything and given to the microsecond. A Matroska or WebM
// file, whose clusters each carry their time, and a FLAC file, whose frames
// each carry their number, are read from their last megabytes; any other
// file, or one whose last megabytes hold no cluster or frame (the tail is
// widened first, up to 256 MiB), from its start.
// Nothing when libavformat is missing, the file does not open with it, or no
// packet tells its time. Blocks the calling thread.
// A length found is kept for the session by the file's path, size and
// modification time, and callers that ask while it is measured wait for it.
std::optional<double> packets_length(const std::string& path, bool audio_only);

// The same length from the last megabytes alone, which packets_length tries
// first: nothing for a format whose clusters or frames do not carry their own
// time, a file no longer than that, or last megabytes that begin no cluster
// or frame.
std::optional<double> tail_packets_length(const std::string& path, bool audio_only);

// The picture's packets (the first picture stream that is not a cover)
// counted in one pass over the whole file, without decoding anything: the
// most frames whose times fall within one second, and whether they carry
// durations of their own. `with_length`: the same pass reads the sound's
// packets too and gives the file's length as packets_length would, for a
// file that tells none. Nothing where packets_length gives nothing, or for a
// file without a picture. Kept and waited for as packets_length's lengths.
struct PacketCount {
  std::optional<double> length;
  std::optional<PictureCount> picture;
};
PacketCount count_picture_packets(const std::string& path, bool with_length);

// How the answers were had since the process started (for tests and
// benchmarks): reads of a file's tail (each widening counts), reads of a
// whole file (for a length or a count), answers given from those kept, and
// the whole reads that counted a picture.
struct PacketReads {
  uint64_t tails = 0, wholes = 0, kept = 0, pictures = 0;
};
PacketReads packet_reads();

}  // namespace morvela
