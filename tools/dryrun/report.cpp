/*
 * Turns a DryRunRequest and its DryRunResult into either a readable text report or one JSON
 * document, as chosen by WriteReport from ReportOptions. Both writers walk result.changes in
 * order. Stage events are never reported as changes: they become heading lines in the text or the
 * "stage" field of the changes that follow in JSON. Changes inside the work folder are skipped
 * unless workFolder is set, and their count is reported separately. Every engine text passes
 * through Utf8FromAnsi before being JSON-escaped or having its control characters made visible.
 */
#include "dryrun/report.h"

#include <cstdio>
#include <sstream>

namespace kw::dryrun {

namespace {

// Written at the head of every JSON document.
constexpr const char* kFormat = "kwsetup-dryrun";
constexpr int kVersion = 1;
// Printed under a text-report change when EffectsUnknown holds; JSON carries the boolean
// effectsUnknown instead.
constexpr const char* kUnknownEffects =
    "what happens then is up to that program or component; a dry run cannot know it";

// Windows-1252 0x80..0x9F as Unicode; 0 where the code page has no character.
constexpr char16_t kHighControls[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// Encodes one code point in one to three bytes. This covers any value below 0x10000, which is all
// that callers pass (a byte or a char16_t table entry). Example: 0xE9 gives 0xC0|3 = 0xC3, then
// 0x80|0x29 = 0xA9.
void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

std::string JsonString(const std::string& text) {
  std::string out = "\"";
  for (const char c : Utf8FromAnsi(text)) {
    const auto u = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (u < 0x20) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", u);
      out += escape;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

// Control characters made visible for a reader of the text report.
std::string Visible(const std::string& text) {
  std::string out;
  // CR, LF and NUL get named escapes. Other bytes below 0x20 become two-digit hex, for example a
  // tab becomes \x09.
  for (const char c : Utf8FromAnsi(text)) {
    const auto u = static_cast<unsigned char>(c);
    if (c == '\r') {
      out += "\\r";
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\0') {
      out += "\\0";
    } else if (u < 0x20) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\x%02X", u);
      out += escape;
    } else {
      out += c;
    }
  }
  return out;
}

// Strips a trailing CR so CRLF text splits cleanly, and drops empty lines, so blank lines in the
// uninstall data never appear in either report.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty()) lines.push_back(line);
  }
  return lines;
}

// A change is hidden only when it is inside the work folder and --all was not given.
bool Shown(const ReportedChange& change, const ReportOptions& options) {
  return options.workFolder || !change.inWorkFolder;
}

// Counts every work-folder change whatever the options say. The text report prints the count only
// when those changes were hidden, but JSON always writes it.
int WorkFolderCount(const DryRunResult& result) {
  int count = 0;
  for (const ReportedChange& change : result.changes) count += change.inWorkFolder ? 1 : 0;
  return count;
}

// Joins the setup file and its arguments with single spaces and no quoting, for display only.
std::string CommandLine(const DryRunRequest& request) {
  std::string line = request.setupFile;
  for (const std::string& argument : request.arguments) line += " " + argument;
  return line;
}

void WriteText(std::ostream& out, const DryRunRequest& request, const DryRunResult& result,
               const ReportOptions& options) {
  out << "Dry run of " << Visible(CommandLine(request)) << "\n";
  out << "Machine: " << request.machine.Describe() << "\n";
  // Wizard takes precedence over silent; neither flag means the process ended during start-up.
  out << "Mode: " << (result.wizard   ? "wizard, every page accepted as offered"
                       : result.silent ? "silent"
                                       : "ended during start-up")
      << "\n";
  if (!result.assumed.empty()) {
    out << "\nAssumed page choices:\n";
    for (const AssumedChoice& choice : result.assumed) {
      out << "  " << choice.page << ": " << Visible(choice.choice) << " = " << Visible(choice.value) << "\n";
    }
  }
  out << "\nChanges, in the order they would happen:\n";
  int number = 0;
  const fake::ChangeEvent* previous = nullptr;
  for (const ReportedChange& change : result.changes) {
    const fake::ChangeEvent& event = change.event;
    // Stage events are printed whether or not later changes are shown. They reset previous, so the
    // first change after a stage always prints its heading again.
    if (event.kind == fake::change::kStage) {
      out << "-- " << Visible(event.subject) << "\n";
      previous = nullptr;
      continue;
    }
    if (!Shown(change, options)) continue;
    char counter[16];
    // The counter advances only for shown changes, so hidden work-folder changes leave no gaps in
    // the numbering.
    std::snprintf(counter, sizeof counter, "%4d  ", ++number);
    const std::string heading = event.kind + ": " + Visible(event.subject) + (change.inWorkFolder ? "  [work folder]" : "");
    // A change without details puts its number and heading on one line. A change with details gets
    // an unnumbered heading line, and its numbered line holds the details.
    if (event.details.empty()) {
      out << counter << heading << "\n";
    } else {
      // Changes of one kind to one subject in a row (the values of a key) share one heading.
      if (!previous || previous->kind != event.kind || previous->subject != event.subject) {
        out << "      " << heading << "\n";
      }
      std::string details;
      for (const auto& [name, value] : event.details) {
        // Details are joined as "name value; name value", with "(empty)" standing in for an empty
        // value.
        details += (details.empty() ? "" : "; ") + name + " " + (value.empty() ? "(empty)" : Visible(value));
      }
      out << counter << "  " << details << "\n";
    }
    // previous points into result.changes, which is not modified during this loop.
    previous = &event;
    if (EffectsUnknown(event.kind)) out << "      (" << kUnknownEffects << ")\n";
  }
  if (const int hidden = WorkFolderCount(result); hidden > 0 && !options.workFolder) {
    out << "\n" << hidden << " change(s) inside the work folder " << Visible(result.workDir)
        << ", which is removed at exit, are not shown (--all shows them).\n";
  }
  out << "\nUninstall data";
  if (result.uninstallDataPath.empty()) {
    out << ": none placed in the installation folder\n";
  } else {
    out << " (" << Visible(result.uninstallDataPath) << "):\n";
    for (const std::string& line : Lines(result.uninstallData)) out << "  " << Visible(line) << "\n";
  }
  out << "\nLog:\n";
  for (const std::string& line : result.log) out << "  " << Visible(line) << "\n";
  for (const std::string& note : result.notes) out << "\nNote: " << note << "\n";
  out << "\nExit code: " << result.exitCode << " (" << ExitMeaning(result.exitCode) << ")\n";
}

void WriteJson(std::ostream& out, const DryRunRequest& request, const DryRunResult& result,
               const ReportOptions& options) {
  auto list = [&](const std::vector<std::string>& items) {
    std::string text = "[";
    for (size_t i = 0; i < items.size(); ++i) text += (i ? ", " : "") + JsonString(items[i]);
    return text + "]";
  };
  const Machine& machine = request.machine;
  out << "{\n";
  out << "  \"format\": " << JsonString(kFormat) << ",\n  \"version\": " << kVersion << ",\n";
  out << "  \"setupFile\": " << JsonString(request.setupFile) << ",\n";
  out << "  \"modulePath\": " << JsonString(result.modulePath) << ",\n";
  out << "  \"arguments\": " << list(request.arguments) << ",\n";
  out << "  \"machine\": {\"windows\": " << JsonString(machine.windows) << ", \"bits\": " << (machine.is64Bit ? 64 : 32)
      << ", \"admin\": " << (machine.admin ? "true" : "false") << ", \"language\": " << machine.language << "},\n";
  out << "  \"mode\": " << JsonString(result.wizard ? "wizard" : result.silent ? "silent" : "start-up") << ",\n";
  out << "  \"assumed\": [";
  for (size_t i = 0; i < result.assumed.size(); ++i) {
    const AssumedChoice& choice = result.assumed[i];
    out << (i ? ",\n    " : "\n    ") << "{\"page\": " << JsonString(choice.page)
        << ", \"choice\": " << JsonString(choice.choice) << ", \"value\": " << JsonString(choice.value) << "}";
  }
  // An empty array closes as "[]" on the same line; otherwise the bracket goes on its own line.
  out << (result.assumed.empty() ? "],\n" : "\n  ],\n");
  out << "  \"changes\": [";
  // Holds the subject of the latest stage event, and stays empty for changes before the first
  // stage.
  std::string stage;
  bool first = true;
  for (const ReportedChange& change : result.changes) {
    const fake::ChangeEvent& event = change.event;
    if (event.kind == fake::change::kStage) {
      stage = event.subject;
      continue;
    }
    if (!Shown(change, options)) continue;
    // first picks the separator and later decides how the array is closed.
    out << (first ? "\n    " : ",\n    ") << "{\"stage\": " << JsonString(stage) << ", \"kind\": " << JsonString(event.kind)
        << ", \"subject\": " << JsonString(event.subject) << ", \"details\": {";
    for (size_t i = 0; i < event.details.size(); ++i) {
      out << (i ? ", " : "") << JsonString(event.details[i].first) << ": " << JsonString(event.details[i].second);
    }
    out << "}, \"effectsUnknown\": " << (EffectsUnknown(event.kind) ? "true" : "false");
    // The workFolder field appears only with --all, because only then can work-folder changes be
    // listed.
    if (options.workFolder) out << ", \"workFolder\": " << (change.inWorkFolder ? "true" : "false");
    out << "}";
    first = false;
  }
  out << (first ? "],\n" : "\n  ],\n");
  out << "  \"workDir\": " << JsonString(result.workDir) << ",\n";
  out << "  \"workFolderOperations\": " << WorkFolderCount(result) << ",\n";
  if (result.uninstallDataPath.empty()) {
    // An empty path means no uninstall data was placed, which is written as null.
    out << "  \"uninstallData\": null,\n";
  } else {
    out << "  \"uninstallData\": {\"path\": " << JsonString(result.uninstallDataPath)
        << ", \"lines\": " << list(Lines(result.uninstallData)) << "},\n";
  }
  out << "  \"log\": " << list(result.log) << ",\n";
  out << "  \"notes\": " << list(result.notes) << ",\n";
  out << "  \"exitCode\": " << result.exitCode << ",\n";
  out << "  \"exitMeaning\": " << JsonString(ExitMeaning(result.exitCode)) << "\n";
  out << "}\n";
}

}  // namespace

// Bytes 0x80..0x9F are looked up in kHighControls, and a 0 entry keeps the byte's own value. Every
// other byte becomes the code point with the same number. Example: 0xE9 becomes U+00E9, then C3
// A9.
std::string Utf8FromAnsi(const std::string& text) {
  std::string out;
  for (const char c : text) {
    const auto u = static_cast<unsigned char>(c);
    if (u >= 0x80 && u < 0xA0) {
      const char16_t mapped = kHighControls[u - 0x80];
      AppendUtf8(out, mapped ? mapped : u);
    } else {
      AppendUtf8(out, u);
    }
  }
  return out;
}

void WriteReport(std::ostream& out, const DryRunRequest& request, const DryRunResult& result,
                 const ReportOptions& options) {
  if (options.json) {
    WriteJson(out, request, result, options);
  } else {
    WriteText(out, request, result, options);
  }
}

}  // namespace kw::dryrun
