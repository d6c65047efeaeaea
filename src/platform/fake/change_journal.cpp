/*
 * Records changes in order unless a Quiet guard is alive; Detail returns the first detail of that
 * name, empty when none matches.
 */
#include "platform/fake/change_journal.h"

namespace kw::fake {

std::string ChangeEvent::Detail(const std::string& name) const {
  for (const auto& [key, value] : details) {
    if (key == name) return value;
  }
  return {};
}

void ChangeJournal::Record(std::string kind, std::string subject,
                           std::vector<std::pair<std::string, std::string>> details) {
  if (quiet_ > 0) return;
  events_.push_back({std::move(kind), std::move(subject), std::move(details)});
}

}  // namespace kw::fake
