// The signals that end the program (Ctrl-C, SIGTERM, ...), as a job that
// waits for its printer holds them, to cancel what it handed over first.
#pragma once

namespace flipwise {

class SignalGate {
 public:
  virtual ~SignalGate() = default;
  // From now on an ending signal is kept for the job instead of ending the
  // program at once.
  virtual void hold() = 0;
  // The signal kept since hold(), or 0.
  virtual int held() const = 0;
  // Ends the program as `signal` does: the terminal set back, the line set
  // to say on a signal said, the status 128 + signal. Returns in tests only.
  virtual void end_by(int signal) = 0;
  // Back to ending the program at once; a signal kept meanwhile ends it now.
  virtual void release() = 0;
};

}  // namespace flipwise
