// What a panel makes of its XML: every widget's properties, its items and its saved element,
// the panel's own settings, the boxes shown and the text saved, for fixtures full of what a
// reader can get wrong (unknown elements and attributes, comments, CDATA, entities, processing
// instructions, attribute order, a byte order mark, CRLF, characters outside the BMP). The
// expected dumps in tests/fixtures/panelxml were recorded with the panel's earlier reader, a
// document object model, and the panel reads and writes as it did, with one change: the
// elements a kind does not write itself go back as they stand in the file (line ends as a
// reader gives them), where the earlier reader wrote them anew, their attributes in an order
// that changed from run to run.
//
// TONELITH_RECORD_PANEL_XML=1 writes the dumps instead of comparing (for a new fixture).

#include "panel/widgetlayout.h"

#include "base/userprompt.h"
#include "tests/testing.h"
#include "widgets/vornwidget.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QRegularExpression>
#include <QTest>

#include <algorithm>

namespace {

QString shown(const QVariant &value)
{
    if (value.typeId() == QMetaType::QColor) {
        const QColor colour = value.value<QColor>();
        return colour.isValid() ? QStringLiteral("colour ") + colour.name()
                                : QStringLiteral("colour invalid");
    }
    if (value.typeId() == QMetaType::Double)
        return QStringLiteral("double ") + QString::number(value.toDouble(), 'g', 17);
    return QString::fromLatin1(value.typeName()) + QLatin1Char(' ') + value.toString();
}

// Uuids the panel made itself (a duplicate or missing one) differ from run to run.
QString withoutFreshUuids(QString text, const QString &input)
{
    static const QRegularExpression uuid(
        QStringLiteral("\\{[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}\\}"));
    QString result;
    qsizetype last = 0;
    for (auto match = uuid.globalMatch(text); match.hasNext();) {
        const auto found = match.next();
        result += text.mid(last, found.capturedStart() - last);
        result += input.contains(found.captured()) ? found.captured() : QStringLiteral("{fresh}");
        last = found.capturedEnd();
    }
    return result + text.mid(last);
}

QString dumpOf(WidgetLayout &panel, const QStringList &prompts, const QString &input)
{
    QStringList lines;
    lines << QStringLiteral("prompts: ") + prompts.join(QStringLiteral(" | "));
    lines << QStringLiteral("title: ") + panel.windowTitle();
    lines << QStringLiteral("keeps loaded text: ")
                 + (panel.keepsLoadedText() ? QStringLiteral("yes") : QStringLiteral("no"));
    const QList<VornWidget *> widgets = panel.getWidgets();
    lines << QStringLiteral("widgets: %1").arg(widgets.size());
    for (VornWidget *widget : widgets) {
        lines << QStringLiteral("== ") + widget->getWidgetType();
        QList<QByteArray> names = widget->dynamicPropertyNames();
        std::sort(names.begin(), names.end());
        for (const QByteArray &name : std::as_const(names)) {
            if (name.startsWith("TNLT_"))
                lines << QString::fromLatin1(name) + QStringLiteral(" = ")
                             + shown(widget->property(name.constData()));
        }
        if (auto *box = widget->findChild<QComboBox *>()) {
            for (int i = 0; i < box->count(); ++i)
                lines << QStringLiteral("item %1: %2 / %3")
                             .arg(i)
                             .arg(box->itemText(i), shown(box->itemData(i)));
        }
        lines << QStringLiteral("saved:") << widget->getSavedXmlText();
    }
    lines << QStringLiteral("== panel text:") << panel.getWidgetsText();
    return withoutFreshUuids(lines.join(QLatin1Char('\n')), input) + QLatin1Char('\n');
}

} // namespace

class tst_WidgetLayoutXml : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void loadMatchesRecorded_data();
    void loadMatchesRecorded();
    void hostileNumbers_data();
    void hostileNumbers();

private:
    QStringList m_prompts;
};

void tst_WidgetLayoutXml::init()
{
    m_prompts.clear();
    UserPrompt::setHandler([this](const PromptRequest &request) {
        // Each box by its text's first line: every one is titled with the program's name.
        m_prompts.append(request.title == QLatin1String("Tonelith")
                             ? request.text.section(QLatin1Char('\n'), 0, 0)
                             : QStringLiteral("(titled ") + request.title + QLatin1Char(')'));
        return QVariant(int(QMessageBox::Ok));
    });
}

