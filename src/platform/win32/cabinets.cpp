// Cabinet extraction with the FDI functions of the system's cabinet.dll.
#include <fcntl.h>

#include <fdi.h>

#include <cstdlib>

#include "platform/stored_names.h"
#include "platform/win32/handles.h"
#include "platform/win32/win32_platform.h"

namespace kw::win {

namespace {

using CreateFn = HFDI(DIAMONDAPI*)(PFNALLOC, PFNFREE, PFNOPEN, PFNREAD, PFNWRITE, PFNCLOSE, PFNSEEK,
                                   int, PERF);
using CopyFn = BOOL(DIAMONDAPI*)(HFDI, char*, char*, int, PFNFDINOTIFY, PFNFDIDECRYPT, void*);
using DestroyFn = BOOL(DIAMONDAPI*)(HFDI);

constexpr DWORD kStoredAttributes =
    FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE;

struct Extraction {
  std::string folder;  // with a trailing backslash
  std::string error;
  bool checkOnly = false;
};

HANDLE AsHandle(INT_PTR hf) { return reinterpret_cast<HANDLE>(hf); }

FNALLOC(Allocate) { return std::malloc(cb); }
FNFREE(Free) { std::free(pv); }

// FDI opens only the cabinets themselves this way, always for reading.
FNOPEN(OpenCabinet) {
  (void)oflag;
  (void)pmode;
  const HANDLE file = ::CreateFileA(pszFile, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
  return file == INVALID_HANDLE_VALUE ? -1 : reinterpret_cast<INT_PTR>(file);
}

FNREAD(ReadPart) {
  DWORD done = 0;
  return ::ReadFile(AsHandle(hf), pv, cb, &done, nullptr) ? done : static_cast<UINT>(-1);
}

FNWRITE(WritePart) {
  DWORD done = 0;
  return ::WriteFile(AsHandle(hf), pv, cb, &done, nullptr) ? done : static_cast<UINT>(-1);
}

FNCLOSE(ClosePart) { return ::CloseHandle(AsHandle(hf)) ? 0 : -1; }

FNSEEK(SeekPart) {
  const DWORD method = seektype == SEEK_CUR ? FILE_CURRENT : seektype == SEEK_END ? FILE_END : FILE_BEGIN;
  return static_cast<__LONG32>(::SetFilePointer(AsHandle(hf), dist, nullptr, method));
}

// Names flagged as UTF-8 are turned into the ANSI code page of the engine.
std::string StoredName(const FDINOTIFICATION& info) {
  std::string name = info.psz1 != nullptr ? info.psz1 : "";
  if ((info.attribs & _A_NAME_IS_UTF) == 0 || name.empty()) return name;
  const int wide = ::MultiByteToWideChar(CP_UTF8, 0, name.c_str(), -1, nullptr, 0);
  if (wide <= 0) return {};
  std::wstring w(static_cast<size_t>(wide), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, name.c_str(), -1, w.data(), wide);
  const int narrow = ::WideCharToMultiByte(CP_ACP, 0, w.c_str(), -1, nullptr, 0, nullptr, nullptr);
  if (narrow <= 0) return {};
  std::string ansi(static_cast<size_t>(narrow), '\0');
  ::WideCharToMultiByte(CP_ACP, 0, w.c_str(), -1, ansi.data(), narrow, nullptr, nullptr);
  ansi.resize(static_cast<size_t>(narrow) - 1);
  return ansi;
}

// Creates every missing folder between the target folder and the file.
void MakeParentFolders(const std::string& folder, const std::string& name) {
  for (size_t slash = name.find_first_of("\\/"); slash != std::string::npos;
       slash = name.find_first_of("\\/", slash + 1)) {
    ::CreateDirectoryA((folder + name.substr(0, slash)).c_str(), nullptr);
  }
}

INT_PTR StartFile(Extraction& job, const FDINOTIFICATION& info) {
  std::string name = StoredName(info);
  if (!IsSafeStoredName(name)) {
    job.error = "stored name leaves the target folder: " + name;
    return -1;
  }
  // The first pass only checks every name, so that nothing is written from
  // a cabinet that holds an unsafe one.
  if (job.checkOnly) return 0;
  for (char& c : name) {
    if (c == '/') c = '\\';
  }
  MakeParentFolders(job.folder, name);
  const std::string target = job.folder + name;
  const auto create = [&] {
    return ::CreateFileA(target.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  };
  // CREATE_ALWAYS refuses a read-only file, and a hidden or system one
  // unless the new file asks for the same attributes: those lose them and
  // the file is created again. (Looking at the attributes first would cost
  // every new file a look-up of a missing name, a folder scan under Wine.)
  HANDLE file = create();
  constexpr DWORD kBlocking = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
  const DWORD existing = file == INVALID_HANDLE_VALUE ? ::GetFileAttributesA(target.c_str()) : INVALID_FILE_ATTRIBUTES;
  if (existing != INVALID_FILE_ATTRIBUTES && (existing & kBlocking) != 0 &&
      ::SetFileAttributesA(target.c_str(), existing & ~kBlocking)) {
    file = create();
  }
  if (file == INVALID_HANDLE_VALUE) {
    job.error = "cannot create " + target;
    return -1;
  }
  return reinterpret_cast<INT_PTR>(file);
}

INT_PTR FinishFile(Extraction& job, const FDINOTIFICATION& info) {
  FileHandle file(AsHandle(info.hf));
  // Cabinet times are local times.
  FILETIME local, utc;
  const bool dated =
      ::DosDateTimeToFileTime(info.date, info.time, &local) && ::LocalFileTimeToFileTime(&local, &utc);
  const DWORD stored = info.attribs & kStoredAttributes;
  const DWORD attributes = stored != 0 ? stored : FILE_ATTRIBUTE_NORMAL;
  // Time and attributes in one call on the open file; by name, the system
  // would look the file up and open it once more.
  FILE_BASIC_INFO basic{};
  if (dated) {
    basic.LastWriteTime.LowPart = utc.dwLowDateTime;
    basic.LastWriteTime.HighPart = static_cast<LONG>(utc.dwHighDateTime);
  }
  basic.FileAttributes = attributes;
  if (::SetFileInformationByHandle(file.Get(), FileBasicInfo, &basic, sizeof basic)) return TRUE;
  if (dated) ::SetFileTime(file.Get(), nullptr, nullptr, &utc);
  file.Reset();
  std::string name = StoredName(info);
  for (char& c : name) {
    if (c == '/') c = '\\';
  }
  ::SetFileAttributesA((job.folder + name).c_str(), attributes);
  return TRUE;
}

FNFDINOTIFY(Notify) {
  Extraction& job = *static_cast<Extraction*>(pfdin->pv);
  switch (fdint) {
    case fdintCOPY_FILE: return StartFile(job, *pfdin);
    case fdintCLOSE_FILE_INFO: return FinishFile(job, *pfdin);
    default: return 0;  // cabinet info, continuation and partial files need nothing
  }
}

std::string AbsolutePath(const std::string& path) {
  char buffer[MAX_PATH * 4];
  const DWORD length = ::GetFullPathNameA(path.c_str(), sizeof buffer, buffer, nullptr);
  if (length == 0 || length >= sizeof buffer) return path;
  return std::string(buffer, length);
}

}  // namespace

CabResult WinCabinets::Extract(const std::string& cabinetPath, const std::string& folder) {
  if (!library_) library_ = LoadSystemLibrary("cabinet.dll");
  auto create = LookUp<CreateFn>(library_.Get(), "FDICreate");
  auto copy = LookUp<CopyFn>(library_.Get(), "FDICopy");
  auto destroy = LookUp<DestroyFn>(library_.Get(), "FDIDestroy");
  if (create == nullptr || copy == nullptr || destroy == nullptr) {
    return {false, "cabinet.dll or its FDI functions are missing"};
  }

  const std::string cabinet = AbsolutePath(cabinetPath);
  const size_t slash = cabinet.find_last_of('\\');
  if (slash == std::string::npos) return {false, "cabinet path has no folder: " + cabinet};
  std::string cabFolder = cabinet.substr(0, slash + 1);
  std::string cabName = cabinet.substr(slash + 1);

  Extraction job;
  job.folder = folder;
  if (job.folder.empty() || job.folder.back() != '\\') job.folder += '\\';

  ERF erf{};
  HFDI fdi = create(Allocate, Free, OpenCabinet, ReadPart, WritePart, ClosePart, SeekPart, cpuUNKNOWN, &erf);
  if (fdi == nullptr) return {false, "FDICreate failed"};
  job.checkOnly = true;
  BOOL copied = copy(fdi, cabName.data(), cabFolder.data(), 0, Notify, nullptr, &job);
  if (copied) {
    job.checkOnly = false;
    copied = copy(fdi, cabName.data(), cabFolder.data(), 0, Notify, nullptr, &job);
  }
  destroy(fdi);
  if (!copied) {
    if (job.error.empty()) job.error = "FDICopy failed, error " + std::to_string(erf.erfOper);
    return {false, job.error};
  }
  return {true, {}};
}

}  // namespace kw::win
