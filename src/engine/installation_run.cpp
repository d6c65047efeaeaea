// First version: the run does nothing yet. The installation stages replace this.
#include "engine/installation_run.h"

namespace kw {

void RunInstallation(TForm1& form) {
  form.state.errorsOccurred = false;
  form.state.aborted = false;
}

}  // namespace kw
