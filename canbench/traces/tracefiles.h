#pragma once
// Opening a recorded trace for reading, its format chosen by the file name's extension:
// ".log" (candump), ".asc" (Vector ASC), ".txt" and ".csv" (the record window's tables).

#include "canbench/traces/tracesource.h"

#include <memory>

std::unique_ptr<TraceSource> openTraceFile(const QString& path, QString& error);

// Opens path afresh on each call (each pass of a looped replay).
TraceSourceOpener traceFileOpener(const QString& path);
