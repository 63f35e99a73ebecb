// The message pump that runs while an ExtractionRun holds the thread.
#pragma once

// Dispatches what is queued; 1 when the user confirmed the abort question.
int PumpMessages();
