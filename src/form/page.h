// Which page of the wizard the window shows, and which pages are switched on.
// What each page does, and the rules of the moves between them, are the
// wizard's page table.
#pragma once

#include <array>
#include <cstddef>

namespace kw {

// The pages in the order Next walks them; None before the first is shown.
enum class Page { None, Language, Welcome, Licence, Readme, UserInfo, Destination, ProgramGroup, Ready, Installing, Finish };

inline constexpr size_t kPageCount = static_cast<size_t>(Page::Finish) + 1;

class PageFlags {
 public:
  bool On(Page page) const { return on_[Index(page)]; }
  void Set(Page page, bool on) { on_[Index(page)] = on; }
  bool operator==(const PageFlags&) const = default;

 private:
  static constexpr size_t Index(Page page) { return static_cast<size_t>(page); }
  std::array<bool, kPageCount> on_{};
};

}  // namespace kw
