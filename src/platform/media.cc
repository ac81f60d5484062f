/*
 * Asks CUPS about a queue's paper over the Scheduler's connection. Both entry points look the
 * queue up by name and then copy its details: queue_media turns the default size into points and
 * names, while queue_takes tries one size and collects the supported ones when there is no match.
 * A failed lookup is not reported as an error: the first gives nullopt, the second a default
 * MediaCheck, which counts the paper as taken.
 */
#include "platform/media.h"

#include <cups/cups.h>

#include <algorithm>
#include <memory>

namespace flipwise {
namespace {

// Sizes come in hundredths of a millimetre.
double points(int hundredths) { return hundredths * 72.0 / 2540; }

// The name a reader knows a size by: its short one where it has one.
std::string shown_name(const pwg_media_t* size, const std::string& pwg) {
  // For iso_a4_210x297mm this gives "A4"; a null `size`, or one without a short name, falls back
  // to `pwg`.
  return size && size->ppd ? size->ppd : pwg;
}

struct DestFree {
  void operator()(cups_dest_t* dest) const { cupsFreeDests(1, dest); }
};
struct InfoFree {
  void operator()(cups_dinfo_t* info) const { cupsFreeDestInfo(info); }
};
using Dest = std::unique_ptr<cups_dest_t, DestFree>;
using Info = std::unique_ptr<cups_dinfo_t, InfoFree>;

Dest named_dest(Scheduler& scheduler, const std::string& queue) {
  scheduler.begin_request();
  return Dest(cupsGetNamedDest(scheduler.http(), queue.c_str(), nullptr));
}

}  // namespace

std::optional<PaperSize> queue_media(Scheduler& scheduler, const std::string& queue) {
  const Dest dest = named_dest(scheduler, queue);
  if (!dest) return std::nullopt;
  if (const Info info{cupsCopyDestInfo(scheduler.http(), dest.get())}) {
    cups_size_t size{};
    if (cupsGetDestMediaDefault(scheduler.http(), dest.get(), info.get(), 0, &size) &&
        size.width > 0 && size.length > 0) {
      // By its size: the queue's own name may say more ("..._borderless").
      const pwg_media_t* known = pwgMediaForSize(size.width, size.length);
      const std::string pwg = known && known->pwg ? known->pwg : size.media;
      // A4 comes as 21000 by 29700 and leaves as about 595.3 by 841.9 points.
      return PaperSize{points(size.width), points(size.length), shown_name(known, pwg), pwg};
    }
  }
  // A queue without a driver still has the media it was set up with.
  const char* named = cupsGetOption("media", dest->num_options, dest->options);
  if (!named) return std::nullopt;
  // The option may hold a PWG name or an older one such as na-letter, so both tables are tried.
  const pwg_media_t* size = pwgMediaForPWG(named);
  if (!size) size = pwgMediaForLegacy(named);
  if (!size || size->width <= 0 || size->length <= 0 || !size->pwg) return std::nullopt;
  return PaperSize{points(size->width), points(size->length), shown_name(size, size->pwg),
                   size->pwg};
}

MediaCheck queue_takes(Scheduler& scheduler, const std::string& queue, const std::string& pwg) {
  const Dest dest = named_dest(scheduler, queue);
  if (!dest) return {};
  const Info info{cupsCopyDestInfo(scheduler.http(), dest.get())};
  if (!info) return {};
  ipp_attribute_t* supported =
      cupsFindDestSupported(scheduler.http(), dest.get(), info.get(), CUPS_MEDIA);
  if (!supported || ippGetCount(supported) == 0) return {};
  cups_size_t size{};
  // Nonzero means a match, so the default answer stands and no list is built.
  if (cupsGetDestMediaByName(scheduler.http(), dest.get(), info.get(), pwg.c_str(),
                             CUPS_MEDIA_FLAGS_DEFAULT, &size))
    return {};
  MediaCheck check{false, shown_name(pwgMediaForPWG(pwg.c_str()), pwg), {}};
  for (int i = 0; i < ippGetCount(supported); ++i) {
    const char* name = ippGetString(supported, i, nullptr);
    // Entries such as custom_min_ and custom_max_ give the bounds of a range, not a paper to
    // offer.
    if (!name || std::string_view(name).starts_with("custom_")) continue;
    const std::string shown = shown_name(pwgMediaForPWG(name), name);
    // Different names can share one shown name; it is listed once, in the printer's order.
    if (std::find(check.sizes.begin(), check.sizes.end(), shown) == check.sizes.end())
      check.sizes.push_back(shown);
  }
  return check;
}

}  // namespace flipwise
