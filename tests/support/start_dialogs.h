// The console, the toolkit and the message boxes started (needs zv_dialogs).
#pragma once

#include "dialogs/msgbox.h"
#include "tests/support/start_kit.h"

namespace zvtest {

inline void StartDialogs() {
  StartKit();
  dialogs::Msg() = {};
  dialogs::InitMsgBox();
}

}  // namespace zvtest
