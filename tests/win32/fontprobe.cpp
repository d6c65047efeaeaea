// fontprobe FACE: exit code 0 when a font family of that name is available
// to a program started now, 1 when not. Prints the faces found.
#include <windows.h>

#include <cstdio>
#include <cstring>

namespace {

int CALLBACK Found(const LOGFONTA* font, const TEXTMETRICA*, DWORD, LPARAM data) {
  std::printf("%s\n", font->lfFaceName);
  *reinterpret_cast<bool*>(data) = true;
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 || std::strlen(argv[1]) >= LF_FACESIZE) {
    std::fprintf(stderr, "usage: fontprobe FACE\n");
    return 2;
  }
  LOGFONTA wanted{};
  wanted.lfCharSet = DEFAULT_CHARSET;
  std::strcpy(wanted.lfFaceName, argv[1]);
  bool found = false;
  HDC screen = GetDC(nullptr);
  EnumFontFamiliesExA(screen, &wanted, Found, reinterpret_cast<LPARAM>(&found), 0);
  ReleaseDC(nullptr, screen);
  return found ? 0 : 1;
}
