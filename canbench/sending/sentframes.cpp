#include "canbench/sending/sentframes.h"

#include <utility>

SentFrames::SentFrames(QObject* parent)
    : QObject(parent)
{
}

void SentFrames::add(const CanDisplayFrame& frame)
{
    bool first = false;
    {
        std::lock_guard guard(m_lock);
        std::vector<Entry>& entries = m_taken.entries;
        first = entries.empty();
        const auto [it, inserted] = m_entryOf.try_emplace(frame.identifier, entries.size());
        if (inserted) {
            entries.push_back({frame, 1});
        } else {
            Entry& entry = entries[it->second];
            entry.last = frame;
            ++entry.count;
        }
        if (m_taken.frames.size() < kFrameLimit)
            m_taken.frames.push_back(frame);
        else
            ++m_taken.dropped;
    }
    if (first)
        emit framesAvailable();
}

SentFrames::Taken SentFrames::take()
{
    std::lock_guard guard(m_lock);
    m_entryOf.clear();
    return std::exchange(m_taken, {});
}
