/*
 * Checks the table of widget kinds that the panel creates its widgets from. The tests go through
 * the rows for unique words, types and slots, then make a widget of each menu kind and look its
 * type up again, and last add a made-up kind and use it through XML, createNewWidget() and its
 * menu action. That last test changes the shared table, so it is declared last: Qt Test runs the
 * slots in order, and the row count checked earlier would no longer be 15.
 */
#include "panel/widgetfactory.h"

#include "panel/widgetlayout.h"
#include "widgets/vornplaceholder.h"

#include <QAction>
#include <QMetaObject>
#include <QSet>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>

namespace {

// A kind made up for the test: its row is all the panel needs to know.
VornWidget *makeProbe(const QString &, QWidget *parent)
{
    // The word passed as the first argument is not needed, as this function serves one kind. The
    // type given here is what getWidgetType() reports for the loaded widget later.
    return new VornPlaceholder(parent, QStringLiteral("BSBProbe"), "TNLT_value");
}

void describeProbe(WidgetFactory::DescriptionWriter &description)
{
    // The type has to be one listed in the added row, since the new widget is looked up by it.
    description.object("BSBProbe", description.channel(), 40, 40);
    description.element("value", QStringLiteral("0.25"));
}

} // namespace

class tst_WidgetFactory : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void rowsAreConsistent();
    void everyKindIsCreatableByWordAndType_data();
    void everyKindIsCreatableByWordAndType();
    void addedKindIsCreatableFromXmlAndNew();
};

void tst_WidgetFactory::initTestCase()
{
    // Sends QStandardPaths to test locations, so that the user's own settings and data stay out of
    // the run.
    QStandardPaths::setTestModeEnabled(true);
}

void tst_WidgetFactory::rowsAreConsistent()
{
    // Each word, type and action belongs to one row; each action names a createNew slot.
    QSet<QString> words;
    QSet<QString> types;
    int menuRows = 0;
    const QMetaObject &panel = WidgetLayout::staticMetaObject;
    for (const WidgetFactory::WidgetKind &kind : WidgetFactory::kinds()) {
        const QString word = QLatin1String(kind.word);
        QVERIFY2(!words.contains(word), kind.word);
        words.insert(word);
        // Compares addresses, not contents: the lookup must return the row in the table itself.
        // The loop variable is a reference for the same reason, as a copy would have another
        // address.
        QCOMPARE(WidgetFactory::kindForWord(word), &kind);
        for (const QString &type : kind.xmlTypes) {
            QVERIFY2(!types.contains(type), qPrintable(type));
            types.insert(type);
            QCOMPARE(WidgetFactory::kindForType(type), &kind);
        }
        if (!kind.menuText) {
            // The legacy reader's placeholder: nothing reads it from XML or makes it new.
            QVERIFY(kind.xmlTypes.isEmpty());
            QVERIFY(!kind.actionName && !kind.describe);
            continue;
        }
        ++menuRows;
        // indexOfSlot() wants the normalized signature, without spaces or parameter names, and
        // returns -1 when nothing matches. A row whose action is misspelled is caught here.
        const QByteArray slot = QByteArray(kind.actionName) + "(int,int,QString)";
        QVERIFY2(panel.indexOfSlot(slot.constData()) >= 0, slot.constData());
    }
    // Rows with a menu text, the placeholder left out. Adding such a kind to the table means
    // raising this number.
    QCOMPARE(menuRows, 15);
    // The placeholder can be found by its word but not by a type, which keeps it out of reach of
    // panel XML.
    QVERIFY(WidgetFactory::kindForWord(QStringLiteral("dummy")));
    QVERIFY(!WidgetFactory::kindForType(QStringLiteral("BSBDummy")));
    QVERIFY(!WidgetFactory::kindForType(QStringLiteral("BSBUnknown")));
    QVERIFY(!WidgetFactory::kindForWord(QStringLiteral("unknown")));
}

void tst_WidgetFactory::everyKindIsCreatableByWordAndType_data()
{
    QTest::addColumn<QString>("word");
    for (const WidgetFactory::WidgetKind &kind : WidgetFactory::kinds()) {
        if (kind.menuText)
            QTest::addRow("%s", kind.word) << QString::fromLatin1(kind.word);
    }
}

void tst_WidgetFactory::everyKindIsCreatableByWordAndType()
{
    // A new widget's description names a type that its own row reads back.
    QFETCH(QString, word);
    // Goes full circle: the word makes a widget, the widget names its type, and the type must lead
    // back to the row with the same word.
    WidgetLayout panel;
    const QString uuid = panel.createNewWidget(word, 10, 20, QStringLiteral("chan"));
    QVERIFY(!uuid.isEmpty());
    QCOMPARE(panel.widgetCount(), 1);
    VornWidget *widget = panel.getWidgets().first();
    QCOMPARE(widget->getUuid(), uuid);
    const WidgetFactory::WidgetKind *kind = WidgetFactory::kindForType(widget->getWidgetType());
    QVERIFY(kind);
    QCOMPARE(QLatin1String(kind->word), word);
    QVERIFY(panel.findChild<QAction *>(QLatin1String(kind->actionName)));
}

void tst_WidgetFactory::addedKindIsCreatableFromXmlAndNew()
{
    // The row comes before the panel below, which takes a QAction named after the row's action
    // from it.
    WidgetFactory::addKind({{QStringLiteral("BSBProbe")},
                            "probe",
                            "Probe",
                            "createNewProbe",
                            &makeProbe,
                            &describeProbe,
                            WidgetFactory::NumericValues,
                            0});
    WidgetLayout panel;

    // From the panel XML.
    panel.loadXmlWidgets(QStringLiteral(
        "<bsbPanel><bsbObject type=\"BSBProbe\" version=\"2\"><objectName>p1</objectName>"
        "<x>1</x><y>2</y><width>30</width><height>30</height><uuid>{probe-1}</uuid>"
        "<value>0.5</value></bsbObject></bsbPanel>"));
    QCOMPARE(panel.widgetCount(), 1);
    QCOMPARE(panel.getWidgets().first()->getWidgetType(), QStringLiteral("BSBProbe"));
    QVERIFY(!panel.keepsLoadedText()); // nothing was skipped

    // Through the "new widget" path, and from the menu action its row gives the panel.
    QVERIFY(!panel.createNewWidget(QStringLiteral("probe"), 5, 5, QStringLiteral("p2")).isEmpty());
    QCOMPARE(panel.widgetCount(), 2);
    auto *action = panel.findChild<QAction *>(QStringLiteral("createNewProbe"));
    QVERIFY(action);
    QCOMPARE(action->text(), QStringLiteral("Probe"));
    // trigger() runs the connected code before it returns, so the third widget can be counted at
    // once.
    action->trigger();
    QCOMPARE(panel.widgetCount(), 3);

    // Its numeric values reach the panel's store like any connected kind's.
    VornWidget *probe = panel.getWidgets().first();
    emit probe->newValue(std::pair<QString, double>(QStringLiteral("p1"), 0.75));
    QCOMPARE(panel.newValues.value(QStringLiteral("p1")), 0.75);
}

QTEST_MAIN(tst_WidgetFactory)
#include "tst_widgetfactory.moc"
