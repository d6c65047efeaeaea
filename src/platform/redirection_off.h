// File-system redirection off while the object lives, for a 64-bit
// installation: paths under the system folder then name the 64-bit files.
// Nothing changes for a 32-bit one, nor where the system has no redirection.
#pragma once

#include "platform/platform.h"

namespace kw {

class RedirectionOff {
 public:
  RedirectionOff(ISystem& system, bool x64) : system_(system) {
    if (x64) off_ = system_.DisableFsRedirection(&oldState_);
  }
  ~RedirectionOff() {
    if (off_) system_.RevertFsRedirection(oldState_);
  }
  RedirectionOff(const RedirectionOff&) = delete;
  RedirectionOff& operator=(const RedirectionOff&) = delete;

 private:
  ISystem& system_;
  void* oldState_ = nullptr;
  bool off_ = false;
};

}  // namespace kw
