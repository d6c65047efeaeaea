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
//                        details by kind (in this order; a detail may be missing):
//                          file written             size, replaced
//                          file copied              from, size, replaced
//                          attributes set           attributes
//                          registry key created, registry key deleted   view ("64-bit" only)
//                          registry value set       view, name, type, data, replaced
//                          registry value deleted   view, name
//                          INI value written        section, key, value, new file
//                          shortcut saved           target, arguments, description, working folder,
//                                                   icon file, icon index, show command, replaced
//                          broadcast                area (WM_SETTINGCHANGE only)
//                          COM server registered    result ("registered", "refused twice")
//                          opened                   parameters, folder, show
//                          program started          folder, show
//                          program awaited          limit, ended
//                          restart requested        granted
//                          message box              caption, buttons, icon, answer
//                          overwrite question       answer
//                          open-file dialog         file name, chosen, answer ("Open", "Cancel");
//                                                   the subject is the dialog's filter
//                        show is the show-window number (0 hidden, 1 normal, 2 minimized,
//                        3 maximized); the other kinds have no details. effectsUnknown is
//                        true for opened, program started, COM server (un)registered and
//                        type library (un)registered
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
