#pragma once

// Small stand-ins shared by the engine's tests: run options for a real-time run without a
// sound card, a panel widget that records what the engine hands it, and a MIDI backend.

#include "engine/csoundengine.h"
#include "engine/csoundoptions.h"
#include "engine/midibackend.h"
#include "tests/testing.h"
#include "widgets/vornwidget.h"

#include <QFile>
#include <QList>
#include <QString>
#include <QTest>

#include <atomic>
#include <cstddef>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

/// How long a check waits for the performance or the dispatcher (see waitLimitMs).
constexpr int exchangeTimeoutMs = waitLimitMs;

/// Waits until the engine's dispatcher has made a whole pass, and the GUI thread has delivered
/// what it handed on, after the call: what a pass would have done by now (stop an ended run,
/// hand on a message) is done. A marker message is handed on by a pass that may have begun
/// before it was queued; a second one, queued once the first arrived, by a pass that began
/// after. The markers reach the consoles. Whether both arrived within the limit.
inline bool waitForDispatcherPass(CsoundEngine *engine)
{
    static int serial = 0;
    for (int i = 0; i < 2; ++i) {
        const QString marker = QStringLiteral("[pass %1]\n").arg(++serial);
        bool arrived = false;
        const QMetaObject::Connection connection = QObject::connect(
            engine, &CsoundEngine::passMessages, engine,
            [&](const QString &message) { arrived = arrived || message == marker; });
        engine->queueMessage(marker);
        const bool ok = QTest::qWaitFor([&] { return arrived; }, exchangeTimeoutMs);
        QObject::disconnect(connection);
        if (!ok)
            return false;
    }
    return true;
}

/// A panel section around `inner`.
inline QString panelWith(const QString &inner)
{
    return QStringLiteral("<bsbPanel>") + inner + QStringLiteral("</bsbPanel>");
}

/// Options that perform `file` in real time through Csound's null audio module, with small
/// buffers so that control cycles follow the clock closely.
inline CsoundOptions realTimeOptions(ConfigLists *lists, const QString &file)
{
    CsoundOptions options(lists);
    options.fileName = file;
    options.runFileName1 = file;
    options.rt = true;
    options.rtAudioModule = QStringLiteral("null");
    options.bufferSize = 64;
    options.bufferSizeActive = true;
    options.HwBufferSize = 256;
    options.HwBufferSizeActive = true;
    return options;
}

/// A panel widget on one channel that records every value the panel gives it (any thread).
class ProbeWidget : public VornWidget
{
public:
    explicit ProbeWidget(const QString &channel, double value = 0.0,
                         const QString &text = QString(), QWidget *parent = nullptr)
        : VornWidget(parent)
    {
        setChannelNames(channel, QString());
        m_value = value;
        setStringValueQuietly(text);
    }

    void setValue(double value) override
    {
        {
            std::lock_guard<std::mutex> lock(m_probeMutex);
            m_numbers.append(value);
        }
        VornWidget::setValue(value);
    }
    void setValue(QString value) override
    {
        {
            std::lock_guard<std::mutex> lock(m_probeMutex);
            m_texts.append(value);
        }
        VornWidget::setValue(value);
    }
    void refreshWidget() override
    {
        ++m_refreshes;
        VornWidget::refreshWidget();
    }
    /// How many refresh ticks of its panel found a new value in it (GUI thread).
    int refreshes() const { return m_refreshes; }
    QList<double> numbers()
    {
        std::lock_guard<std::mutex> lock(m_probeMutex);
        return m_numbers;
    }
    QStringList texts()
    {
        std::lock_guard<std::mutex> lock(m_probeMutex);
        return m_texts;
    }

    QString getWidgetLine() override { return QString(); }
    QString getWidgetXmlText() override { return QString(); }
    QString getWidgetType() override { return QStringLiteral("BSBProbe"); }

private:
    std::mutex m_probeMutex;
    QList<double> m_numbers;
    QStringList m_texts;
    int m_refreshes = 0;
};

/// Waits for a whole refresh tick of the panel that `probe` is registered with, after the
/// call (ticks run on the GUI thread, as this does): the first tick that finds the value given
/// now refreshes the probe, and then its scopes and displays. Whether one came within the limit.
inline bool waitForPanelTick(ProbeWidget *probe)
{
    const int before = probe->refreshes();
    probe->setValue(double(before + 1));
    return QTest::qWaitFor([&] { return probe->refreshes() > before; }, exchangeTimeoutMs);
}

/// Ports and messages without a MIDI system: port lists the test fills, the open port of
/// each direction, every message sent (and whether two sends ever overlapped), and inject()
/// to play RtMidi's input thread.
class FakeMidiBackend : public MidiBackend
{
public:
    bool isAvailable(Direction) const override { return true; }
    void setInputCallback(MessageCallback callback, void *userData) override
    {
        m_callback = callback;
        m_userData = userData;
    }
    unsigned int portCount(Direction direction) override
    {
        return static_cast<unsigned int>(ports[direction].size());
    }
    std::string portName(Direction direction, unsigned int port) override
    {
        return port < ports[direction].size() ? ports[direction][port] : std::string();
    }
    bool openPort(Direction direction, unsigned int port, const std::string &name) override
    {
        if (openPorts[direction] != -1 || port >= ports[direction].size())
            return false; // RtMidi refuses a second open and an unknown number
        openPorts[direction] = static_cast<int>(port);
        openNames[direction] = name;
        return true;
    }
    void closePort(Direction direction) override { openPorts[direction] = -1; }
    void sendMessage(const unsigned char *bytes, std::size_t size) override
    {
        if (m_sending.exchange(true))
            overlaps.fetch_add(1);
        std::this_thread::yield(); // widens the window for an overlap
        {
            std::lock_guard<std::mutex> lock(m_sentMutex); // keeps the record whole anyway
            m_sent.emplace_back(bytes, bytes + size);
        }
        m_sending.store(false);
    }

    /// Delivers one incoming message as RtMidi's input thread would.
    void inject(std::vector<unsigned char> message)
    {
        if (m_callback)
            m_callback(&message, m_userData);
    }
    /// Every message sent so far, in order.
    std::vector<std::vector<unsigned char>> sent()
    {
        std::lock_guard<std::mutex> lock(m_sentMutex);
        return m_sent;
    }

    std::vector<std::string> ports[2]; // per Direction
    int openPorts[2] = {-1, -1};       // -1: closed
    std::string openNames[2];
    std::atomic<int> overlaps{0};

private:
    MessageCallback m_callback = nullptr;
    void *m_userData = nullptr;
    std::atomic<bool> m_sending{false};
    std::mutex m_sentMutex;
    std::vector<std::vector<unsigned char>> m_sent;
};
