// A tiny check runner for the Windows platform layer: each check prints
// "ok NAME" or "FAIL NAME: detail"; the program's exit code is the number of
// failures. Run under Wine by the end-to-end tests.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

namespace kwcheck {

void Expect(bool condition, const std::string& name, const std::string& detail = "");

// A scratch folder under the system's temporary folder, removed with its
// files at exit.
const std::string& ScratchDir();
std::string ReadWholeFile(const std::string& path);
bool WriteWholeFile(const std::string& path, const std::string& bytes);

// An uncompressed cabinet with the given stored names, contents, DOS dates
// and attributes: enough to exercise every rule of extraction, including
// names that no packer would write.
struct CabEntry {
  std::string name;
  std::string data;
  uint16_t date = 0, time = 0, attributes = 0;
};
std::string MakeCabinet(const std::vector<CabEntry>& entries);

uint16_t DosDate(int year, int month, int day);
uint16_t DosTime(int hour, int minute, int second);

void CheckFiles();
void CheckCabinets();
void CheckRegistry();
void CheckRegistryViews();
void CheckProfile();
void CheckSystem();
void CheckDialogs();
void CheckWindow(int showMs);
void CheckExitFromHandlers();

}  // namespace kwcheck
