// A stand-in uninstaller for the end-to-end tests of upgrades. It behaves as
// the product's uninstaller does towards a setup: run as Uninstall.exe, it
// copies itself to the temporary folder as KWUninstall.exe, starts that copy
// and ends at once; the copy waits a moment (so that a setup that does not
// wait for it would be caught), then removes the Add/Remove Programs entry
// named in Uninstall.ini and every file of the installation folder, and
// writes C:\kwtest\uninstalled.txt.
//
//   kwtestuninstall.exe [/S]            (as <InstallDir>\Uninstall.exe)
//   KWUninstall.exe <InstallDir>\Uninstall.exe
#include <windows.h>

#include <string>

namespace {

constexpr const char* kCopyName = "KWUninstall.exe";
constexpr const char* kMarker = "C:\\kwtest\\uninstalled.txt";
constexpr DWORD kContinuationDelayMs = 1500;

std::string FolderOf(const std::string& path) { return path.substr(0, path.find_last_of('\\')); }

std::string OwnPath() {
  char path[MAX_PATH];
  const DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
  return std::string(path, length);
}

int StartCopy(const std::string& own) {
  char temp[MAX_PATH];
  GetTempPathA(MAX_PATH, temp);
  const std::string copy = std::string(temp) + kCopyName;
  if (!CopyFileA(own.c_str(), copy.c_str(), FALSE)) return 1;
  std::string line = "\"" + copy + "\" \"" + own + "\"";
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info{};
  if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, temp, &startup, &info)) return 1;
  CloseHandle(info.hThread);
  CloseHandle(info.hProcess);
  return 0;
}

int Uninstall(const std::string& original) {
  Sleep(kContinuationDelayMs);
  const std::string folder = FolderOf(original);
  const std::string data = folder + "\\Uninstall.ini";
  char guid[256] = "", admin[16] = "";
  GetPrivateProfileStringA("General", "GUID", "", guid, sizeof guid, data.c_str());
  GetPrivateProfileStringA("General", "Admin", "1", admin, sizeof admin, data.c_str());
  const std::string key = std::string("Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\") + guid;
  const bool removedKey =
      guid[0] != '\0' && RegDeleteKeyA(admin[0] == '0' ? HKEY_CURRENT_USER : HKEY_LOCAL_MACHINE, key.c_str()) == 0;

  int removedFiles = 0;
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA((folder + "\\*").c_str(), &found);
  if (search != INVALID_HANDLE_VALUE) {
    do {
      if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
      if (DeleteFileA((folder + "\\" + found.cFileName).c_str())) ++removedFiles;
    } while (FindNextFileA(search, &found));
    FindClose(search);
  }
  RemoveDirectoryA(folder.c_str());

  const std::string report =
      std::string("key ") + (removedKey ? "removed" : "kept") + ", files " + std::to_string(removedFiles) + "\r\n";
  HANDLE marker = CreateFileA(kMarker, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (marker == INVALID_HANDLE_VALUE) return 1;
  DWORD written = 0;
  WriteFile(marker, report.data(), static_cast<DWORD>(report.size()), &written, nullptr);
  CloseHandle(marker);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string own = OwnPath();
  const std::string name = own.substr(own.find_last_of('\\') + 1);
  if (lstrcmpiA(name.c_str(), kCopyName) == 0 && argc > 1) return Uninstall(argv[1]);
  return StartCopy(own);
}
