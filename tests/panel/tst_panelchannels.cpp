// The panel's channels when a reader stalls: a thread reading the channel index (the engine's
// performance thread under its reader flag, or any thread counted as a reader) is held inside
// a widget's setValue while the GUI thread takes that widget out of the panel. The wait gives
// up; the widget and the index the reader holds must outlive it (AddressSanitizer checks the
// reader's last steps through them), and go once it has left.

#include "panel/panelchannels.h"

#include "panel/widgetlayout.h"
#include "widgets/vornwidget.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPointer>
#include <QTest>

#include <atomic>
#include <thread>

namespace {

// A widget on one channel whose setValue(double) holds its caller until released.
class StallingWidget : public VornWidget
{
public:
    StallingWidget(QWidget *parent, const QString &channel)
        : VornWidget(parent)
    {
        setProperty("TNLT_objectName", channel);
        applyInternalProperties();
    }
    void setValue(double value) override
    {
        entered.store(true);
        while (!released.load())
            std::this_thread::yield();
        VornWidget::setValue(value);
    }
    QString getWidgetLine() override { return QString(); }
    QString getWidgetXmlText() override { return QString(); }
    QString getWidgetType() override { return QStringLiteral("Probe"); }

    std::atomic<bool> entered{false};
    std::atomic<bool> released{false};
};

void deleteDeferred()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace

class tst_PanelChannels : public QObject
{
    Q_OBJECT

private slots:
    void stalledReaderKeepsWhatItHolds_data();
    void stalledReaderKeepsWhatItHolds();
};

void tst_PanelChannels::stalledReaderKeepsWhatItHolds_data()
{
    QTest::addColumn<bool>("engineReader");
    QTest::addColumn<bool>("clearAll");
    QTest::newRow("engine, widget deleted") << true << false;
    QTest::newRow("engine, panel cleared") << true << true;
    QTest::newRow("counted reader, widget deleted") << false << false;
    QTest::newRow("counted reader, panel cleared") << false << true;
}

void tst_PanelChannels::stalledReaderKeepsWhatItHolds()
{
    QFETCH(bool, engineReader);
    QFETCH(bool, clearAll);
    WidgetLayout panel;
    auto *widget = new StallingWidget(&panel, QStringLiteral("stall"));
    panel.registerWidget(widget);
    QPointer<VornWidget> guard(widget);
    PanelChannels &channels = panel.channels();

    std::thread reader([&] {
        if (engineReader)
            channels.setEngineValue("stall", 0.5); // the performance thread's output channel
        else
            channels.newValue(QStringLiteral("stall"), 0.5); // any thread
    });
    while (!widget->entered.load())
        std::this_thread::yield();

    QTest::ignoreMessage(QtWarningMsg,
                         engineReader ? "PanelChannels::waitForReaders: the engine is still reading"
                                      : "PanelChannels::waitForReaders: a channel reader is still "
                                        "busy");
    if (clearAll)
        panel.clearWidgetLayout();
    else
        panel.deleteWidget(widget);
    QCOMPARE(panel.widgetCount(), 0);
    deleteDeferred();
    channels.freeRetired(); // the refresh tick's try
    deleteDeferred();
    QVERIFY(guard); // the reader is still inside it

    widget->released.store(true); // the reader ends its call through the old index
    reader.join();
    QCOMPARE(guard->getValue(), 0.5);
    channels.freeRetired();
    deleteDeferred();
    QVERIFY(!guard);
}

QTEST_MAIN(tst_PanelChannels)
#include "tst_panelchannels.moc"
