#pragma once
// A recorded trace as the replay reads it: one frame at a time, in file order, never the
// whole file at once.

#include "canbench/frames/canrecords.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>

class TraceSource {
public:
    virtual ~TraceSource() = default;
    // The next frame with its recorded time, or nothing at the end or when reading failed.
    virtual std::optional<CanDisplayFrame> next() = 0;
    // Lines that could not be read and were skipped so far.
    virtual qint64 skippedLines() const = 0;
    // The share of the file read so far, 0 to 1.
    virtual double progress() const = 0;
    // Why reading stopped before the end (the file vanished, say); empty otherwise.
    virtual QString error() const = 0;
};

// Opens the trace from its start, or returns nothing and says why. Called again for each
// pass of a looped replay, so a file that vanished is noticed.
using TraceSourceOpener = std::function<std::unique_ptr<TraceSource>(QString& error)>;
