// Runs the INI case table (tests/native/ini_cases.txt) through the system's
// private-profile functions, the way the engine's Windows profile class
// calls them: values into a 2048-byte buffer, key listings read whole and
// kept as far as the names fit into 16384 bytes. Prints one line per query
// and exits with 1 when an answer differs from the table.
//
//   iniprobe <case table> <scratch folder>
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "../native/ini_case_file.h"

namespace {

using kw::inicases::Case;
using kw::inicases::Query;

constexpr DWORD kValueBuffer = 2048;
constexpr size_t kListBuffer = 16384;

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

// A double-zero-terminated list read whole, growing the buffer while the
// function reports that it had to cut.
template <typename Reader>
std::vector<std::string> ReadList(Reader read) {
  for (DWORD size = 4096; size <= (1u << 24); size *= 2) {
    std::vector<char> buffer(size, '\0');
    const DWORD got = read(buffer.data(), size);
    if (got + 2 >= size) continue;
    std::vector<std::string> names;
    for (const char* p = buffer.data(); *p != '\0'; p += names.back().size() + 1) names.emplace_back(p);
    return names;
  }
  return {};
}

// The names that fit whole into the engine's listing buffer.
std::vector<std::string> Limit(std::vector<std::string> names) {
  size_t used = 1;
  for (size_t i = 0; i < names.size(); ++i) {
    used += names[i].size() + 1;
    if (used > kListBuffer) {
      names.resize(i);
      break;
    }
  }
  return names;
}

std::string Answer(const Query& q, const std::string& file) {
  const char* path = file.c_str();
  switch (q.kind) {
    case Query::Kind::Read: {
      char buffer[kValueBuffer];
      const DWORD n = GetPrivateProfileStringA(q.args[0].c_str(), q.args[1].c_str(), q.args[2].c_str(),
                                               buffer, kValueBuffer, path);
      return std::string(buffer, n);
    }
    case Query::Kind::Keys: {
      const std::string section = q.args[0];
      auto names = ReadList([&](char* buffer, DWORD size) {
        return GetPrivateProfileStringA(section.c_str(), nullptr, nullptr, buffer, size, path);
      });
      return kw::inicases::JoinNames(Limit(names), q.expected);
    }
    case Query::Kind::Sections: {
      auto names = ReadList(
          [&](char* buffer, DWORD size) { return GetPrivateProfileSectionNamesA(buffer, size, path); });
      return kw::inicases::JoinNames(names, q.expected);
    }
    case Query::Kind::Write:
      return WritePrivateProfileStringA(q.args[0].c_str(), q.args[1].c_str(), q.args[2].c_str(), path)
                 ? ""
                 : "failed";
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
      const std::string answer = Answer(q, file);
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
