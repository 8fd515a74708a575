/*
 * Paints the signal plot and turns mouse input into changes of the time axis. A timer runs only
 * while the widget is shown, and it repaints only when markDirty or a setter has set m_dirty.
 * paintEvent splits the plot area into one lane per trace of the SignalSampler, draws the time
 * axis, draws each lane from samples decimated to its pixel columns, then draws the cursor line
 * and readouts. The wheel zooms and a drag pans the shared PlotTimeAxis, and mouse moves set the
 * cursor time. xOf and timeAt convert between a time and an x position in the plot area.
 */
#include "canbench/windows/plotcanvas.h"

#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <vector>

namespace {

// The left margin holds each lane's top and bottom value labels, and the axis height holds the
// time labels under the plot.
constexpr int kLeftMargin = 72;
constexpr int kRightMargin = 8;
constexpr int kTopMargin = 4;
constexpr int kAxisHeight = 22;
constexpr int kLaneGap = 6;
constexpr int kTickSpacing = 110; // pixels between time labels, at least
// Lanes take these colours in turn, wrapping back to the start after the eighth.
const QColor kTraceColours[] = {QColor(0x1f, 0x77, 0xb4), QColor(0xd6, 0x27, 0x28), QColor(0x2c, 0xa0, 0x2c),
                                QColor(0xff, 0x7f, 0x0e), QColor(0x94, 0x67, 0xbd), QColor(0x8c, 0x56, 0x4b),
                                QColor(0xe3, 0x77, 0xc2), QColor(0x17, 0xbe, 0xcf)};

// 1, 2 or 5 times a power of ten: the smallest at least minimum.
double niceStep(double minimum)
{
    // For example, minimum 0.37 gives log10 -0.43, floor -1 and power 0.1, and the factors give
    // 0.1, 0.2 and then 0.5, the first value at least 0.37.
    const double power = std::pow(10.0, std::floor(std::log10(minimum)));
    for (double factor : {1.0, 2.0, 5.0, 10.0}) {
        if (factor * power >= minimum)
            return factor * power;
    }
    return 10.0 * power;
}

// This is a running minimum and maximum; any stays false until the first value arrives.
struct ValueRange {
    double low = 0;
    double high = 0;
    bool any = false;

    void take(double value)
    {
        // The first value taken sets both ends; later values widen the range.
        low = any ? std::min(low, value) : value;
        high = any ? std::max(high, value) : value;
        any = true;
    }
};

} // namespace

PlotCanvas::PlotCanvas(const SignalSampler& sampler, PlotTimeAxis& axis, QWidget* parent)
    : QWidget(parent)
    , m_sampler(sampler)
    , m_axis(axis)
{
    // Mouse tracking makes move events arrive without a pressed button, so the cursor follows the
    // mouse.
    setMouseTracking(true);
    setMinimumSize(400, 200);
    // paintEvent fills the whole rectangle with white itself.
    setAutoFillBackground(false);
    m_repaintTimer = new QTimer(this);
    m_repaintTimer->setInterval(kRepaintIntervalMs);
    // The flag is cleared before update, so a change made during the paint is picked up at the
    // next tick.
    connect(m_repaintTimer, &QTimer::timeout, this, [this] {
        if (!m_dirty)
            return;
        m_dirty = false;
        update();
    });
}

void PlotCanvas::setOrigin(int64_t timeUs)
{
    m_originUs = timeUs;
    markDirty();
}

void PlotCanvas::setCursorTime(std::optional<int64_t> timeUs)
{
    m_cursorUs = timeUs;
    markDirty();
}

QRect PlotCanvas::plotArea() const
{
    // For example, a 600 by 300 widget gives an area from x 72 to 591 and from y 4 to 277, which
    // is 520 pixels wide.
    return rect().adjusted(kLeftMargin, kTopMargin, -kRightMargin, -kAxisHeight);
}

int64_t PlotCanvas::timeAt(int x) const
{
    const QRect area = plotArea();
    // With area.left 72 and width 520, x 332 gives a share of 0.5, so the result is the axis start
    // plus half its span; the max guards against a zero width.
    const double share = double(x - area.left()) / double(std::max(1, area.width()));
    return m_axis.fromUs() + int64_t(std::llround(share * double(m_axis.spanUs())));
}

