#include "job/temporary_room.h"

#include <algorithm>
#include <cstdio>

namespace flipwise {

std::uint64_t bytes_kept(const Settings& s, const FileStatistics& stats, bool to_printer) {
  // Each line as printed: its margin, its text and CR LF (the line feed
  // counted already).
  const int margin = std::max({0, int{s.odd_left_margin}, int{s.even_left_margin}});
  const auto lines = static_cast<std::uint64_t>(std::max<int64_t>(stats.lines, 0));
  const auto one_copy =
      static_cast<std::uint64_t>(std::max<int64_t>(stats.bytes, 0)) + lines * (margin + 1);
  const std::uint64_t half = one_copy / 2;  // a side holds about half the pages
  // A booklet holds every page, its sides put together from them.
  const std::uint64_t held = s.booklet ? one_copy : s.print_backs ? half : 0;
  const std::uint64_t copies = static_cast<std::uint64_t>(std::max(s.copies, int16_t{1}));
  const std::uint64_t part =
      to_printer ? copies * (s.print_fronts && s.print_backs ? half : one_copy) : 0;
  return held + part;
}

std::string readable_bytes(std::uint64_t bytes) {
  static const char* const units[] = {"KB", "MB", "GB", "TB"};
  double value = static_cast<double>(bytes) / 1000;
  int unit = 0;
  // Steps of 1000, not 1024: 12,345,678 bytes become "12.3 MB". TB is the last unit, however large
  // the value.
  while (value >= 1000 && unit < 3) {
    value /= 1000;
    ++unit;
  }
  char text[32];
  std::snprintf(text, sizeof text, value < 100 && unit > 0 ? "%.1f %s" : "%.0f %s", value,
                units[unit]);
  return text;
}

std::string room_words(std::uint64_t kept, const std::optional<TemporaryRoom>& room, bool& fits) {
  // Unknown room counts as fitting, and nothing is said of it.
  fits = !room || kept <= room->free;
  if (!room) return {};
  // Comes before the 100 MB test, so a small job that does not fit is still told.
  if (!fits)
    return "***** " + room->folder + " has " + readable_bytes(room->free) +
           " free, and this job keeps about " + readable_bytes(kept) +
           " there while it prints: fewer copies (-n), or TMPDIR a folder with more room\n";
  if (kept < 100'000'000) return {};
  return "***** this job keeps about " + readable_bytes(kept) + " in " + room->folder +
         " while it prints\n";
}

}  // namespace flipwise
