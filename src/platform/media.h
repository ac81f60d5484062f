// The paper of a printer queue: the size it prints on when a job names
// none, and whether it takes a size a job names.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/paper.h"
#include "platform/scheduler.h"

namespace flipwise {

// The queue's default paper, when it has one, named as the report names
// it ("Letter", else the printer's own name for it).
std::optional<PaperSize> queue_media(Scheduler& scheduler, const std::string& queue);

// Whether the queue's printer takes the paper a printer knows as `pwg`:
// `sizes` lists what it takes when it does not. A printer that lists no
// paper takes any.
struct MediaCheck {
  bool takes = true;
  std::string asked;  // `pwg` as the report names it ("A4")
  std::vector<std::string> sizes;
};
MediaCheck queue_takes(Scheduler& scheduler, const std::string& queue, const std::string& pwg);

}  // namespace flipwise
