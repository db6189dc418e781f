#include "app/settingstable.h"
#include "app/tonelith.h"
#include "base/userprompt.h"
#include "document/documentpage.h"
#include "engine/options.h"

#include <QAction>
#include <QColor>
#include <QSettings>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

namespace {

QSettings *store()
{
    return new QSettings(QStringLiteral("tonelith"), QStringLiteral("tonelith"));
}

/// A value of the default's type that differs from it.
QVariant offDefault(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Bool:
        return !value.toBool();
    case QMetaType::Int:
        return value.toInt() + 7;
    case QMetaType::Float:
        return QVariant(value.toFloat() + 3.0f);
    case QMetaType::Double:
        return value.toDouble() + 0.25;
    case QMetaType::QColor:
        return QColor(QStringLiteral("#123456"));
    default:
        return value.toString() + QStringLiteral("-changed");
    }
}

} // namespace

class tst_SettingsTable : public QObject
{
    Q_OBJECT
private:
    Tonelith *makeWindow();
    QTemporaryDir m_config;
    Tonelith *m_window = nullptr;
    QList<PromptRequest> m_prompts;
    QList<QVariant> m_answers;

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void storeLayout();
    void emptyListStored();
    void writerCallers();
    void closingStoresBeforeTabsClose();
    void defaultsFromEmptyStore();
    void readerRepairsOldStores();
    void reset();
    void resetCancelled();
    void resetWithoutPageWaits();
    void clearSettings();
};

Tonelith *tst_SettingsTable::makeWindow()
{
    m_window = new Tonelith({});
    m_window->m_options->rtAudioModule = QStringLiteral("null");
    return m_window;
}

void tst_SettingsTable::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_config.path());
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, m_config.path());
    UserPrompt::setHandler([this](const PromptRequest &request) -> QVariant {
        m_prompts.append(request);
        if (!m_answers.isEmpty())
            return m_answers.takeFirst();
        if (request.kind >= PromptRequest::OpenFile)
            return QVariant();
        return static_cast<int>(QMessageBox::Ok);
    });
}

void tst_SettingsTable::init()
{
    QSettings(QStringLiteral("tonelith"), QStringLiteral("tonelith")).clear();
    m_prompts.clear();
    m_answers.clear();
}

void tst_SettingsTable::cleanup()
{
    if (m_window) {
        m_window->close();
        delete m_window;
        m_window = nullptr;
    }
}

