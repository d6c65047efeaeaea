// The sample product's COM server: registering it lists its class under
// HKEY_CLASSES_ROOT\CLSID with this DLL as the in-process server;
// unregistering removes that again. It creates no objects.
#include <windows.h>

namespace {

constexpr const char* kClassKey = "CLSID\\{5D0E6A2B-8C41-4F7A-9B3E-2A6C1D8E4F90}";
constexpr const char* kServerKey = "CLSID\\{5D0E6A2B-8C41-4F7A-9B3E-2A6C1D8E4F90}\\InprocServer32";
// The module handle, kept from process attach so that DllRegisterServer writes this DLL's own
// path, not the path of the program that loaded it.
HMODULE self = nullptr;

LONG SetText(HKEY key, const char* name, const char* text) {
  // The size counts the closing zero byte, as REG_SZ data carries it; a null name sets the key's
  // default value.
  return RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text), lstrlenA(text) + 1);
}

}  // namespace

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) self = instance;
  return TRUE;
}

extern "C" __declspec(dllexport) HRESULT WINAPI DllRegisterServer() {
  char path[MAX_PATH] = {};
  if (GetModuleFileNameA(self, path, MAX_PATH) == 0) return E_FAIL;
  HKEY key = nullptr;
  // Creating the InprocServer32 key also creates the class key above it when missing.
  if (RegCreateKeyExA(HKEY_CLASSES_ROOT, kServerKey, 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr) != ERROR_SUCCESS) {
    return E_ACCESSDENIED;
  }
  const bool ok = SetText(key, nullptr, path) == ERROR_SUCCESS && SetText(key, "ThreadingModel", "Apartment") == ERROR_SUCCESS;
  RegCloseKey(key);
  return ok ? S_OK : E_FAIL;
}

extern "C" __declspec(dllexport) HRESULT WINAPI DllUnregisterServer() {
  // The server key goes first so that the class key has no subkey left when it is deleted; both
  // results are ignored, so unregistering twice still reports S_OK.
  RegDeleteKeyA(HKEY_CLASSES_ROOT, kServerKey);
  RegDeleteKeyA(HKEY_CLASSES_ROOT, kClassKey);
  return S_OK;
}

// Hands out no class factory, but clears the caller's pointer first.
extern "C" __declspec(dllexport) HRESULT WINAPI DllGetClassObject(REFCLSID, REFIID, LPVOID* object) {
  if (object != nullptr) *object = nullptr;
  return CLASS_E_CLASSNOTAVAILABLE;
}

extern "C" __declspec(dllexport) HRESULT WINAPI DllCanUnloadNow() { return S_OK; }
