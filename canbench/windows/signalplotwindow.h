#pragma once
// The plot window "信号曲线": signals picked from the loaded database by name, drawn live
// from the bus frames in lanes on one time axis. Pause holds the view while the samples go
// on; export writes the visible range as a picture or as CSV. Each signal keeps at most the
// chosen number of samples.

#include "canbench/frames/framemetatypes.h"
#include "canbench/signalplot/plottimeaxis.h"
#include "canbench/signalplot/signalsampler.h"

#include <QWidget>

class CanDBC;
class PlotCanvas;
class QLineEdit;
class QListWidget;
class QPushButton;
class QSpinBox;

class SignalPlotWindow : public QWidget {
    Q_OBJECT

public:
    explicit SignalPlotWindow(QWidget* parent = nullptr);

    const SignalSampler& sampler() const { return m_sampler; }
    const PlotTimeAxis& timeAxis() const { return m_axis; }
    PlotCanvas* canvas() const { return m_canvas; }

    // Plots the signal of the loaded database's message with that identifier.
    bool addSignal(quint32 messageId, const QString& signalName);
    void removeSignal(int index);
    void setPaused(bool paused);
    bool isPaused() const;
    // The length of the visible range, ending where it ends.
    void setTimeSpan(int64_t spanUs);
    // The visible range: the canvas as PNG, or every sample in it as CSV.
    bool exportPng(const QString& path);
    bool exportCsv(const QString& path) const;

public slots:
    void onBusFrames(const BusFrames& frames);
    void onChangeDBC(CanDBC* dbc);

private:
    QWidget* buildPicker();
    QWidget* buildControls();
    void fillSignalList();
    void filterSignalList(const QString& text);
    void refreshPlottedList();
    void addChosenSignal();
    void clearSamples();
    void askAndExport(const QString& filter, bool picture);

    CanDBC* m_dbc = nullptr;
    SignalSampler m_sampler;
    PlotTimeAxis m_axis;
    bool m_originSet = false;
    PlotCanvas* m_canvas = nullptr;
    QLineEdit* m_search = nullptr;
    QListWidget* m_signalList = nullptr;
    QListWidget* m_plottedList = nullptr;
    QSpinBox* m_capacity = nullptr;
    QPushButton* m_pauseButton = nullptr;
};
