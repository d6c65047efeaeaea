// How the setup and the uninstaller end: the codes scripts and deployment
// tools read, and the one way out of the process.
#pragma once

namespace kw {

// Exit codes of the process. The setup reports how it ended so that scripts
// and deployment tools running a silent setup can tell success from failure.
enum ExitCode : int {
  kExitSuccess = 0,
  kExitCorruptSetup = 1,     // damaged setup file (CorruptSetupExit)
  kExitCancelled = 2,        // cancelled or declined by the user
  kExitRequirementNotMet = 3,  // prerequisite or previous-version demand not met
  kExitFatalFileError = 4,   // fatal error in the file stage
  kExitInstalledWithErrors = 5,  // installed, but an action reported an error
};

// Thrown by CorruptSetupExit and EarlyExit after their clean-up; only the
// program entry (and the test harness) catches it. Deliberately not derived
// from std::exception, so that no generic handler swallows it.
struct ProcessExit {
  int code;
};

}  // namespace kw
