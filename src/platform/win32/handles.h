// Small owners for the Windows handle kinds this backend uses. Each closes its
// handle exactly once: copying is deleted, moving hands the handle on.
#pragma once

#include <windows.h>
#include <shlobj.h>

#include <utility>

namespace kw::win {

// One owner shape for every handle kind; Traits names the empty value and
// how the handle is released.
template <typename Traits>
class Owned {
 public:
  using Handle = typename Traits::Handle;

  Owned() = default;
  explicit Owned(Handle handle) : handle_(handle) {}
  ~Owned() { Reset(); }
  Owned(const Owned&) = delete;
  Owned& operator=(const Owned&) = delete;
  Owned(Owned&& other) noexcept : handle_(other.Release()) {}
  Owned& operator=(Owned&& other) noexcept {
    if (this != &other) Reset(other.Release());
    return *this;
  }

  Handle Get() const { return handle_; }
  explicit operator bool() const { return Traits::IsValid(handle_); }
  Handle Release() { return std::exchange(handle_, Traits::Empty()); }
  void Reset(Handle handle = Traits::Empty()) {
    if (Traits::IsValid(handle_)) Traits::Close(handle_);
    handle_ = handle;
  }

 private:
  Handle handle_ = Traits::Empty();
};

// Kernel handles whose failure value is INVALID_HANDLE_VALUE (CreateFileA).
struct FileTraits {
  using Handle = HANDLE;
  static Handle Empty() { return INVALID_HANDLE_VALUE; }
  static bool IsValid(Handle h) { return h != INVALID_HANDLE_VALUE && h != nullptr; }
  static void Close(Handle h) { ::CloseHandle(h); }
};
using FileHandle = Owned<FileTraits>;

// Kernel handles whose failure value is NULL (tokens, processes).
struct KernelTraits {
  using Handle = HANDLE;
  static Handle Empty() { return nullptr; }
  static bool IsValid(Handle h) { return h != nullptr && h != INVALID_HANDLE_VALUE; }
  static void Close(Handle h) { ::CloseHandle(h); }
};
using KernelHandle = Owned<KernelTraits>;

struct FindTraits {
  using Handle = HANDLE;
  static Handle Empty() { return INVALID_HANDLE_VALUE; }
  static bool IsValid(Handle h) { return h != INVALID_HANDLE_VALUE; }
  static void Close(Handle h) { ::FindClose(h); }
};
using FindHandle = Owned<FindTraits>;

struct RegKeyTraits {
  using Handle = HKEY;
  static Handle Empty() { return nullptr; }
  static bool IsValid(Handle h) { return h != nullptr; }
  static void Close(Handle h) { ::RegCloseKey(h); }
};
using RegKeyHandle = Owned<RegKeyTraits>;

struct LibraryTraits {
  using Handle = HMODULE;
  static Handle Empty() { return nullptr; }
  static bool IsValid(Handle h) { return h != nullptr; }
  static void Close(Handle h) { ::FreeLibrary(h); }
};
using LibraryHandle = Owned<LibraryTraits>;

struct GdiTraits {
  using Handle = HGDIOBJ;
  static Handle Empty() { return nullptr; }
  static bool IsValid(Handle h) { return h != nullptr; }
  static void Close(Handle h) { ::DeleteObject(h); }
};
using GdiObject = Owned<GdiTraits>;

// A function of a library loaded at run time, typed at the call site.
template <typename Fn>
Fn LookUp(HMODULE module, const char* name) {
  if (module == nullptr) return nullptr;
  return reinterpret_cast<Fn>(reinterpret_cast<void*>(::GetProcAddress(module, name)));
}

// Loads a DLL from the system folder only, never from the program's folder
// or the current directory.
LibraryHandle LoadSystemLibrary(const char* name);

// A function of a system DLL that a run may never call (the shell, COM, type
// libraries): not imported at load time, so that a run that does not call
// it never loads the DLL and what the DLL loads in turn. The DLL comes from
// the system folder and stays loaded. Null when the DLL or the function is
// missing. Call sites keep the result in a static:
//   static const auto call = SystemFunction<decltype(&::ShellExecuteA)>("shell32.dll", "ShellExecuteA");
template <typename Fn>
Fn SystemFunction(const char* dll, const char* name) {
  return LookUp<Fn>(LoadSystemLibrary(dll).Release(), name);
}

// Item lists the shell hands out, freed by the shell itself: a run that only
// asks for folders never loads COM.
inline void FreeItemList(LPITEMIDLIST list) {
  static const auto free = SystemFunction<decltype(&::ILFree)>("shell32.dll", "ILFree");
  if (free != nullptr && list != nullptr) free(list);
}

struct PidlTraits {
  using Handle = LPITEMIDLIST;
  static Handle Empty() { return nullptr; }
  static bool IsValid(Handle h) { return h != nullptr; }
  static void Close(Handle h) { FreeItemList(h); }
};
using PidlHandle = Owned<PidlTraits>;

}  // namespace kw::win
