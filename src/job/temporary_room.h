// What a job keeps in the folder of temporary files while it prints (the
// backs held for the second pass, a printer's parts until handed over),
// and whether it fits there.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "page/reader.h"
#include "page/settings.h"

namespace flipwise {

// The folder, and the bytes free in it.
struct TemporaryRoom {
  std::string folder;
  std::uint64_t free = 0;
};

// About the bytes the job keeps there at most, from what the analysis
// read: the backs held once, and to a printer the larger side's part with
// all its copies.
std::uint64_t bytes_kept(const Settings& settings, const FileStatistics& stats, bool to_printer);

// What the report says of it: nothing under 100 MB; above, how much and
// where, or when it does not fit, a refusal with both figures (`fits` is
// then false).
std::string room_words(std::uint64_t kept, const std::optional<TemporaryRoom>& room, bool& fits);

// A number of bytes as people read it: "512 KB", "12.3 MB", "34.1 GB".
std::string readable_bytes(std::uint64_t bytes);

}  // namespace flipwise
