// fdicopy: the least a program can do to install files from cabinets on
// Windows, for the benchmark's floor: one process that loads cabinet.dll
// from the system folder and calls FDICopy once per cabinet, writing each
// file with its stored time and attributes. No script, no records, no
// window. Run `fdicopy --help` for the command line.
#include <windows.h>

#include <fcntl.h>
#include <fdi.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

namespace {

constexpr const char* kHelp =
    "fdicopy LIST: extracts cabinets; each line of the file LIST is\n"
    "  CABINET<TAB>FOLDER\n"
    "(Windows paths): every file of CABINET goes into FOLDER, which is made\n"
    "when missing. Exit 0 done, 1 a cabinet failed, 2 wrong command line.\n";

using CreateFn = HFDI(DIAMONDAPI*)(PFNALLOC, PFNFREE, PFNOPEN, PFNREAD, PFNWRITE, PFNCLOSE, PFNSEEK, int, PERF);
using CopyFn = BOOL(DIAMONDAPI*)(HFDI, char*, char*, int, PFNFDINOTIFY, PFNFDIDECRYPT, void*);
using DestroyFn = BOOL(DIAMONDAPI*)(HFDI);

template <typename Fn>
Fn LookUp(HMODULE module, const char* name) {
  return reinterpret_cast<Fn>(reinterpret_cast<void*>(::GetProcAddress(module, name)));
}

HANDLE AsHandle(INT_PTR hf) { return reinterpret_cast<HANDLE>(hf); }

FNALLOC(Allocate) { return std::malloc(cb); }
FNFREE(Free) { std::free(pv); }

FNOPEN(Open) {
  (void)oflag;
  (void)pmode;
  HANDLE file =
      ::CreateFileA(pszFile, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  return file == INVALID_HANDLE_VALUE ? -1 : reinterpret_cast<INT_PTR>(file);
}

FNREAD(Read) {
  DWORD done = 0;
  return ::ReadFile(AsHandle(hf), pv, cb, &done, nullptr) ? done : static_cast<UINT>(-1);
}

FNWRITE(Write) {
  DWORD done = 0;
  return ::WriteFile(AsHandle(hf), pv, cb, &done, nullptr) ? done : static_cast<UINT>(-1);
}

FNCLOSE(Close) { return ::CloseHandle(AsHandle(hf)) ? 0 : -1; }

FNSEEK(Seek) {
  const DWORD method = seektype == SEEK_CUR ? FILE_CURRENT : seektype == SEEK_END ? FILE_END : FILE_BEGIN;
  return static_cast<__LONG32>(::SetFilePointer(AsHandle(hf), dist, nullptr, method));
}

// The folder the files of the current cabinet go to, with a backslash.
std::string g_folder;

INT_PTR StartFile(const FDINOTIFICATION& info) {
  const std::string target = g_folder + info.psz1;
  // A new file is made as new (the folder is empty in the benchmark);
  // a name that is taken is replaced.
  HANDLE file = ::CreateFileA(target.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE)
    file = ::CreateFileA(target.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                         nullptr);
  return file == INVALID_HANDLE_VALUE ? -1 : reinterpret_cast<INT_PTR>(file);
}

// The stored time and attributes, in one call on the open file.
INT_PTR FinishFile(const FDINOTIFICATION& info) {
  FILETIME local, utc;
  FILE_BASIC_INFO basic{};
  if (::DosDateTimeToFileTime(info.date, info.time, &local) && ::LocalFileTimeToFileTime(&local, &utc)) {
    basic.LastWriteTime.LowPart = utc.dwLowDateTime;
    basic.LastWriteTime.HighPart = static_cast<LONG>(utc.dwHighDateTime);
  }
  const DWORD stored =
      info.attribs & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE);
  basic.FileAttributes = stored != 0 ? stored : FILE_ATTRIBUTE_NORMAL;
  const BOOL set = ::SetFileInformationByHandle(AsHandle(info.hf), FileBasicInfo, &basic, sizeof basic);
  ::CloseHandle(AsHandle(info.hf));
  return set ? TRUE : -1;
}

FNFDINOTIFY(Notify) {
  switch (fdint) {
    case fdintCOPY_FILE:
      return StartFile(*pfdin);
    case fdintCLOSE_FILE_INFO:
      return FinishFile(*pfdin);
    default:
      return 0;
  }
}

// Makes the folder and every missing one above it.
void MakeFolders(const std::string& folder) {
  for (size_t slash = folder.find('\\', 3); slash != std::string::npos; slash = folder.find('\\', slash + 1))
    ::CreateDirectoryA(folder.substr(0, slash).c_str(), nullptr);
  ::CreateDirectoryA(folder.c_str(), nullptr);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 || std::strcmp(argv[1], "--help") == 0) {
    std::fputs(kHelp, argc == 2 ? stdout : stderr);
    return argc == 2 ? 0 : 2;
  }
  char system[MAX_PATH];
  const UINT length = ::GetSystemDirectoryA(system, MAX_PATH);
  HMODULE cabinet = length > 0 && length < MAX_PATH
                        ? ::LoadLibraryA((std::string(system, length) + "\\cabinet.dll").c_str())
                        : nullptr;
  if (cabinet == nullptr) {
    std::fputs("cannot load cabinet.dll from the system folder\n", stderr);
    return 1;
  }
  const auto create = LookUp<CreateFn>(cabinet, "FDICreate");
  const auto copy = LookUp<CopyFn>(cabinet, "FDICopy");
  const auto destroy = LookUp<DestroyFn>(cabinet, "FDIDestroy");
  ERF erf{};
  HFDI fdi =
      create && copy && destroy ? create(Allocate, Free, Open, Read, Write, Close, Seek, cpuUNKNOWN, &erf) : nullptr;
  if (fdi == nullptr) {
    std::fputs("no FDI context\n", stderr);
    return 1;
  }
  std::ifstream list(argv[1]);
  std::string line, madeFolder;
  int result = 0;
  while (result == 0 && std::getline(list, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const size_t tab = line.find('\t');
    const size_t slash = line.rfind('\\', tab);
    if (tab == std::string::npos || slash == std::string::npos) {
      std::fprintf(stderr, "not CABINET<TAB>FOLDER: %s\n", line.c_str());
      result = 2;
      break;
    }
    g_folder = line.substr(tab + 1);
    if (g_folder != madeFolder) {
      MakeFolders(g_folder);
      madeFolder = g_folder;
    }
    g_folder += '\\';
    std::string name = line.substr(slash + 1, tab - slash - 1);
    std::string path = line.substr(0, slash + 1);
    if (!copy(fdi, name.data(), path.data(), 0, Notify, nullptr, nullptr)) {
      std::fprintf(stderr, "FDICopy failed on %s, error %d\n", line.c_str(), erf.erfOper);
      result = 1;
    }
  }
  destroy(fdi);
  return result;
}
