// The one program of the sample product: prints a greeting and where it runs.
#include <windows.h>

#include <cstdio>

int main() {
  char path[MAX_PATH] = {};
  GetModuleFileNameA(nullptr, path, MAX_PATH);
  std::printf("Hello from Demo Notes 1.0\nRunning from %s\n", path);
  return 0;
}