void tst_WidgetLayoutXml::cleanup()
{
    UserPrompt::setHandler(UserPrompt::Handler());
}

void tst_WidgetLayoutXml::loadMatchesRecorded_data()
{
    QTest::addColumn<QString>("fixture");
    const QStringList own = QDir(fixture(QStringLiteral("panelxml")))
                                .entryList({QStringLiteral("*.xml")}, QDir::Files, QDir::Name);
    for (const QString &name : own)
        QTest::newRow(qPrintable(name)) << QStringLiteral("panelxml/") + name;
    for (const char *name :
         {"panel_controls.xml", "panel_text.xml", "panel_buttons.xml", "panel-placeholders.xml"})
        QTest::newRow(name) << QString::fromLatin1(name);
}

void tst_WidgetLayoutXml::loadMatchesRecorded()
{
    QFETCH(QString, fixture);
    const QString input = fixtureText(fixture);
    QVERIFY(!input.isEmpty());
    WidgetLayout panel;
    panel.loadXmlWidgets(input);
    QString dump = dumpOf(panel, m_prompts, input);
    // Saved and read again: the same panel, and the same text.
    const QString saved = panel.getWidgetsText();
    m_prompts.clear();
    WidgetLayout again;
    again.loadXmlWidgets(saved);
    dump += QStringLiteral("== read again:\n") + dumpOf(again, m_prompts, input);

    const QString expectedPath =
        ::fixture(QStringLiteral("panelxml/expected/") + QFileInfo(fixture).completeBaseName()
                  + QStringLiteral(".dump"));
    if (qEnvironmentVariableIsSet("TONELITH_RECORD_PANEL_XML")) {
        QDir().mkpath(QFileInfo(expectedPath).path());
        QFile file(expectedPath);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(dump.toUtf8());
        return;
    }
    QFile file(expectedPath);
    QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(expectedPath));
    const QString expected = QString::fromUtf8(file.readAll());
    if (dump != expected) {
        const QStringList got = dump.split(QLatin1Char('\n'));
        const QStringList want = expected.split(QLatin1Char('\n'));
        for (qsizetype i = 0; i < std::max(got.size(), want.size()); ++i) {
            const QString a = got.value(i);
            const QString b = want.value(i);
            QVERIFY2(
                a == b,
                qPrintable(QStringLiteral("line %1:\n got: %2\nwant: %3").arg(i + 1).arg(a, b)));
        }
    }
}

void tst_WidgetLayoutXml::hostileNumbers_data()
{
    QTest::addColumn<QString>("number");
    for (const char *number : {"nan", "inf", "-inf", "1e300", "-1e300", "2147483647", "-2147483648",
                               "99999999999", "-99999999999"})
        QTest::newRow(number) << QString::fromLatin1(number);
}

// Every number of a panel of every kind replaced by one a file may hold, then the same number
// sent as every channel's value, and presets recalled with it: the panel loads, takes the
// values into its widgets, saves and loads again without overflow (the sanitizer pass reports
// any).
void tst_WidgetLayoutXml::hostileNumbers()
{
    QFETCH(QString, number);
    static const QRegularExpression numbers(QStringLiteral(">-?[0-9]+(\\.[0-9]+)?<"));
    QString text = fixtureText(QStringLiteral("panel-placeholders.xml"));
    QVERIFY(!text.isEmpty());
    text.replace(numbers, QLatin1Char('>') + number + QLatin1Char('<'));
    WidgetLayout panel;
    panel.loadXmlWidgets(text);
    QVERIFY(panel.widgetCount() > 10);
    const double value = number.toDouble();
    for (VornWidget *widget : panel.getWidgets()) {
        for (const QString &channel : {widget->getChannelName(), widget->getChannel2Name()}) {
            if (channel.isEmpty())
                continue;
            panel.newValue(std::pair<QString, double>(channel, value));
            panel.setValue(channel, value);
        }
        widget->setValue(value);
        widget->setValue2(value);
    }
    panel.newValue(std::pair<QString, double>(QStringLiteral("_SetPresetIndex"), value));
    panel.newValue(std::pair<QString, double>(QStringLiteral("_SetPreset"), value));
    panel.refreshWidgets();
    WidgetLayout again;
    again.loadXmlWidgets(panel.getWidgetsText());
    QCOMPARE(again.widgetCount(), panel.widgetCount());
}

QTEST_MAIN(tst_WidgetLayoutXml)
#include "tst_widgetlayout_xml.moc"
