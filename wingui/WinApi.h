#pragma once

// The system's window headers, after the UI services: the workflow's message box styles and
// results are the system's own values, which the system headers then define again as macros.
// The system's MessageBox macro is taken back so that the UI services keep their name; the
// window calls MessageBoxW itself.
#include "platform/UiServices.h"

#include <windows.h>
#include <commctrl.h>

#undef MessageBox
