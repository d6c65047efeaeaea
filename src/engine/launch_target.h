// Running a prerequisite's installer, or opening a file or web address.
#pragma once

#include <string>

#include "form/form.h"

namespace kw {

// `target` is a program with its parameters after the first " /", or any
// other text the shell can open (a document, a web address). With
// `runAndWait`, an existing program is started and awaited: true. Otherwise
// the target is opened through the shell without waiting (an existing file in
// its own folder, anything else passed whole), after asking the user to
// restart the setup when `askForRestart` is set: false.
bool LaunchTarget(TForm1& form, const std::string& target, bool runAndWait, bool askForRestart);

// Switches file-system redirection off for a 64-bit setup while it lives.
class RedirectionOff {
 public:
  explicit RedirectionOff(TForm1& form);
  ~RedirectionOff();
  RedirectionOff(const RedirectionOff&) = delete;
  RedirectionOff& operator=(const RedirectionOff&) = delete;

 private:
  ISystem& system_;
  void* oldState_ = nullptr;
  bool off_ = false;
};

}  // namespace kw
