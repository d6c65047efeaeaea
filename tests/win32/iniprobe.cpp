// Runs the INI case table (tests/native/ini_cases.txt) through the engine's
// Windows profile class, that is through the system's private-profile
// functions as setup.exe calls them. Prints one line per query and exits
// with 1 when an answer differs from the table.
//
//   iniprobe <case table> <scratch folder>
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "../native/ini_case_file.h"
// The class itself, compiled into this probe.
#include "platform/win32/profile.cpp"

namespace {

using kw::inicases::Case;
using kw::inicases::Query;

std::string ReadWholeFile(const char* path) {
  std::string text;
  if (FILE* f = std::fopen(path, "rb")) {
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) text.append(buffer, n);
    std::fclose(f);
  }
  return text;
}

bool WriteWholeFile(const std::string& path, const std::string& bytes) {
  HANDLE h =
      CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  const BOOL ok = WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
  CloseHandle(h);
  return ok && written == bytes.size();
}

std::string Answer(kw::win::WinProfile& profile, const Query& q, const std::string& file) {
  switch (q.kind) {
    case Query::Kind::Read: return profile.ReadString(file, q.args[0], q.args[1], q.args[2]);
    case Query::Kind::Keys: return kw::inicases::JoinNames(profile.ReadKeys(file, q.args[0]), q.expected);
    case Query::Kind::Sections: return kw::inicases::JoinNames(profile.ReadSections(file), q.expected);
    case Query::Kind::Write: return profile.WriteString(file, q.args[0], q.args[1], q.args[2]) ? "" : "failed";
  }
  return "";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: iniprobe <case table> <scratch folder>\n");
    return 2;
  }
  std::string error;
  const std::vector<Case> cases = kw::inicases::ParseCases(ReadWholeFile(argv[1]), error);
  if (!error.empty() || cases.empty()) {
    std::fprintf(stderr, "iniprobe: bad case table: %s\n", error.empty() ? "no cases" : error.c_str());
    return 2;
  }
  kw::win::WinProfile profile;
  int mismatches = 0;
  for (size_t c = 0; c < cases.size(); ++c) {
    const Case& testCase = cases[c];
    // A fresh name per case: the profile functions keep recently used files.
    const std::string file = std::string(argv[2]) + "\\case" + std::to_string(c) + ".ini";
    DeleteFileA(file.c_str());
    if (testCase.hasFile && !WriteWholeFile(file, testCase.content)) {
      std::printf("%s: cannot write %s\n", testCase.name.c_str(), file.c_str());
      ++mismatches;
      continue;
    }
    for (const Query& q : testCase.queries) {
      const std::string answer = Answer(profile, q, file);
      const bool same = answer == q.expected;
      if (!same) ++mismatches;
      std::printf("%s %s: %s -> %s\n", same ? "ok  " : "DIFF", testCase.name.c_str(), q.source.c_str(),
                  kw::inicases::Visible(answer).c_str());
    }
  }
  std::printf("%d difference(s)\n", mismatches);
  std::fflush(stdout);
  return mismatches == 0 ? 0 : 1;
}
