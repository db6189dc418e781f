#pragma once

// Small stand-ins shared by the engine's exchange tests: a panel widget that records what the
// engine hands it, and a MIDI backend with one input and one output port.

#include "engine/midibackend.h"
#include "widgets/vornwidget.h"

#include <QList>
#include <QString>

#include <cstddef>
#include <mutex>
#include <vector>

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
};

/// One input and one output port; records what is sent and lets a test play the input
/// thread through inject().
class FakeMidiBackend : public MidiBackend
{
public:
    bool isAvailable(Direction) const override { return true; }
    void setInputCallback(MessageCallback callback, void *userData) override
    {
        m_callback = callback;
        m_userData = userData;
    }
    unsigned int portCount(Direction) override { return 1; }
    std::string portName(Direction, unsigned int port) override
    {
        return port == 0 ? std::string("Fake port") : std::string();
    }
    bool openPort(Direction, unsigned int port, const std::string &) override { return port == 0; }
    void closePort(Direction) override {}
    void sendMessage(const unsigned char *bytes, std::size_t size) override
    {
        std::lock_guard<std::mutex> lock(m_sentMutex);
        m_sent.emplace_back(bytes, bytes + size);
    }

    /// Plays RtMidi's input thread: one incoming message.
    void inject(std::vector<unsigned char> message)
    {
        if (m_callback)
            m_callback(&message, m_userData);
    }
    std::vector<std::vector<unsigned char>> sent()
    {
        std::lock_guard<std::mutex> lock(m_sentMutex);
        return m_sent;
    }

private:
    MessageCallback m_callback = nullptr;
    void *m_userData = nullptr;
    std::mutex m_sentMutex;
    std::vector<std::vector<unsigned char>> m_sent;
};
