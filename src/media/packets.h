#pragma once
// A media file's real length, from where its packets end, for files whose
// container guesses its length or tells none.
#include <cstdint>
#include <optional>
#include <string>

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

// How the lengths were had since the process started (for tests and
// benchmarks): reads of a file's tail (each widening counts), reads of a
// whole file, and lengths answered from those kept.
struct PacketReads {
  uint64_t tails = 0, wholes = 0, kept = 0;
};
PacketReads packet_reads();

}  // namespace morvela
