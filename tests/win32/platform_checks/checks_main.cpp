/*
 * Runs every platform check in a fixed order and supplies the helpers they share. Expect adds each
 * failure to a file-wide counter that main prints and returns as the exit code. ScratchDir makes
 * one per-process folder on first use, which RemoveTree deletes after the full run. MakeCabinet
 * builds cabinet bytes in memory, which the cabinet checks write with WriteWholeFile and hand to
 * the extractor.
 */
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "check.h"

namespace kwcheck {

namespace {
int failures = 0;

// Appends v little-endian, low byte first, which is how the cabinet format stores its numbers:
// 0x1234 becomes 0x34 then 0x12.
void Put16(std::string& out, uint16_t v) {
  out += static_cast<char>(v & 0xFF);
  out += static_cast<char>(v >> 8);
}
void Put32(std::string& out, uint32_t v) {
  Put16(out, static_cast<uint16_t>(v & 0xFFFF));
  Put16(out, static_cast<uint16_t>(v >> 16));
}

void RemoveTree(const std::string& folder) {
  WIN32_FIND_DATAA data;
  HANDLE find = FindFirstFileA((folder + "\\*").c_str(), &data);
  if (find != INVALID_HANDLE_VALUE) {
    do {
      const std::string name = data.cFileName;
      if (name == "." || name == "..") continue;
      const std::string path = folder + "\\" + name;
      // Clears the attributes first, since fixtures such as the extracted read-only hidden file
      // would otherwise refuse deletion.
      SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
      if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        // Empties the sub-folder depth first, because RemoveDirectoryA removes only empty folders.
        RemoveTree(path);
      } else {
        DeleteFileA(path.c_str());
      }
    } while (FindNextFileA(find, &data));
    FindClose(find);
  }
  RemoveDirectoryA(folder.c_str());
}
}  // namespace

void Expect(bool condition, const std::string& name, const std::string& detail) {
  if (condition) {
    std::printf("ok %s\n", name.c_str());
  } else {
    ++failures;
    std::printf("FAIL %s%s%s\n", name.c_str(), detail.empty() ? "" : ": ", detail.c_str());
  }
  // Flushed after every line, so each result already printed stays in the output even if the
  // process ends abruptly.
  std::fflush(stdout);
}

const std::string& ScratchDir() {
  // Built once on the first call; the process ID in the name keeps parallel runs from sharing a
  // folder.
  static const std::string dir = [] {
    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    std::string d = std::string(temp) + "kwchecks" + std::to_string(GetCurrentProcessId());
    CreateDirectoryA(d.c_str(), nullptr);
    return d;
  }();
  return dir;
}

std::string ReadWholeFile(const std::string& path) {
  HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  // No fixture contains this marker, so any comparison fails and the detail shows that the file
  // was not there.
  if (file == INVALID_HANDLE_VALUE) return "<missing>";
  std::string data;
  char buffer[4096];
  DWORD got = 0;
  while (ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got > 0) data.append(buffer, got);
  CloseHandle(file);
  return data;
}

bool WriteWholeFile(const std::string& path, const std::string& bytes) {
  HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD done = 0;
  const bool ok = WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &done, nullptr) &&
                  done == bytes.size();
  CloseHandle(file);
  return ok;
}

uint16_t DosDate(int year, int month, int day) {
  // Packs years since 1980, the month and the day into bits 15-9, 8-5 and 4-0: DosDate(2001, 2, 3)
  // is (21 << 9) | (2 << 5) | 3 = 10819.
  return static_cast<uint16_t>(((year - 1980) << 9) | (month << 5) | day);
}
uint16_t DosTime(int hour, int minute, int second) {
  // Seconds are stored halved, so DosTime(4, 5, 6) is (4 << 11) | (5 << 5) | 3 = 8355, and an odd
  // second loses one.
  return static_cast<uint16_t>((hour << 11) | (minute << 5) | (second / 2));
}

std::string MakeCabinet(const std::vector<CabEntry>& entries) {
  std::string files, data;
  for (const CabEntry& e : entries) {
    Put32(files, static_cast<uint32_t>(e.data.size()));
    Put32(files, static_cast<uint32_t>(data.size()));  // offset in the folder
    Put16(files, 0);                                  // folder 0
    Put16(files, e.date);
    Put16(files, e.time);
    Put16(files, e.attributes);
    files += e.name;
    files += '\0';
    data += e.data;
  }
  constexpr uint32_t kHeader = 36, kFolder = 8;
  // The header, the single folder record and the file records come before the one data block. For
  // one entry "a.txt" holding "alpha", the record takes 16 + 6 = 22 bytes, so dataStart is 36 + 8
  // + 22 = 66.
  const uint32_t dataStart = kHeader + kFolder + static_cast<uint32_t>(files.size());
  // One data block of at most 32 KB is all these small fixtures need.
  std::string cab = "MSCF";
  Put32(cab, 0);
  // The total cabinet size is dataStart plus the eight-byte block header plus the data: 66 + 8 + 5
  // = 79 in that example.
  Put32(cab, dataStart + 8 + static_cast<uint32_t>(data.size()));
  Put32(cab, 0);
  Put32(cab, kHeader + kFolder);
  Put32(cab, 0);
  // Minor then major format version, then one folder, the file count, no flags, a set identifier
  // and cabinet index 0.
  cab += static_cast<char>(3);
  cab += static_cast<char>(1);
  Put16(cab, 1);
  Put16(cab, static_cast<uint16_t>(entries.size()));
  Put16(cab, 0);
  Put16(cab, 0x4B57);
  Put16(cab, 0);
  Put32(cab, dataStart);
  Put16(cab, 1);
  Put16(cab, 0);  // stored, no compression
  cab += files;
  Put32(cab, 0);  // no checksum
  Put16(cab, static_cast<uint16_t>(data.size()));
  Put16(cab, static_cast<uint16_t>(data.size()));
  cab += data;
  return cab;
}

}  // namespace kwcheck

int main(int argc, char** argv) {
  // Usage: platform_checks [--show-ms N] [--window-only]
  // N keeps the test window up for a screenshot; --window-only runs the
  // window checks alone.
  int showMs = 0;
  bool windowOnly = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--show-ms") == 0 && i + 1 < argc) showMs = std::atoi(argv[i + 1]);
    if (std::strcmp(argv[i], "--window-only") == 0) windowOnly = true;
  }
  using namespace kwcheck;
  if (windowOnly) {
    CheckWindow(showMs);
    std::printf("%d failure(s)\n", failures);
    return failures;
  }
  CheckFiles();
  CheckCabinets();
  CheckRegistry();
  CheckRegistryViews();
  CheckProfile();
  CheckSystem();
  CheckDialogs();
  CheckWindow(showMs);
  CheckExitFromHandlers();
  // Runs last, since the checks above create their fixtures under this folder; the window-only
  // path returns before reaching it.
  RemoveTree(ScratchDir());
  std::printf("%d failure(s)\n", failures);
  return failures;
}