// Every key of the table comes back from a plain store as written, with the table's type.
void tst_SettingsTable::storeLayout()
{
    makeWindow();
    Options *options = m_window->m_options;
    QMap<QString, QVariant> written;
    for (const SettingEntry &entry : SettingsTable::entries()) {
        if (!entry.write)
            continue;
        const QVariant value = entry.read ? offDefault(entry.defaultValue) : entry.write(options);
        if (entry.read)
            entry.read(options, value);
        written.insert(SettingsTable::path(entry), value);
    }
    options->language = 2;
    options->highlightingTheme = QStringLiteral("classic");
    options->colorvariables = false;
    m_window->writeSettings({QStringLiteral("/a/x.csd"), QStringLiteral("/b/y.orc")}, 1);

    std::unique_ptr<QSettings> settings(store());
    for (auto it = written.cbegin(); it != written.cend(); ++it) {
        const QVariant stored = settings->value(it.key());
        QVERIFY2(stored.isValid(), qPrintable(it.key()));
        QVariant expected = it.value();
        if (it.key() == QLatin1String("Options/Editor/highlightingTheme"))
            expected = QStringLiteral("classic");
        else if (it.key() == QLatin1String("Options/Editor/colorvariables"))
            expected = false;
        QVariant converted = stored;
        QVERIFY2(converted.convert(expected.metaType()), qPrintable(it.key()));
        QVERIFY2(converted == expected,
                 qPrintable(it.key() + QStringLiteral(": ") + stored.toString()
                            + QStringLiteral(" != ") + expected.toString()));
    }
    QCOMPARE(settings->value(QStringLiteral("Options/Editor/lastfiles")).toStringList(),
             QStringList({QStringLiteral("/a/x.csd"), QStringLiteral("/b/y.orc")}));
    QCOMPARE(settings->value(QStringLiteral("Options/Editor/lasttabindex")).toInt(), 1);
    QCOMPARE(settings->value(QStringLiteral("settingsVersion")).toInt(), 4);
    QCOMPARE(settings->value(QStringLiteral("GUI/language")).toString(), QStringLiteral("de"));
    QVERIFY(!settings->contains(QStringLiteral("Options/Run/rtMidiApi")));
    const QList<std::pair<QString, int>> counts = {{QStringLiteral("GUI"), 12},
                                                   {QStringLiteral("Options/Editor"), 45},
                                                   {QStringLiteral("Options/Run"), 54},
                                                   {QStringLiteral("Options/Environment"), 25},
                                                   {QStringLiteral("Options/External"), 6},
                                                   {QStringLiteral("Options/Template"), 1}};
    for (const auto &[group, count] : counts) {
        settings->beginGroup(group);
        QVERIFY2(settings->childKeys().size() == count,
                 qPrintable(group + QStringLiteral(" ")
                            + QString::number(settings->childKeys().size())));
        settings->endGroup();
    }
    QCOMPARE(settings->childKeys(), QStringList({QStringLiteral("settingsVersion")}));

    // What was written reads back into a fresh window.
    cleanup();
    makeWindow();
    for (const SettingEntry &entry : SettingsTable::entries()) {
        // The icon set follows the theme mode when the settings are applied.
        if (!entry.read || !entry.write || entry.key == QLatin1String("rtAudioModule")
            || entry.key == QLatin1String("theme"))
            continue;
        QVariant back = entry.write(m_window->m_options);
        QVERIFY(back.convert(written.value(SettingsTable::path(entry)).metaType()));
        QVERIFY2(back == written.value(SettingsTable::path(entry)),
                 qPrintable(SettingsTable::path(entry)));
    }
    QCOMPARE(m_window->m_options->language, 2);
}

void tst_SettingsTable::emptyListStored()
{
    makeWindow();
    m_window->writeSettings({}, 3);
    std::unique_ptr<QSettings> settings(store());
    QVERIFY(settings->contains(QStringLiteral("Options/Editor/lastfiles")));
    QVERIFY(settings->value(QStringLiteral("Options/Editor/lastfiles")).toStringList().isEmpty());
    QCOMPARE(settings->value(QStringLiteral("Options/Editor/lasttabindex")).toInt(), 3);
}

void tst_SettingsTable::writerCallers()
{
    makeWindow();
    QTemporaryDir dir;
    const QString a = dir.filePath(QStringLiteral("a.csd"));
    const QString b = dir.filePath(QStringLiteral("b.csd"));
    for (const QString &path : {a, b}) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("<CsoundSynthesizer>\n</CsoundSynthesizer>\n");
    }
    QVERIFY(m_window->loadFile(a) >= 0);
    QVERIFY(m_window->loadFile(b) >= 0);
    m_window->storeSettings();
    std::unique_ptr<QSettings> settings(store());
    // The window's first, untitled document is not one to reopen.
    const QStringList expected{a, b};
    QCOMPARE(settings->value(QStringLiteral("Options/Editor/lastfiles")).toStringList(), expected);
    QCOMPARE(settings->value(QStringLiteral("Options/Editor/lasttabindex")).toInt(),
             expected.indexOf(
                 m_window->documentPages[m_window->documentTabs->currentIndex()]->getFileName()));
    QCOMPARE(settings->value(QStringLiteral("GUI/dockstate")).toByteArray(),
             m_window->saveState(0));
    QCOMPARE(settings->value(QStringLiteral("GUI/windowState")).toByteArray(),
             m_window->saveState(0));
    QCOMPARE(settings->value(QStringLiteral("GUI/windowGeometry")).toByteArray(),
             m_window->saveGeometry());
    QVERIFY(settings->contains(QStringLiteral("Options/Editor/colorvariables")));
    QVERIFY(settings->contains(QStringLiteral("Options/Editor/highlightingTheme")));

    m_window->m_options->rememberfile = false;
    m_window->storeSettings();
    settings->sync();
    QVERIFY(settings->contains(QStringLiteral("Options/Editor/lastfiles")));
    QVERIFY(settings->value(QStringLiteral("Options/Editor/lastfiles")).toStringList().isEmpty());

    // With no page open nothing is written.
    while (!m_window->documentPages.isEmpty())
        m_window->deleteTab(0);
    settings->clear();
    settings->sync();
    m_window->storeSettings();
    settings->sync();
    QVERIFY(settings->allKeys().isEmpty());
}

