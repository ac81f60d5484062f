// The process exit statuses, one meaning each.
#pragma once

namespace flipwise {

enum class ExitStatus {
  ok = 0,        // every job printed
  declined = 1,  // the operator answered n at the format question
  failure = 2,   // a job could not be printed (input, output, spooler)
};

}  // namespace flipwise