double PlotCanvas::xOf(int64_t timeUs, const QRect& area) const
{
    // This is the inverse of timeAt, and it returns a fractional x.
    return area.left() + double(timeUs - m_axis.fromUs()) * area.width() / double(m_axis.spanUs());
}

void PlotCanvas::paintEvent(QPaintEvent*)
{
    ++m_paintCount;
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    const QRect area = plotArea();
    paintTimeAxis(painter, area);
    const int lanes = m_sampler.traceCount();
    if (lanes == 0) {
        painter.setPen(Qt::gray);
        painter.drawText(area, Qt::AlignCenter, tr("请在左侧选择要显示的信号"));
        return;
    }
    // For example, an area 274 pixels high with three lanes gives (274 - 12) / 3 = 87 pixels for
    // each lane.
    const int laneHeight = (area.height() - (lanes - 1) * kLaneGap) / lanes;
    for (int i = 0; i < lanes; ++i) {
        const QRect lane(area.left(), area.top() + i * (laneHeight + kLaneGap), area.width(), laneHeight);
        painter.setPen(QColor(0xc8, 0xc8, 0xc8));
        painter.drawRect(lane.adjusted(0, 0, -1, -1));
        painter.save();
        painter.setPen(QPen(kTraceColours[i % std::size(kTraceColours)], 1.2));
        paintLane(painter, m_sampler.trace(i), lane);
        painter.restore();
    }
    // The cursor line and readouts are drawn only when the cursor time lies inside the visible
    // span.
    if (m_cursorUs && *m_cursorUs >= m_axis.fromUs() && *m_cursorUs <= m_axis.toUs()) {
        const double x = xOf(*m_cursorUs, area);
        painter.setPen(QPen(Qt::darkGray, 1, Qt::DashLine));
        painter.drawLine(QPointF(x, area.top()), QPointF(x, area.bottom()));
        // The readouts are drawn after every lane, so their boxes sit on top of the traces; each
        // lane rectangle is worked out again the same way as above.
        for (int i = 0; i < lanes; ++i) {
            const QRect lane(area.left(), area.top() + i * (laneHeight + kLaneGap), area.width(), laneHeight);
            paintReadout(painter, m_sampler.trace(i), lane);
        }
    }
}

// Ticks at round numbers of seconds from the origin.
void PlotCanvas::paintTimeAxis(QPainter& painter, const QRect& area) const
{
    const double spanSeconds = double(m_axis.spanUs()) / 1e6;
    // A span of 10 s over 520 pixels wants a tick at least every 10 * 110 / 520 = 2.1 s, and
    // niceStep turns that into 5 s.
    const double step = niceStep(spanSeconds * kTickSpacing / std::max(1, area.width()));
    // This is the left edge of the axis, in seconds from the origin.
    const double from = double(m_axis.fromUs() - m_originUs) / 1e6;
    // A 5 s step gives 0 decimals, and a 0.05 s step gives ceil(1.3) = 2 decimals.
    const int decimals = std::max(0, int(std::ceil(-std::log10(step))));
    painter.setPen(QColor(0x60, 0x60, 0x60));
    // The first tick is the first multiple of step at or after the left edge.
    for (double tick = std::ceil(from / step) * step; tick <= from + spanSeconds; tick += step) {
        const int64_t timeUs = m_originUs + int64_t(std::llround(tick * 1e6));
        const double x = xOf(timeUs, area);
        painter.setPen(QColor(0xe6, 0xe6, 0xe6));
        painter.drawLine(QPointF(x, area.top()), QPointF(x, area.bottom()));
        painter.setPen(QColor(0x60, 0x60, 0x60));
        // Each label sits in a 100-pixel box centred on its tick.
        painter.drawText(QRectF(x - 50, area.bottom() + 2, 100, kAxisHeight - 2), Qt::AlignHCenter | Qt::AlignTop,
                         QStringLiteral("%1 s").arg(tick, 0, 'f', decimals));
    }
}