void tst_SettingsTable::closingStoresBeforeTabsClose()
{
    makeWindow();
    QTemporaryDir dir;
    const QString a = dir.filePath(QStringLiteral("a.csd"));
    QFile file(a);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("<CsoundSynthesizer>\n</CsoundSynthesizer>\n");
    file.close();
    QVERIFY(m_window->loadFile(a) >= 0);
    m_window->close();
    std::unique_ptr<QSettings> settings(store());
    QVERIFY(settings->value(QStringLiteral("Options/Editor/lastfiles")).toStringList().contains(a));
}

void tst_SettingsTable::defaultsFromEmptyStore()
{
    makeWindow();
    Options expected(&m_window->configlists);
    SettingsTable::applyDefaults(&expected);
    for (const SettingEntry &entry : SettingsTable::entries()) {
        if (!entry.read || !entry.write || entry.group == QLatin1String("GUI")
            || entry.key == QLatin1String("rtAudioModule")) // the tests' "null"
            continue;
        QVERIFY2(entry.write(m_window->m_options) == entry.write(&expected),
                 qPrintable(SettingsTable::path(entry)));
    }
    // Defaults that work here.
    QCOMPARE(expected.csdocdir, QStringLiteral("/usr/share/doc/csound-doc/html"));
    QCOMPARE(expected.dot, QStringLiteral("/usr/bin/dot"));
    QCOMPARE(expected.terminal, QStringLiteral("x-terminal-emulator"));
    QCOMPARE(expected.pythonExecutable, QStringLiteral("python3"));
    QVERIFY(expected.browser.isEmpty() && expected.waveeditor.isEmpty()
            && expected.waveplayer.isEmpty() && expected.pdfviewer.isEmpty());
    QCOMPARE(static_cast<int>(expected.debugPort), 0);
    QCOMPARE(expected.fontsize, 12.0f);
    QCOMPARE(expected.rtMidiApi, 0);
    QCOMPARE(m_window->pos(), QPoint(200, 200));
    QVERIFY(m_prompts.isEmpty());
}

void tst_SettingsTable::readerRepairsOldStores()
{
    {
        std::unique_ptr<QSettings> settings(store());
        settings->setValue(QStringLiteral("settingsVersion"), 0);
        settings->setValue(QStringLiteral("Options/Run/additionalFlags"), QStringLiteral("-d -m0"));
        settings->setValue(QStringLiteral("Options/Run/rtAudioModule"), QString());
        settings->setValue(QStringLiteral("Options/Run/rtMidiApi"), QStringLiteral("unix_jack"));
        settings->setValue(QStringLiteral("GUI/language"), QStringLiteral("de_DE"));
    }
    makeWindow();
    QCOMPARE(m_window->m_options->additionalFlags, QStringLiteral(" -m0"));
    QCOMPARE(m_window->m_options->rtJackName, QStringLiteral("*"));
    QCOMPARE(m_window->m_options->rtMidiApi, 3);
    QCOMPARE(m_window->m_options->language, 0);
    QVERIFY(m_prompts.isEmpty());
    cleanup();

    {
        std::unique_ptr<QSettings> settings(store());
        settings->clear();
        settings->setValue(QStringLiteral("settingsVersion"), 2);
        settings->setValue(QStringLiteral("Options/Template/csdTemplate"), QStringLiteral("old"));
    }
    makeWindow();
    QCOMPARE(m_prompts.size(), 2);
    QCOMPARE(m_prompts[0].title, QStringLiteral("Settings changed"));
    QCOMPARE(m_prompts[1].title, QStringLiteral("New widget format"));
    QCOMPARE(m_window->m_options->csdTemplate, SettingsTable::defaultTemplate());
    QCOMPARE(SettingsTable::defaultTemplate().size(), 172);
}

