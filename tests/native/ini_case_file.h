// The table of INI cases shared by the native INI tests (the fake profile)
// and by tests/win32/iniprobe.cpp (the system's profile functions), so that
// both are held to the same expected answers.
//
// Format, one item per line:
//   # comment
//   case <name>                 starts a case; its file follows up to "end"
//   file ... end                raw lines of the INI file (joined with CR LF)
//   @repeat <n> <template>      inside a file: n lines, "#" becomes 0000, 0001...
//   read <section>|<key>|<default> => <value>
//   keys <section> => <name>|<name>|...   ("#<count> <last>" for long listings)
//   sections => <name>|<name>|...
//   write <section>|<key>|<value>
// Escapes in files, fields and answers: \t tab, \r CR, \s blank, \p "|",
// \\ backslash, \xHH a byte, \{<n>*<c>} the character c n times. A case
// without a file runs against a file that does not exist.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace kw::inicases {

struct Query {
  enum class Kind { Read, Keys, Sections, Write } kind = Kind::Read;
  std::vector<std::string> args;  // unescaped fields
  std::string expected;           // unescaped
  std::string source;             // the line as written, for reports
};

struct Case {
  std::string name;
  std::string content;  // the INI file's bytes
  bool hasFile = false;
  std::vector<Query> queries;
};

inline std::string Unescape(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\' || i + 1 >= text.size()) {
      out += text[i];
      continue;
    }
    const char c = text[++i];
    if (c == 't')
      out += '\t';
    else if (c == 'r')
      out += '\r';
    else if (c == 's')
      out += ' ';
    else if (c == 'p')
      out += '|';
    else if (c == 'x' && i + 2 < text.size()) {
      out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
      i += 2;
    } else if (c == '{') {
      const size_t star = text.find('*', i);
      const size_t close = star == std::string::npos ? star : text.find('}', star);
      if (close == std::string::npos || close != star + 2) {
        out += "\\{";
        continue;
      }
      out.append(static_cast<size_t>(std::stoul(text.substr(i + 1, star - i - 1))), text[star + 1]);
      i = close;
    } else
      out += c;
  }
  return out;
}

// The visible form of an answer: escapes for control characters and blanks
// at either end, runs of eight or more equal characters compressed.
inline std::string Visible(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size();) {
    size_t run = 1;
    while (i + run < text.size() && text[i + run] == text[i]) ++run;
    if (run >= 8) {
      out += "\\{" + std::to_string(run) + "*" + text[i] + "}";
      i += run;
      continue;
    }
    const char c = text[i];
    if (c == '\t')
      out += "\\t";
    else if (c == '\r')
      out += "\\r";
    else if (c == '\\')
      out += "\\\\";
    else if (c == '|')
      out += "\\p";
    else if (c == ' ' && (i == 0 || i + 1 == text.size()))
      out += "\\s";
    else
      out += c;
    ++i;
  }
  return out;
}

inline std::vector<std::string> SplitFields(const std::string& text) {
  std::vector<std::string> fields(1);
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '|')
      fields.emplace_back();
    else
      fields.back() += text[i];
  }
  for (std::string& f : fields) f = Unescape(f);
  return fields;
}

// A listing in the form the table writes it.
inline std::string JoinNames(const std::vector<std::string>& names, const std::string& expected) {
  if (!expected.empty() && expected[0] == '#') {
    std::string out(1, '#');
    out += std::to_string(names.size());
    out += ' ';
    if (!names.empty()) out += names.back();
    return out;
  }
  std::string out;
  for (size_t i = 0; i < names.size(); ++i) {
    if (i > 0) out += '|';
    out += names[i];
  }
  return out;
}

inline bool StartsWith(const std::string& text, const std::string& prefix) {
  return text.compare(0, prefix.size(), prefix) == 0;
}

// Parses the table; on a malformed line returns what it has and sets `error`.
inline std::vector<Case> ParseCases(const std::string& text, std::string& error) {
  std::vector<Case> cases;
  std::vector<std::string> lines;
  for (size_t pos = 0; pos <= text.size();) {
    size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(pos, end - pos);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
    pos = end + 1;
  }
  bool inFile = false;
  for (size_t n = 0; n < lines.size(); ++n) {
    const std::string& line = lines[n];
    const std::string where = "line " + std::to_string(n + 1) + ": ";
    if (inFile) {
      if (line == "end") {
        inFile = false;
      } else if (StartsWith(line, "@repeat ")) {
        const size_t space = line.find(' ', 8);
        const int count = std::stoi(line.substr(8, space - 8));
        const std::string templ = Unescape(line.substr(space + 1));
        for (int i = 0; i < count; ++i) {
          char number[16];
          std::snprintf(number, sizeof number, "%04d", i);
          std::string row = templ;
          for (size_t h = row.find('#'); h != std::string::npos; h = row.find('#', h + 4))
            row.replace(h, 1, number);
          cases.back().content += row + "\r\n";
        }
      } else {
        cases.back().content += Unescape(line) + "\r\n";
      }
      continue;
    }
    if (line.empty() || line[0] == '#') continue;
    if (StartsWith(line, "case ")) {
      cases.push_back(Case{line.substr(5), "", false, {}});
      continue;
    }
    if (cases.empty()) {
      error = where + "item outside a case";
      return cases;
    }
    if (line == "file") {
      inFile = true;
      cases.back().hasFile = true;
      continue;
    }
    Query q;
    q.source = line;
    const size_t arrow = line.find(" => ");
    std::string head = line;
    if (arrow != std::string::npos) {
      head = line.substr(0, arrow);
      q.expected = Unescape(line.substr(arrow + 4));
    } else if (line.size() >= 3 && line.compare(line.size() - 3, 3, " =>") == 0) {
      head = line.substr(0, line.size() - 3);  // an empty answer
    }
    if (StartsWith(head, "read ")) {
      q.kind = Query::Kind::Read;
      q.args = SplitFields(head.substr(5));
      if (q.args.size() != 3) error = where + "read needs section|key|default";
    } else if (StartsWith(head, "keys ")) {
      q.kind = Query::Kind::Keys;
      q.args = {Unescape(head.substr(5))};
    } else if (head == "sections") {
      q.kind = Query::Kind::Sections;
    } else if (StartsWith(head, "write ")) {
      q.kind = Query::Kind::Write;
      q.args = SplitFields(head.substr(6));
      if (q.args.size() != 3) error = where + "write needs section|key|value";
    } else {
      error = where + "unknown item";
    }
    if (!error.empty()) return cases;
    cases.back().queries.push_back(std::move(q));
  }
  if (inFile) error = "file not closed by end";
  return cases;
}

}  // namespace kw::inicases
