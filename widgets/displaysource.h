#pragma once

#include <QByteArray>
#include <QObject>

#include <vector>

/// What a graph or a table plot reads of its document's runs: given to the widget by the
/// engine that registers it, so that the panel needs nothing of the engine itself. Every read
/// is answered only while a run performs and the engine is not busy stopping or starting
/// one; otherwise it reports that nothing was read and the caller keeps its fallback. GUI
/// thread.
class DisplaySource : public QObject
{
    Q_OBJECT
public:
    /// The values of the performing run. run numbers the run (1 for the engine's first).
    struct RunValues
    {
        double sampleRate = 44100.0;
        double a4 = 440.0;
        double zeroDbfs = 1.0;
        quint64 run = 0;
    };
    /// The results of readTable.
    enum TableStatus { TableRead = 0, NotRunning = -1, TableMissing = -2, TableUnreadable = -3 };

    using QObject::QObject;
    ~DisplaySource() override = default;

    /// Fills values from the performing run; false (values untouched) when none performs.
    virtual bool runValues(RunValues *values) = 0;
    /// Copies function table number of the performing run into values.
    virtual TableStatus readTable(int number, std::vector<double> *values) = 0;
    /// Writes value into the control channel name (created when missing) while the run
    /// numbered run performs; false otherwise.
    virtual bool setControlChannel(quint64 run, const QByteArray &name, double value) = 0;

signals:
    /// A performance of the engine has ended and been cleaned up.
    void stopped();
};