// Each pixel column draws its samples' extremes, joined to its neighbours by their last and
// first values; a value-table signal steps instead, with its text where it changes.
void PlotCanvas::paintLane(QPainter& painter, const PlotTrace& trace, const QRect& lane) const
{
    // Samples in the visible time span are grouped into one column for each pixel of lane width.
    const DecimatedSamples decimated = decimate(trace.samples, m_axis.fromUs(), m_axis.toUs(), lane.width());
    ValueRange range;
    for (const PixelColumn& column : decimated.columns) {
        if (column.samples > 0) {
            range.take(column.minimum);
            range.take(column.maximum);
        }
    }
    // The samples just outside the window are included in the range, so the lines running to them
    // stay on the scale.
    for (const PlotSample* edge : {decimated.before, decimated.after}) {
        if (edge)
            range.take(edge->value);
    }
    const QPen tracePen = painter.pen();
    painter.setPen(Qt::black);
    const QString title = trace.unit.isEmpty()
        ? trace.messageName + QLatin1Char('.') + trace.signalName
        : QStringLiteral("%1.%2 [%3]").arg(trace.messageName, trace.signalName, trace.unit);
    painter.drawText(lane.adjusted(6, 2, -6, 0), Qt::AlignLeft | Qt::AlignTop, title);
    // With no value to scale, only the title is drawn.
    if (!range.any)
        return;
    // A flat signal is given some height: the value 5 becomes 4 to 6, and the value 0 becomes -1
    // to 1.
    if (range.high - range.low < 1e-12) {
        const double pad = std::max(1.0, std::abs(range.high) * 0.1);
        range.low -= pad;
        range.high += pad;
    }
    // 18 pixels are left above for the title and 4 below; yOf puts high at top and low at top +
    // inner.
    const double inner = lane.height() - 22;
    const double top = lane.top() + 18;
    const auto yOf = [&](double value) { return top + (range.high - value) * inner / (range.high - range.low); };
    // The top and bottom of the value scale are shown in the left margin, beside the lane.
    painter.drawText(QRect(0, lane.top() + 12, kLeftMargin - 4, 16), Qt::AlignRight | Qt::AlignVCenter,
                     shownValue(range.high, trace.decimals));
    painter.drawText(QRect(0, lane.bottom() - 14, kLeftMargin - 4, 16), Qt::AlignRight | Qt::AlignVCenter,
                     shownValue(range.low, trace.decimals));

    painter.save();
    // Clipping inside the border keeps lines running to points just outside the lane from being
    // drawn over it.
    painter.setClipRect(lane.adjusted(1, 1, -1, -1));
    painter.setPen(tracePen);
    std::vector<QLineF> lines;
    // A column adds at most three lines: two for a step join and one vertical extreme.
    lines.reserve(decimated.columns.size() * 3);
    const bool step = trace.isStep();
    std::optional<QPointF> previous;
    double previousValue = 0;
    // The sample before the window starts at its own x, but never further left than one pixel
    // outside the lane.
    if (decimated.before) {
        previous = QPointF(std::max(xOf(decimated.before->timeUs, lane), double(lane.left()) - 1),
                           yOf(decimated.before->value));
        previousValue = decimated.before->value;
    }
    // A label is skipped when it would begin left of the previous label's right edge plus 6
    // pixels.
    double lastLabelRight = -1e9;
    const auto label = [&](double x, double value) {
        const QString text = trace.tableText(value);
        if (text.isEmpty() || x < lastLabelRight)
            return;
        const QRectF box(x + 3, yOf(value) - 16, painter.fontMetrics().horizontalAdvance(text) + 2, 14);
        painter.drawText(box, Qt::AlignLeft | Qt::AlignVCenter, text);
        lastLabelRight = box.right() + 6;
    };
    // A step trace that enters from the left is labelled with its held value at the lane edge.
    if (step && previous)
        label(lane.left(), previousValue);
    // A step join runs level at the old value and then vertically to the new one; other traces
    // join with a straight line.
    const auto joinTo = [&](double x, double value) {
        if (previous) {
            if (step) {
                lines.emplace_back(*previous, QPointF(x, previous->y()));
                lines.emplace_back(QPointF(x, previous->y()), QPointF(x, yOf(value)));
            } else {
                lines.emplace_back(*previous, QPointF(x, yOf(value)));
            }
        }
    };
    for (size_t i = 0; i < decimated.columns.size(); ++i) {
        const PixelColumn& column = decimated.columns[i];
        if (column.samples == 0)
            continue;
        // The x is the centre of pixel column i.
        const double x = lane.left() + double(i) + 0.5;
        joinTo(x, column.first);
        if (column.minimum != column.maximum)
            lines.emplace_back(QPointF(x, yOf(column.minimum)), QPointF(x, yOf(column.maximum)));
        // A step trace is labelled at its first column, where its value changes, and where it
        // varies within a column, using the column's last value.
        if (step && (!previous || column.first != previousValue || column.minimum != column.maximum))
            label(x, column.last);
        previous = QPointF(x, yOf(column.last));
        previousValue = column.last;
    }
    // With no later sample, a step trace holds its last value level up to the newest sample's x,
    // clipped at the lane's right edge.
    if (decimated.after)
        joinTo(std::min(xOf(decimated.after->timeUs, lane), double(lane.right()) + 1), decimated.after->value);
    else if (previous && step)
        lines.emplace_back(
            *previous,
            QPointF(std::min(xOf(trace.samples.newest().timeUs, lane), double(lane.right())), previous->y()));
    painter.drawLines(lines.data(), int(lines.size()));
    painter.restore();
}

