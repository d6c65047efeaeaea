// A dry run: the real engine runs a real setup file against the fake
// platform in a throw-away folder, and what it changed on the fake machine
// is collected for a report. Nothing outside that folder is written.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "dryrun/machine.h"
#include "platform/fake/change_journal.h"

namespace kw::dryrun {

struct DryRunRequest {
  std::string setupFile;               // on this machine
  std::vector<std::string> arguments;  // as setup.exe would get them
  Machine machine;
};

// A choice a person would have made on a wizard page, taken as offered.
struct AssumedChoice {
  std::string page;
  std::string choice;
  std::string value;
};

struct ReportedChange {
  fake::ChangeEvent event;
  // Inside the setup's own work folder, which is removed at exit.
  bool inWorkFolder = false;
};

struct DryRunResult {
  std::string modulePath;  // where the fake machine holds the setup file
  std::string workDir;     // the setup's work folder, empty when none was chosen
  bool silent = false;     // a silent setup (/S or SilentInstall)
  bool wizard = false;     // the setup would have shown its wizard
  std::vector<AssumedChoice> assumed;
  std::vector<ReportedChange> changes;  // in the order they happened
  // The uninstall data as it reached the installation folder, with its path.
  std::string uninstallDataPath;
  std::string uninstallData;
  std::vector<std::string> log;  // the setup's log lines (kept also without /L)
  std::vector<std::string> notes;
  int exitCode = 0;
};

// Runs the setup; nullopt (with `error`) when the setup file cannot be read.
std::optional<DryRunResult> RunDry(const DryRunRequest& request, std::string& error);

// The change kinds whose own effects a dry run cannot know: what a started
// program, an opened document or a registered component does is up to them.
bool EffectsUnknown(const std::string& kind);

// What an exit code means (README "Exit codes").
const char* ExitMeaning(int code);

}  // namespace kw::dryrun
