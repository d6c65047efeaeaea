// deskhold: keeps Wine's desktop running for the benchmark, as the desktop
// always runs on Windows. Wine starts its desktop process when a program
// first needs a window and ends it shortly after the last such program has
// ended; this one makes a hidden window and waits until it is killed.
#include <windows.h>

int main() {
  HWND window = ::CreateWindowExA(0, "STATIC", "deskhold", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
  if (window == nullptr) return 1;
  MSG message;
  while (::GetMessageA(&message, nullptr, 0, 0) > 0) ::DispatchMessageA(&message);
  return 0;
}
