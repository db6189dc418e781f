#pragma once

#include "widgets/displaysource.h"

#include <QPointer>

class CsoundEngine;

/// The runs of one engine as graphs and table plots read them: sample rate, reference pitch,
/// 0dBFS, function tables and control channels of the performing run, and the engine's end of
/// performance. Owned by the widget; an engine that is gone reads as stopped. GUI thread.
class EngineDisplaySource : public DisplaySource
{
    Q_OBJECT
public:
    explicit EngineDisplaySource(CsoundEngine *engine);
    ~EngineDisplaySource() override;

    bool runValues(RunValues *values) override;
    TableStatus readTable(int number, std::vector<double> *values) override;
    bool setControlChannel(quint64 run, const QByteArray &name, double value) override;

private:
    QPointer<CsoundEngine> m_engine;
};
