// The PasswordDialog.
#pragma once

#include "platform/platform.h"

// 1 to go on with the ExtractionRun, 0 to abandon it.
int ShowPasswordDialog(WindowHandle owner);