void tst_SettingsTable::reset()
{
    {
        std::unique_ptr<QSettings> settings(store());
        settings->setValue(QStringLiteral("GUI/recentFiles"), QStringList{"/x/r.csd"});
        settings->setValue(QStringLiteral("Options/Editor/tabWidth"), 8);
    }
    makeWindow();
    m_window->writeSettings({}, 0);
    m_prompts.clear();
    m_window->resetPreferencesAct->trigger();
    QCOMPARE(m_prompts.size(), 2);
    QCOMPARE(m_prompts[0].kind, PromptRequest::Question);
    QCOMPARE(m_prompts[0].title, QStringLiteral("Reset Preferences"));
    QCOMPARE(m_prompts[0].text,
             QStringLiteral("Are you sure you want to revert Tonelith's preferences\nto their "
                            "initial default values? "));
    QCOMPARE(m_prompts[0].buttons, QMessageBox::Ok | QMessageBox::Cancel);
    QCOMPARE(m_prompts[1].text,
             QStringLiteral("Preferences have been reset.\nYou must restart Tonelith."));
    std::unique_ptr<QSettings> settings(store());
    for (const QString &group :
         {QStringLiteral("Options/Editor"), QStringLiteral("Options/Run"),
          QStringLiteral("Options/Environment"), QStringLiteral("Options/External")}) {
        settings->beginGroup(group);
        QVERIFY2(settings->allKeys().isEmpty(), qPrintable(group));
        settings->endGroup();
    }
    QVERIFY(settings->contains(QStringLiteral("GUI/shortcuts")));
    QVERIFY(settings->contains(QStringLiteral("GUI/pos")));
    QCOMPARE(settings->value(QStringLiteral("GUI/recentFiles")).toStringList(),
             QStringList{"/x/r.csd"});
    QVERIFY(settings->contains(QStringLiteral("Options/Template/csdTemplate")));
    // A later change is not stored: the reset holds until the next start.
    m_window->m_options->tabWidth = 3;
    m_window->storeSettings();
    settings->sync();
    QVERIFY(!settings->contains(QStringLiteral("Options/Editor/tabWidth")));
}

void tst_SettingsTable::resetCancelled()
{
    makeWindow();
    m_window->writeSettings({}, 0);
    std::unique_ptr<QSettings> settings(store());
    const QStringList before = settings->allKeys();
    m_prompts.clear();
    m_answers = {static_cast<int>(QMessageBox::Cancel)};
    m_window->resetPreferences();
    QCOMPARE(m_prompts.size(), 1);
    settings->sync();
    QCOMPARE(settings->allKeys(), before);
    QVERIFY(!m_window->m_resetPrefs);
}

void tst_SettingsTable::resetWithoutPageWaits()
{
    makeWindow();
    m_window->writeSettings({}, 0);
    while (!m_window->documentPages.isEmpty())
        m_window->deleteTab(0);
    m_window->resetPreferences();
    std::unique_ptr<QSettings> settings(store());
    QVERIFY(settings->contains(QStringLiteral("Options/Editor/tabWidth")));
    m_window->newFile();
    m_window->storeSettings();
    settings->sync();
    QVERIFY(!settings->contains(QStringLiteral("Options/Editor/tabWidth")));
}

void tst_SettingsTable::clearSettings()
{
    makeWindow();
    m_window->writeSettings({}, 0);
    m_window->clearSettings();
    std::unique_ptr<QSettings> settings(store());
    QVERIFY(settings->allKeys().isEmpty());
}

QTEST_MAIN(tst_SettingsTable)
#include "tst_settingstable.moc"
