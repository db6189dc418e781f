#pragma once

// A stand-in for the engine's display source: a run that performs or not, its values, its
// tables and the control channels written.

#include "widgets/displaysource.h"

#include <QByteArray>
#include <QHash>
#include <QStringList>

#include <map>
#include <mutex>
#include <vector>

/// Collects every log line, from any thread, while it exists.
class LogCapture
{
public:
    LogCapture()
    {
        m_previous = qInstallMessageHandler(&LogCapture::record);
        take();
    }
    ~LogCapture() { qInstallMessageHandler(m_previous); }
    LogCapture(const LogCapture &) = delete;
    LogCapture &operator=(const LogCapture &) = delete;

    /// The lines recorded since the last call, oldest first.
    static QStringList take()
    {
        std::lock_guard<std::mutex> lock(mutex());
        QStringList taken;
        taken.swap(lines());
        return taken;
    }

private:
    static std::mutex &mutex()
    {
        static std::mutex m;
        return m;
    }
    static QStringList &lines()
    {
        static QStringList l;
        return l;
    }
    static void record(QtMsgType, const QMessageLogContext &, const QString &message)
    {
        std::lock_guard<std::mutex> lock(mutex());
        lines().append(message);
    }
    QtMessageHandler m_previous = nullptr;
};

class FakeDisplaySource : public DisplaySource
{
public:
    bool performing = true;
    RunValues values;
    std::map<int, std::vector<double>> tables;
    QHash<QByteArray, double> channels;

    FakeDisplaySource() { values.run = 1; }

    bool runValues(RunValues *out) override
    {
        if (!performing)
            return false;
        *out = values;
        return true;
    }
    TableStatus readTable(int number, std::vector<double> *out) override
    {
        if (!performing)
            return NotRunning;
        const auto table = tables.find(number);
        if (table == tables.end())
            return TableMissing;
        *out = table->second;
        return TableRead;
    }
    bool setControlChannel(quint64 run, const QByteArray &name, double value) override
    {
        if (!performing || run != values.run)
            return false;
        channels.insert(name, value);
        return true;
    }
};
