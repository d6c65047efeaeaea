// Actions whose stages are not built yet: the run already calls them in their
// place. Each moves to its own file (shortcuts, associations, registry...)
// when its stage is written; delete its line here then.
#include "engine/record_actions.h"

namespace kw {

void ApplyIniRecord(TForm1&, const std::string&) {}
void ApplyEnvironmentRecord(TForm1&, const std::string&) {}
void ApplyInstallItem(TForm1&, const std::string&) {}
void RunCommandRecord(TForm1&, int, const std::string&) {}

}  // namespace kw