// The value each signal had at the cursor: its last sample at or before that time.
void PlotCanvas::paintReadout(QPainter& painter, const PlotTrace& trace, const QRect& lane) const
{
    const PlotSample* sample = trace.samples.at(*m_cursorUs);
    const QString text = sample ? trace.valueText(sample->value) : QStringLiteral("—");
    const double x = xOf(*m_cursorUs, plotArea());
    const int width = painter.fontMetrics().horizontalAdvance(text) + 10;
    QRectF box(x + 6, lane.top() + 20, width, 18);
    // The box flips to the left of the cursor if it would pass the lane's right edge.
    if (box.right() > lane.right())
        box.moveRight(x - 6);
    painter.fillRect(box, QColor(255, 255, 225, 230));
    painter.setPen(Qt::darkGray);
    painter.drawRect(box);
    painter.setPen(Qt::black);
    painter.drawText(box, Qt::AlignCenter, text);
}

void PlotCanvas::wheelEvent(QWheelEvent* event)
{
    // A wheel notch is 120 units, so one notch one way passes 0.8 to zoom and one notch the other
    // way passes 1.25, both around the time under the mouse.
    const double steps = event->angleDelta().y() / 120.0;
    // A purely horizontal wheel movement is ignored and the event is not accepted.
    if (steps == 0)
        return;
    m_axis.zoom(std::pow(0.8, steps), timeAt(int(event->position().x())));
    markDirty();
    event->accept();
}

void PlotCanvas::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        m_dragX = int(event->position().x());
}

void PlotCanvas::mouseMoveEvent(QMouseEvent* event)
{
    const int x = int(event->position().x());
    if (m_dragX && (event->buttons() & Qt::LeftButton)) {
        const QRect area = plotArea();
        // The pan is the pixels moved times the microseconds per pixel: dragging 50 pixels left
        // over a 10 s span that is 500 pixels wide pans by +1,000,000 µs.
        m_axis.pan(int64_t(double(*m_dragX - x) * double(m_axis.spanUs()) / std::max(1, area.width())));
        // The anchor moves with the mouse, so each event pans only by its own distance.
        m_dragX = x;
        emit panned();
    }
    // The cursor time is updated during drags too, and cleared when the mouse is outside the plot
    // area.
    setCursorTime(plotArea().contains(event->position().toPoint()) ? std::optional<int64_t>(timeAt(x)) : std::nullopt);
}

void PlotCanvas::mouseReleaseEvent(QMouseEvent*)
{
    m_dragX.reset();
}

void PlotCanvas::leaveEvent(QEvent*)
{
    setCursorTime(std::nullopt);
}

void PlotCanvas::showEvent(QShowEvent*)
{
    // Setting the flag makes the first tick after showing repaint the widget.
    m_dirty = true;
    m_repaintTimer->start();
}

void PlotCanvas::hideEvent(QHideEvent*)
{
    m_repaintTimer->stop();
}
