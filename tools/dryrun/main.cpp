// kwsetup-dryrun: shows every change a setup file would make to a Windows
// machine, by running the engine against an in-memory machine.
#include <iostream>
#include <string>
#include <vector>

#include "dryrun/dry_run.h"
#include "dryrun/report.h"

namespace {

// Exit codes for a command line that cannot be used and for a setup file that RunDry could not
// run. Every other path returns 0 after --help, or the setup's own exit code.
constexpr int kUsageError = 64;
constexpr int kUnreadableInput = 66;

constexpr const char* kUsage = R"(usage: kwsetup-dryrun SETUP.EXE [switches as for setup.exe] [options]

Runs the setup file's engine against an in-memory Windows machine in a
throw-away folder and prints every change it would make, in order: folders,
files, registry keys and values, INI values, message boxes, started and
opened programs, the uninstall data, the log and the exit code. Nothing is
written outside the throw-away folder. The exit code is the setup's own.

Switches /S, /L, /N and /P FOLDER go to the setup as on Windows. Without /S
(and without SilentInstall=1 in the script) the wizard is walked as a person
accepting every page as offered would, and the report lists those choices.

Options:
  --json              one JSON document instead of text (schema in README)
  --all               also list the changes inside the setup's work folder
  --windows VERSION   95, 98, ME, NT4, 2000, XP, 2003, Vista, 2008, 7, 2008R2,
                      8, 8.1, 10 (default) or 11: folder layout and version
  --64bit, --32bit    64-bit Windows (default) or 32-bit Windows
  --admin, --no-admin the user has administrator rights (default) or not
  --online, --offline web addresses open (default) or not
  --language ID       the system's language id, such as 1031 (default 1033)
  --file PATH[=TEXT]  a file that exists before the setup runs
  --registry ROOT\KEY*?NAME*?DATA
                      a registry value that exists (DATA dword:N for a number,
                      expand:TEXT for a REG_EXPAND_SZ)
  --machine FILE      options from a file, one per line: NAME or NAME=VALUE
                      (for example "windows=7", "no-admin", "language=1031")
)";

}  // namespace

int main(int argc, char** argv) {
  kw::dryrun::DryRunRequest request;
  kw::dryrun::ReportOptions report;
  // Options and positional arguments may be mixed in any order. The first argument without a
  // leading "--" is the setup file, and every later one goes to the setup in order. A single-dash
  // argument such as "/S" or "-x" counts as positional; only "-h" is handled as an option.
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    if (argument == "--help" || argument == "-h") {
      std::cout << kUsage;
      return 0;
    }
    if (argument.rfind("--", 0) != 0) {
      if (request.setupFile.empty()) {
        request.setupFile = argument;
      } else {
        request.arguments.push_back(argument);
      }
      continue;
    }
    std::string name = argument.substr(2);
    std::string value;
    // A value may be attached, as in "--windows=7", or given as the next argument when TakesValue
    // says so. A switch written with "=VALUE" keeps that value, and ApplyOption decides whether it
    // is accepted.
    if (const size_t equals = name.find('='); equals != std::string::npos) {
      value = name.substr(equals + 1);
      name = name.substr(0, equals);
    } else if (kw::dryrun::TakesValue(name)) {
      if (i + 1 >= argc) {
        std::cerr << "kwsetup-dryrun: --" << name << " needs a value\n";
        return kUsageError;
      }
      // Pre-incrementing i consumes the value, so in "--language 1031" the 1031 is never taken as
      // the setup file.
      value = argv[++i];
    }
    // Only json and all are report options. Every other name goes to the machine, and any error
    // text from ApplyOption stops the run.
    if (name == "json") {
      report.json = true;
    } else if (name == "all") {
      report.workFolder = true;
    } else if (auto error = kw::dryrun::ApplyOption(request.machine, name, value)) {
      std::cerr << "kwsetup-dryrun: " << *error << "\n";
      return kUsageError;
    }
  }
  // Without a setup file the usage text goes to stderr rather than stdout, together with the usage
  // error code.
  if (request.setupFile.empty()) {
    std::cerr << kUsage;
    return kUsageError;
  }
  std::string error;
  const auto result = kw::dryrun::RunDry(request, error);
  if (!result) {
    std::cerr << "kwsetup-dryrun: " << error << "\n";
    return kUnreadableInput;
  }
  kw::dryrun::WriteReport(std::cout, request, *result, report);
  // The report is written first, then the setup's exit code becomes this process's exit code.
  return result->exitCode;
}
