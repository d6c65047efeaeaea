/*
 * Reads the [Files] section of a ScriptText and checks its keys. When any record's target holds
 * "*", it rewrites the section with expanded records. ExpandFilesRecords gathers the numeric keys
 * in order. For each wildcard it calls Matches, which lists the payload under the folder
 * PayloadSource gives for the target's prefix and turns each file into a target. MatchesPattern
 * tests names for single-level patterns. One set of upper-cased targets, shared across records,
 * lets explicit records win over matches and earlier wildcards win over later ones. Problems are
 * collected as text and never stop the expansion.
 */
#include "mksetup/file_records.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <set>

#include "base/text_util.h"
#include "mksetup/product_folder.h"
#include "platform/stored_names.h"

namespace kw::pack {

namespace fs = std::filesystem;

namespace {

constexpr const char* kFiles = "Files";
constexpr const char* kInstallDir = "<INSTALLDIR>";
constexpr const char* kWholeTree = "**";

bool IsDecimalKey(const std::string& key) {
  // The engine reads the keys by the names "0", "1", ...: "01" is never read.
  const bool digits =
      std::all_of(key.begin(), key.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); });
  // Up to nine digits, with no leading zero unless the key is "0": "7" and "10" pass, while "07",
  // "" and "1234567890" do not.
  return !key.empty() && key.size() < 10 && digits && (key == "0" || key[0] != '0');
}

// A name the installing system can hold as one part of a target.
bool IsTargetName(const std::string& name) {
  if (name.empty() || name == "." || name == "..") return false;
  for (const char c : name) {
    // Control characters and any of <>:"/\|?* make a name unusable; reserved device names are
    // refused after this.
    if (static_cast<unsigned char>(c) < 0x20 || std::strchr("<>:\"/\\|?*", c) != nullptr) return false;
  }
  return !IsReservedDeviceName(name);
}

struct Source {
  int key = 0;
  std::string text;
  size_t line = 0;
};

// The payload files a wildcard target matches, as the targets they become,
// in the documented order.
std::vector<std::string> Matches(const std::string& target, const fs::path& productDir, const std::string& where,
                                 std::vector<std::string>& problems) {
  // Splits at the last backslash: "<InstallDir>\docs\*.txt" gives prefix "<InstallDir>\docs" and
  // pattern "*.txt". A target without a backslash has an empty prefix.
  const size_t slash = target.rfind('\\');
  const std::string prefix = slash == std::string::npos ? std::string() : target.substr(0, slash);
  const std::string pattern = target.substr(slash == std::string::npos ? 0 : slash + 1);
  if (prefix.find('*') != std::string::npos) {
    problems.push_back(where + "only the last part of a target may hold \"*\": \"" + target + "\"");
    return {};
  }
  // PayloadSource is asked about a file "x" inside the prefix folder, and the parent of its answer
  // is the folder to list.
  const std::optional<fs::path> folderSource = PayloadSource(prefix + "\\x");
  if (!folderSource) {
    problems.push_back(where + "target \"" + target + "\" is not below a placeholder folder like <InstallDir>\\");
    return {};
  }
  const fs::path folder = productDir / folderSource->parent_path();
  const bool wholeTree = pattern == kWholeTree;
  // Below files/ itself, folders "<Name>" hold the payload of other placeholders.
  const bool payloadRoot = ToUpper(prefix) == kInstallDir;

  std::vector<fs::path> relatives;
  std::error_code ec;
  const bool listed = fs::is_directory(folder, ec);
  ec.clear();  // a folder that is not there matches nothing
  if (listed) {
    if (wholeTree) {
      fs::recursive_directory_iterator it(folder, ec), end;
      for (; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        // At the top of files/ itself, folders whose names start with "<" are skipped along with
        // their contents.
        if (payloadRoot && it.depth() == 0 && name.starts_with("<") && it->is_directory(ec)) {
          it.disable_recursion_pending();
          continue;
        }
        // Paths are kept relative to the listed folder, so "**" under docs yields paths like
        // "a.txt" and "sub/b.txt".
        if (it->is_regular_file(ec)) relatives.push_back(it->path().lexically_relative(folder));
      }
    } else {
      for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        if (it->is_regular_file(ec) && MatchesPattern(pattern, it->path().filename().string())) {
          relatives.push_back(it->path().filename());
        }
      }
    }
    // A listing error ends the walk; the matches found before it are still used.
    if (ec) problems.push_back(where + "cannot list \"" + folder.string() + "\": " + ec.message());
  }
  // Sorting makes the order independent of the order in which the directory is listed.
  std::sort(relatives.begin(), relatives.end());
  // When listing failed, that error already explains the empty result, so no second problem is
  // added.
  if (relatives.empty() && !ec) {
    problems.push_back(where + "\"" + target + "\" matches no file in \"" + folder.string() + "\"");
  }

  std::vector<std::string> targets;
  for (const fs::path& relative : relatives) {
    std::string expanded = prefix;
    bool sound = true;
    // Each path part is checked and joined with a backslash. One bad part drops the whole match,
    // which is reported with its path on disk.
    for (const fs::path& part : relative) {
      sound = sound && IsTargetName(part.string());
      expanded += "\\" + part.string();
    }
    if (!sound) {
      problems.push_back(where + "\"" + (folder / relative).string() + "\" has a name no installed file can have");
      continue;
    }
    targets.push_back(expanded);
  }
  return targets;
}

}  // namespace

