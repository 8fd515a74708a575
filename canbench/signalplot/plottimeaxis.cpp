/*
 * Keeps the window's end, span and following flag in step: setNewest moves the end only while
 * following, pan always stops following, and zoom shifts the end about its anchor only when not
 * following, so a following window keeps ending at the newest time.
 */
#include "canbench/signalplot/plottimeaxis.h"

#include <algorithm>
#include <cmath>

void PlotTimeAxis::setNewest(int64_t timeUs)
{
    m_newestUs = timeUs;
    if (m_following)
        m_endUs = timeUs;
}

void PlotTimeAxis::setFollowing(bool following)
{
    m_following = following;
    if (following)
        m_endUs = m_newestUs;
}

void PlotTimeAxis::zoom(double factor, int64_t anchorUs)
{
    const int64_t span =
        std::clamp<int64_t>(int64_t(std::llround(double(m_spanUs) * factor)), kMinimumSpanUs, kMaximumSpanUs);
    if (!m_following) {
        // The anchor keeps its share of the window.
        const double share = double(m_endUs - anchorUs) / double(m_spanUs);
        m_endUs = anchorUs + int64_t(std::llround(share * double(span)));
    }
    m_spanUs = span;
}

void PlotTimeAxis::pan(int64_t deltaUs)
{
    m_following = false;
    m_endUs += deltaUs;
}

void PlotTimeAxis::setSpan(int64_t spanUs)
{
    m_spanUs = std::clamp(spanUs, kMinimumSpanUs, kMaximumSpanUs);
}
