// The machine a dry run pretends to be: the facts the fake platform answers
// with, set from command-line options or a machine file, and put onto a
// FakePlatform before the setup starts.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/fake/fake_platform.h"

namespace kw::dryrun {

struct ExistingRegistryValue {
  RegRoot root = RegRoot::LocalMachine;
  std::string key;
  std::string name;
  RegValue value;
};

struct Machine {
  std::string windows = "10";  // a name of kWindowsVersions
  bool is64Bit = true;
  bool admin = true;
  uint16_t language = 1033;
  bool online = true;  // web addresses open
  // Windows path -> contents of a file that exists before the setup runs.
  std::vector<std::pair<std::string, std::string>> files;
  std::vector<ExistingRegistryValue> registry;

  // One line for the report: "Windows 10, 64-bit, administrator, language 1033, online".
  std::string Describe() const;
};

// Applies one option, named without its leading "--" ("windows", "64bit",
// "32bit", "admin", "no-admin", "online", "offline", "language", "file", "registry", "machine");
// `value` is empty for the switches. An error text when the option or its
// value is not understood.
std::optional<std::string> ApplyOption(Machine& machine, const std::string& name, const std::string& value);
// Whether the option takes a value.
bool TakesValue(const std::string& name);

// A machine file: one option per line as NAME or NAME=VALUE, blank lines and
// lines starting with ";" or "#" ignored. An error text naming the line when
// a line is not understood.
std::optional<std::string> ReadMachineFile(Machine& machine, const std::string& hostPath);

// The facts the fake answers with: Windows and system folders, the shell
// folders a Windows of that kind has, its registry values for them, the
// 64-bit registry views, the administrator's rights, the language, and the
// files and values the options asked for.
void Prepare(fake::FakePlatform& fake, const Machine& machine);

}  // namespace kw::dryrun
