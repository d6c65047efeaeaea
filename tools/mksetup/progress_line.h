// The progress of packing as one line, "mksetup: 1200 of 2000 files, 35.2 of
// 61.0 MB": on a terminal it appears once packing has taken more than a
// second and is rewritten in place; when asked for, it is written from the
// start, one line per update where the output is no terminal.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <ostream>

namespace kw::pack {

class ProgressLine {
 public:
  ProgressLine(std::ostream& out, bool terminal, bool asked, size_t totalFiles, int64_t totalBytes);
  // Files and bytes done so far; calls come one at a time.
  void Update(size_t files, int64_t bytes);
  // The last state, when any line was shown or one was asked for.
  void Finish();

 private:
  void Show(bool last);

  using Clock = std::chrono::steady_clock;
  std::ostream& out_;
  const bool terminal_, asked_;
  const size_t totalFiles_;
  const int64_t totalBytes_;
  const Clock::time_point start_ = Clock::now();
  Clock::time_point lastShown_{};
  bool shown_ = false;
  size_t files_ = 0;
  int64_t bytes_ = 0;
};

}  // namespace kw::pack
