// Facts about the machine the setup runs on.
#pragma once

#include <string>

#include "form/form.h"

namespace kw {

// "user": registered owner; "company": registered organisation; otherwise empty.
std::string GetRegisteredInfo(TForm1& form, const std::string& kind);

bool IsAdmin(TForm1& form);

}  // namespace kw
