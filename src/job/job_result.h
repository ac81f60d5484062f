// What one job came to.
#pragma once

namespace flipwise {

enum class JobResult { printed, failed, declined };

}  // namespace flipwise
