/*
 * Writes packing progress as one line with a rate limit: nothing off a terminal unless asked, a
 * one-second quiet start unless asked, then at most one line per 100 ms, with Finish writing the
 * final state.
 */
#include "mksetup/progress_line.h"

#include <cstdio>
#include <string>

namespace kw::pack {

namespace {

constexpr auto kQuietStart = std::chrono::seconds(1);
constexpr auto kInterval = std::chrono::milliseconds(100);

std::string Megabytes(int64_t bytes) {
  char text[32];
  // Divides by 1048576 and keeps one decimal: 36909875 bytes print as "35.2".
  std::snprintf(text, sizeof text, "%.1f", static_cast<double>(bytes) / (1024.0 * 1024.0));
  return text;
}

}  // namespace

ProgressLine::ProgressLine(std::ostream& out, bool terminal, bool asked, size_t totalFiles, int64_t totalBytes)
    : out_(out), terminal_(terminal), asked_(asked), totalFiles_(totalFiles), totalBytes_(totalBytes) {}

void ProgressLine::Update(size_t files, int64_t bytes) {
  // The counts are stored even when nothing is shown, so Finish prints the latest ones.
  files_ = files;
  bytes_ = bytes;
  if (!terminal_ && !asked_) return;
  const Clock::time_point now = Clock::now();
  if (!asked_ && now - start_ < kQuietStart) return;
  if (shown_ && now - lastShown_ < kInterval) return;
  lastShown_ = now;
  Show(false);
}

void ProgressLine::Finish() {
  if (shown_ || asked_) Show(true);
}

void ProgressLine::Show(bool last) {
  const std::string line = "mksetup: " + std::to_string(files_) + " of " + std::to_string(totalFiles_) + " files, " +
                           Megabytes(bytes_) + " of " + Megabytes(totalBytes_) + " MB";
  if (terminal_) {
    // The carriage return overwrites the previous line in place, and only the final call ends it
    // with a newline.
    out_ << '\r' << line << (last ? "\n" : "") << std::flush;
  } else {
    out_ << line << '\n' << std::flush;
  }
  shown_ = true;
}

}  // namespace kw::pack
