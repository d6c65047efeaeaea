// Programs the setup script names to run at fixed moments, and the start of
// a program that the setup waits for.
#pragma once

#include <string>

#include "form/form.h"

namespace kw {

// The moments at which [Commands] records are looked at.
enum CommandStage : int {
  kCommandsBeforeInstallation = 0,
  kCommandsAfterFolderSelect = 1,
  kCommandsAfterInstallation = 2,  // also records the uninstallation commands
};

// The longest command line a process can be started with (the terminating
// zero not counted).
inline constexpr size_t kMaxCommandLine = 32766;

// Starts `program` (quoted on the command line) with `parameters` in the
// program's folder and waits for its end. False when it did not start; a
// command line longer than the system takes is not cut but refused, with a
// log line.
bool RunAndWait(TForm1& form, const std::string& program, const std::string& parameters, int showMode);

// Start-up: every record due before the installation, each preceded by the
// data-archive prompt when it needs an archive that is not there; a cancelled
// prompt ends the setup (EarlyExit). Redirection is off around the records
// for a 64-bit setup.
void RunCommandsBeforeInstallation(TForm1& form);

// Next has left the destination page: the records due after the folder
// choice, each finished before the next when it waits.
void RunFolderSelectCommands(TForm1& form);

}  // namespace kw
