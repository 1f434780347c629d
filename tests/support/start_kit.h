// The console and the toolkit started, as programs start them (needs zv_toolkit).
#pragma once

#include "tests/support/start_console.h"
#include "toolkit/toolkit.h"

namespace zvtest {

inline void StartKit() {
  StartConsole();
  toolkit::InitToolkit();
}

}  // namespace zvtest
