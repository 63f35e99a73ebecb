// What the MainDialog asks of the program's top. Either window backend
// (ui/ui_backend.h) runs one ExtractionRun on each Unzip press; the silent
// mode runs one in its place.
#pragma once

// Supplied by the program's top (app/extraction_run.cpp): one walk over
// the archive under a fresh RecoveryPoint; the RunResult: 0 when the walk
// reached its end, else the unwind code.
int ExtractionRun();