bool IsWildcardTarget(const std::string& target) { return target.find('*') != std::string::npos; }

// Matches greedily and backtracks to the last star: on a mismatch the star takes one more name
// character. Example: "a*c" against "abcbc" first fails after "abc", then the star takes "bcb" and
// the final "c" matches.
bool MatchesPattern(const std::string& pattern, const std::string& name) {
  auto same = [](char a, char b) {
    return std::toupper(static_cast<unsigned char>(a)) == std::toupper(static_cast<unsigned char>(b));
  };
  size_t p = 0, n = 0, star = std::string::npos, resume = 0;
  while (n < name.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      resume = n;
    } else if (p < pattern.size() && same(pattern[p], name[n])) {
      ++p;
      ++n;
    } else if (star != std::string::npos) {
      p = star + 1;
      n = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  // Trailing stars were skipped just above, so "a*" matches "a", but "a" does not match "ab".
  return p == pattern.size();
}

std::vector<FilesRecord> ExpandFilesRecords(ScriptText& script, const fs::path& productDir,
                                            const std::string& scriptName, std::vector<std::string>& problems) {
  auto where = [&](size_t line) { return scriptName + ":" + std::to_string(line) + ": "; };
  std::vector<Source> sources;
  for (const std::string& key : script.Keys(kFiles)) {
    const size_t line = script.LineNumber(kFiles, key);
    if (!IsDecimalKey(key)) {
      problems.push_back(where(line) + "[Files] key \"" + key + "\" is not a number 0, 1, 2, ...");
      continue;
    }
    // IsDecimalKey allows at most nine digits, so std::stoi cannot overflow. A key without a value
    // gets an empty text.
    sources.push_back(Source{std::stoi(key), script.Value(kFiles, key).value_or(""), line});
  }
  // Keys are sorted by their numeric value, so "10" comes after "9".
  std::stable_sort(sources.begin(), sources.end(), [](const Source& a, const Source& b) { return a.key < b.key; });
  auto targetOf = [](const std::string& text) { return SplitFields(text).front(); };

  std::vector<FilesRecord> records;
  const bool expand =
      std::any_of(sources.begin(), sources.end(), [&](const Source& s) { return IsWildcardTarget(targetOf(s.text)); });
  // Without a wildcard, keys and texts go back unchanged, empty records included, and the script
  // is not touched.
  if (!expand) {
    for (const Source& s : sources) records.push_back(FilesRecord{s.key, s.text, s.line});
    return records;
  }

  std::set<std::string> taken;  // targets in upper case
  for (const Source& s : sources) {
    // All explicit targets are taken before any wildcard expands, so a match naming an explicit
    // target is dropped wherever that record stands.
    if (!s.text.empty() && !IsWildcardTarget(targetOf(s.text))) taken.insert(ToUpper(targetOf(s.text)));
  }
  for (const Source& s : sources) {
    if (s.text.empty()) continue;
    std::vector<std::string> fields = SplitFields(s.text);
    if (!IsWildcardTarget(fields.front())) {
      // Keys are renumbered from 0 by position among the kept records; empty records, skipped
      // above, take no number.
      records.push_back(FilesRecord{static_cast<int>(records.size()), s.text, s.line});
      continue;
    }
    // Within one wildcard two names that differ only in case would be one
    // installed file.
    std::set<std::string> own;
    for (const std::string& target : Matches(fields.front(), productDir, where(s.line), problems)) {
      const std::string upper = ToUpper(target);
      if (own.count(upper)) {
        problems.push_back(where(s.line) + "\"" + target + "\" is matched twice (names differing only in case)");
        continue;
      }
      own.insert(upper);
      // A target already taken by an explicit record or an earlier wildcard is dropped silently,
      // not reported as a problem.
      if (!taken.insert(upper).second) continue;
      // Only the target field changes; each match copies the wildcard record's other fields.
      fields.front() = target;
      records.push_back(FilesRecord{static_cast<int>(records.size()), JoinFields(fields), s.line});
    }
  }
  std::vector<std::pair<std::string, std::string>> entries;
  for (const FilesRecord& record : records) entries.emplace_back(std::to_string(record.key), record.text);
  // The section is rewritten only on this path, with keys "0", "1", ... that match the returned
  // records.
  script.ReplaceKeys(kFiles, entries);
  return records;
}

}  // namespace kw::pack
