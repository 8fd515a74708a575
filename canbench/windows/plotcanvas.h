#pragma once
// The drawing of the signal plot: one lane per plotted signal, all on one time axis,
// painted from each signal's samples reduced to its pixel columns, so that a repaint costs
// the same however many samples are in view. Repaints come from a timer, at most
// 1000 / kRepaintIntervalMs a second, and only when something changed. The wheel zooms
// the time axis around the mouse, a drag pans it, and the cursor line reads out every
// signal at its time.

#include "canbench/signalplot/plottimeaxis.h"
#include "canbench/signalplot/signalsampler.h"

#include <QWidget>

#include <optional>

class QTimer;

class PlotCanvas : public QWidget {
    Q_OBJECT

public:
    static constexpr int kRepaintIntervalMs = 33;

    PlotCanvas(const SignalSampler& sampler, PlotTimeAxis& axis, QWidget* parent = nullptr);

    // Something to show changed: repainted at the next tick.
    void markDirty() { m_dirty = true; }
    // Times on the axis read in seconds from this one.
    void setOrigin(int64_t timeUs);
    int64_t origin() const { return m_originUs; }
    // The cursor's time, while the mouse is over the plot.
    std::optional<int64_t> cursorTime() const { return m_cursorUs; }
    void setCursorTime(std::optional<int64_t> timeUs);
    // Repaints so far, for the tests of the repaint limit.
    int paintCount() const { return m_paintCount; }

    QRect plotArea() const;
    int64_t timeAt(int x) const;

signals:
    // The user dragged the time axis: it no longer follows the bus.
    void panned();

protected:
    void paintEvent(QPaintEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void paintTimeAxis(QPainter& painter, const QRect& area) const;
    void paintLane(QPainter& painter, const PlotTrace& trace, const QRect& lane) const;
    void paintReadout(QPainter& painter, const PlotTrace& trace, const QRect& lane) const;
    double xOf(int64_t timeUs, const QRect& area) const;

    const SignalSampler& m_sampler;
    PlotTimeAxis& m_axis;
    QTimer* m_repaintTimer = nullptr;
    bool m_dirty = true;
    int m_paintCount = 0;
    int64_t m_originUs = 0;
    std::optional<int64_t> m_cursorUs;
    std::optional<int> m_dragX;
};
