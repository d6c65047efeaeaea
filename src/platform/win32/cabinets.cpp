// Cabinet extraction with the FDI functions of the system's cabinet.dll.
#include <fcntl.h>

#include <fdi.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "platform/stored_names.h"
#include "platform/win32/handles.h"
#include "platform/win32/win32_platform.h"

namespace kw::win {

namespace {

using CreateFn = HFDI(DIAMONDAPI*)(PFNALLOC, PFNFREE, PFNOPEN, PFNREAD, PFNWRITE, PFNCLOSE, PFNSEEK, int, PERF);
using CopyFn = BOOL(DIAMONDAPI*)(HFDI, char*, char*, int, PFNFDINOTIFY, PFNFDIDECRYPT, void*);
using DestroyFn = BOOL(DIAMONDAPI*)(HFDI);
using IsCabinetFn = BOOL(DIAMONDAPI*)(HFDI, INT_PTR, PFDICABINETINFO);

constexpr DWORD kStoredAttributes =
    FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE;

struct Extraction {
  std::string folder;  // with a trailing backslash
  std::string error;
  bool checkOnly = false;
  std::vector<std::string> written;  // stored names of the files made
};

HANDLE AsHandle(INT_PTR hf) { return reinterpret_cast<HANDLE>(hf); }

// FDI allocates an LZX cabinet's history window (up to 2 MB) for every
// cabinet and frees it at the cabinet's end. A block that large is memory of
// its own in the heap, taken from the system and given back each time, its
// pages faulted in anew: the last one freed is kept for the next cabinet
// instead (2,000 small LZX cabinets under Wine: 1.39 s before, 0.93 s after).
// Smaller blocks come and go as they are asked for.
constexpr ULONG kLargeBlock = 512 * 1024;
struct LargeBlock {
  void* block = nullptr;
  ULONG size = 0;
};
std::vector<LargeBlock> g_largeInUse;  // handed to FDI and not freed yet
LargeBlock g_keptLarge;                // freed last, for the next cabinet

FNALLOC(Allocate) {
  if (cb < kLargeBlock) return std::malloc(cb);
  void* block = nullptr;
  if (g_keptLarge.block != nullptr && g_keptLarge.size == cb) {
    block = std::exchange(g_keptLarge.block, nullptr);
  } else {
    block = std::malloc(cb);
  }
  if (block != nullptr) g_largeInUse.push_back({block, cb});
  return block;
}

FNFREE(Free) {
  const auto large = std::find_if(g_largeInUse.begin(), g_largeInUse.end(),
                                  [pv](const LargeBlock& in) { return in.block == pv; });
  if (large == g_largeInUse.end()) {
    std::free(pv);
    return;
  }
  std::free(g_keptLarge.block);
  g_keptLarge = *large;
  g_largeInUse.erase(large);
}

// A cabinet as FDI reads it: a file opened by name, or a stretch of an open
// file (a payload cabinet inside the setup file) read in place.
struct CabinetReader {
  HANDLE file = INVALID_HANDLE_VALUE;  // opened by name; closed with the reader
  IReadFile* source = nullptr;         // or: the open file holding the cabinet
  int64_t offset = 0, size = 0;        // the stretch of `source`
  int64_t position = 0;                // within the stretch
};

// The stretch the next open of kSliceName reads; set for one extraction.
struct Slice {
  IReadFile* source = nullptr;
  int64_t offset = 0, size = 0;
};
Slice g_slice;
constexpr const char* kSliceName = "*payload*";

// FDI hands cabinet readers and the files it writes (opened by Notify) to
// the same close callback: the readers are told apart by their address.
std::vector<CabinetReader*> g_readers;

CabinetReader* ReaderOf(INT_PTR hf) {
  for (CabinetReader* reader : g_readers) {
    if (reinterpret_cast<INT_PTR>(reader) == hf) return reader;
  }
  return nullptr;
}

// FDI opens only the cabinets themselves this way, always for reading.
FNOPEN(OpenCabinet) {
  (void)oflag;
  (void)pmode;
  auto reader = std::make_unique<CabinetReader>();
  if (g_slice.source != nullptr && std::strcmp(pszFile, kSliceName) == 0) {
    reader->source = g_slice.source;
    reader->offset = g_slice.offset;
    reader->size = g_slice.size;
  } else {
    reader->file =
        ::CreateFileA(pszFile, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (reader->file == INVALID_HANDLE_VALUE) return -1;
  }
  g_readers.push_back(reader.get());
  return reinterpret_cast<INT_PTR>(reader.release());
}

FNREAD(ReadPart) {
  CabinetReader* reader = ReaderOf(hf);
  if (reader == nullptr) return static_cast<UINT>(-1);
  if (reader->source == nullptr) {
    DWORD done = 0;
    return ::ReadFile(reader->file, pv, cb, &done, nullptr) ? done : static_cast<UINT>(-1);
  }
  const int64_t left = std::max<int64_t>(0, reader->size - reader->position);
  const size_t want = static_cast<size_t>(std::min<int64_t>(cb, left));
  if (want == 0) return 0;
  if (!reader->source->Seek(reader->offset + reader->position)) return static_cast<UINT>(-1);
  size_t done = 0;
  while (done < want) {
    const std::optional<size_t> got = reader->source->Read(static_cast<char*>(pv) + done, want - done);
    if (!got) return static_cast<UINT>(-1);
    if (*got == 0) break;
    done += *got;
  }
  reader->position += static_cast<int64_t>(done);
  return static_cast<UINT>(done);
}

FNWRITE(WritePart) {
  DWORD done = 0;
  return ::WriteFile(AsHandle(hf), pv, cb, &done, nullptr) ? done : static_cast<UINT>(-1);
}

FNCLOSE(ClosePart) {
  CabinetReader* reader = ReaderOf(hf);
  if (reader == nullptr) return ::CloseHandle(AsHandle(hf)) ? 0 : -1;
  g_readers.erase(std::find(g_readers.begin(), g_readers.end(), reader));
  const bool closed = reader->file == INVALID_HANDLE_VALUE || ::CloseHandle(reader->file);
  delete reader;
  return closed ? 0 : -1;
}

FNSEEK(SeekPart) {
  CabinetReader* reader = ReaderOf(hf);
  if (reader == nullptr) return -1;
  if (reader->source == nullptr) {
    const DWORD method = seektype == SEEK_CUR ? FILE_CURRENT : seektype == SEEK_END ? FILE_END : FILE_BEGIN;
    return static_cast<__LONG32>(::SetFilePointer(reader->file, dist, nullptr, method));
  }
  const int64_t base = seektype == SEEK_CUR ? reader->position : seektype == SEEK_END ? reader->size : 0;
  const int64_t target = base + dist;
  if (target < 0) return -1;
  reader->position = target;
  return static_cast<__LONG32>(target);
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
  const auto create = [&](DWORD disposition) {
    return ::CreateFileA(target.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, disposition, FILE_ATTRIBUTE_NORMAL,
                         nullptr);
  };
  // A new file is made as new: replacing makes Wine cut the file it has just
  // made to zero bytes, and a file cut to zero has its data written out to
  // the disk when it is closed (ext4), one wait per installed file. Only a
  // name that is taken goes the way of replacing.
  HANDLE file = create(CREATE_NEW);
  if (file == INVALID_HANDLE_VALUE) {
    file = create(CREATE_ALWAYS);
    // CREATE_ALWAYS refuses a read-only file, and a hidden or system one
    // unless the new file asks for the same attributes: those lose them and
    // the file is created again. (Looking at the attributes first would cost
    // every new file a look-up of a missing name, a folder scan under Wine.)
    constexpr DWORD kBlocking = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
    const DWORD existing =
        file == INVALID_HANDLE_VALUE ? ::GetFileAttributesA(target.c_str()) : INVALID_FILE_ATTRIBUTES;
    if (existing != INVALID_FILE_ATTRIBUTES && (existing & kBlocking) != 0 &&
        ::SetFileAttributesA(target.c_str(), existing & ~kBlocking)) {
      file = create(CREATE_ALWAYS);
    }
  }
  if (file == INVALID_HANDLE_VALUE) {
    job.error = "cannot create " + target;
    return -1;
  }
  job.written.push_back(name);
  return reinterpret_cast<INT_PTR>(file);
}

INT_PTR FinishFile(Extraction& job, const FDINOTIFICATION& info) {
  FileHandle file(AsHandle(info.hf));
  // Cabinet times are local times.
  FILETIME local, utc;
  const bool dated = ::DosDateTimeToFileTime(info.date, info.time, &local) && ::LocalFileTimeToFileTime(&local, &utc);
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
    case fdintCOPY_FILE:
      return StartFile(job, *pfdin);
    case fdintCLOSE_FILE_INFO:
      return FinishFile(job, *pfdin);
    default:
      return 0;  // cabinet info, continuation and partial files need nothing
  }
}

std::string AbsolutePath(const std::string& path) {
  char buffer[MAX_PATH * 4];
  const DWORD length = ::GetFullPathNameA(path.c_str(), sizeof buffer, buffer, nullptr);
  if (length == 0 || length >= sizeof buffer) return path;
  return std::string(buffer, length);
}

}  // namespace

struct WinCabinets::Fdi {
  HFDI context = nullptr;
  CopyFn copy = nullptr;
  DestroyFn destroy = nullptr;
  IsCabinetFn isCabinet = nullptr;
  ERF erf{};
};

namespace {

// The number of files the cabinet's header announces; 0 when it cannot be read.
unsigned FileCount(IsCabinetFn isCabinet, HFDI context, std::string path) {
  const INT_PTR cabinet = OpenCabinet(path.data(), 0, 0);
  if (cabinet == -1) return 0;
  FDICABINETINFO info{};
  const BOOL read = isCabinet(context, cabinet, &info);
  ClosePart(cabinet);
  return read ? info.cFiles : 0;
}

}  // namespace

WinCabinets::WinCabinets() = default;

WinCabinets::~WinCabinets() {
  if (fdi_ && fdi_->context != nullptr) fdi_->destroy(fdi_->context);
  std::free(std::exchange(g_keptLarge.block, nullptr));
}

WinCabinets::Fdi* WinCabinets::Context(std::string& error) {
  if (fdi_) return fdi_.get();
  if (!library_) library_ = LoadSystemLibrary("cabinet.dll");
  auto create = LookUp<CreateFn>(library_.Get(), "FDICreate");
  auto fdi = std::make_unique<Fdi>();
  fdi->copy = LookUp<CopyFn>(library_.Get(), "FDICopy");
  fdi->destroy = LookUp<DestroyFn>(library_.Get(), "FDIDestroy");
  fdi->isCabinet = LookUp<IsCabinetFn>(library_.Get(), "FDIIsCabinet");
  if (create == nullptr || fdi->copy == nullptr || fdi->destroy == nullptr || fdi->isCabinet == nullptr) {
    error = "cabinet.dll or its FDI functions are missing";
    return nullptr;
  }
  fdi->context = create(Allocate, Free, OpenCabinet, ReadPart, WritePart, ClosePart, SeekPart, cpuUNKNOWN, &fdi->erf);
  if (fdi->context == nullptr) {
    error = "FDICreate failed";
    return nullptr;
  }
  fdi_ = std::move(fdi);
  return fdi_.get();
}

CabResult WinCabinets::Run(std::string cabName, std::string cabFolder, const std::string& folder) {
  std::string error;
  Fdi* fdi = Context(error);
  if (fdi == nullptr) return {false, error};

  Extraction job;
  job.folder = folder;
  if (job.folder.empty() || job.folder.back() != '\\') job.folder += '\\';

  // A cabinet of one file (every payload cabinet) needs no pass of its own
  // for the names: its only name is checked before anything is written.
  job.checkOnly = FileCount(fdi->isCabinet, fdi->context, cabFolder + cabName) != 1;
  BOOL copied = TRUE;
  if (job.checkOnly) copied = fdi->copy(fdi->context, cabName.data(), cabFolder.data(), 0, Notify, nullptr, &job);
  if (copied) {
    job.checkOnly = false;
    copied = fdi->copy(fdi->context, cabName.data(), cabFolder.data(), 0, Notify, nullptr, &job);
  }
  if (!copied) {
    if (job.error.empty()) job.error = "FDICopy failed, error " + std::to_string(fdi->erf.erfOper);
    return {false, job.error, std::move(job.written)};
  }
  return {true, {}, std::move(job.written)};
}

CabResult WinCabinets::Extract(const std::string& cabinetPath, const std::string& folder) {
  const std::string cabinet = AbsolutePath(cabinetPath);
  const size_t slash = cabinet.find_last_of('\\');
  if (slash == std::string::npos) return {false, "cabinet path has no folder: " + cabinet};
  return Run(cabinet.substr(slash + 1), cabinet.substr(0, slash + 1), folder);
}

CabResult WinCabinets::ExtractFrom(IReadFile& source, int64_t offset, int64_t size, const std::string& folder) {
  if (offset < 0 || size < 0) return {false, "no cabinet at that offset"};
  g_slice = Slice{&source, offset, size};
  // FDI joins folder and name for the open callback: the name alone.
  CabResult result = Run(kSliceName, "", folder);
  g_slice = Slice{};
  return result;
}

}  // namespace kw::win
