// The dry run's report: readable text, or one JSON document.
//
// JSON (format "kwsetup-dryrun", version 1); texts are converted from the
// system's ANSI code page (Windows-1252) to UTF-8:
//   format, version      "kwsetup-dryrun", 1
//   setupFile            the setup file as given on the command line
//   modulePath           where the fake machine held it ("C:\Setup\NAME")
//   arguments            [text]: the switches the setup got
//   machine              {windows, bits (32 or 64), admin (bool), language (number)}
//   mode                 "silent", "wizard", or "start-up" (start-up ended the process
//                        before a wizard or silent run)
//   assumed              [{page, choice, value}]: page choices taken as offered (wizard mode)
//   changes              [{stage, kind, subject, details, effectsUnknown[, workFolder]}] in the
//                        order they happened; stage is "start-up", a task line of the
//                        installing page ("Installing files..."), or "exit"; kind names the
//                        change ("file written", "registry value set"...: see change_journal.h),
//                        subject what changed (a path, a key), details an object of texts
//                        whose names depend on the kind; effectsUnknown is true where what
//                        happens next is up to another program (a started or opened file, a
//                        component's own registration code); changes inside the work folder
//                        are listed only with --all, then with workFolder true
//   workDir              the setup's work folder, removed at exit ("" when none)
//   workFolderOperations number of changes inside it
//   uninstallData        null, or {path, lines: [text]}: Uninstall.ini as placed
//   log                  [text]: the setup's log lines, also without /L
//   notes                [text]: what the dry run had to assume beyond the machine
//   exitCode, exitMeaning  the process exit code and its meaning
#pragma once

#include <ostream>
#include <string>

#include "dryrun/dry_run.h"

namespace kw::dryrun {

struct ReportOptions {
  bool json = false;
  bool workFolder = false;  // also list the changes inside the work folder
};

void WriteReport(std::ostream& out, const DryRunRequest& request, const DryRunResult& result,
                 const ReportOptions& options);

// A text in Windows-1252 as UTF-8.
std::string Utf8FromAnsi(const std::string& text);

}  // namespace kw::dryrun
