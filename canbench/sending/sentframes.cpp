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
        first = m_entries.empty();
        const auto [it, inserted] = m_entryOf.try_emplace(frame.identifier, m_entries.size());
        if (inserted) {
            m_entries.push_back({frame, 1});
        } else {
            Entry& entry = m_entries[it->second];
            entry.last = frame;
            ++entry.count;
        }
    }
    if (first)
        emit framesAvailable();
}

std::vector<SentFrames::Entry> SentFrames::take()
{
    std::lock_guard guard(m_lock);
    m_entryOf.clear();
    return std::exchange(m_entries, {});
}
