#include "app/tonelith.h"
#include "base/userprompt.h"
#include "engine/options.h"
#include "preferences/configdialog.h"
#include "preferences/keyboardshortcuts.h"

#include <QApplication>
#include <QCheckBox>
#include <QPushButton>
#include <QSettings>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

#include <functional>

// The main window's "Configuration" command: the preferences dialog on the window's record,
// what OK, Cancel and Apply do with it, and the tab it opens on.
class tst_Configure : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void okAppliesAndStores();
    void cancelKeepsOnlyImmediateWrites();
    void applyPushesTheRecord();
    void remembersTheFirstFourTabs_data();
    void remembersTheFirstFourTabs();
    void shortcutEditorListsTheWindowActions();

private:
    /// Runs the window's configure(); `work` acts on the open dialog, which it must close.
    void runDialog(const std::function<void(ConfigDialog *)> &work);
    QVariant stored(const char *key) const;

    QTemporaryDir m_config;
    Tonelith *m_window = nullptr;
    QList<QVariant> m_answers;
};

void tst_Configure::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_config.path());
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, m_config.path());
    UserPrompt::setHandler([this](const PromptRequest &request) -> QVariant {
        if (!m_answers.isEmpty())
            return m_answers.takeFirst();
        return request.kind >= PromptRequest::OpenFile ? QVariant(QString())
                                                       : QVariant(int(QMessageBox::Ok));
    });
}

void tst_Configure::init()
{
    QSettings(QStringLiteral("tonelith"), QStringLiteral("tonelith")).clear();
    m_answers.clear();
    m_window = new Tonelith({});
    m_window->m_options->rtAudioModule = QStringLiteral("null");
}

void tst_Configure::cleanup()
{
    m_window->close();
    delete m_window;
    m_window = nullptr;
}

void tst_Configure::cleanupTestCase()
{
    UserPrompt::setHandler({});
}

void tst_Configure::runDialog(const std::function<void(ConfigDialog *)> &work)
{
    bool ran = false;
    QTimer::singleShot(0, this, [&] {
        auto *dialog = qobject_cast<ConfigDialog *>(QApplication::activeModalWidget());
        QVERIFY(dialog);
        ran = true;
        work(dialog);
        if (dialog->isVisible())
            dialog->reject();
    });
    m_window->configure();
    QVERIFY(ran);
}

QVariant tst_Configure::stored(const char *key) const
{
    return QSettings(QStringLiteral("tonelith"), QStringLiteral("tonelith"))
        .value(QLatin1String(key));
}

void tst_Configure::okAppliesAndStores()
{
    runDialog([](ConfigDialog *dialog) {
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Tonelith Configuration"));
        // Csound here is far beyond 5.126: both multicore controls are open.
        QVERIFY(dialog->multicoreCheckBox->isEnabled());
        QVERIFY(dialog->numThreadsSpinBox->isEnabled());
        dialog->tabWidthSpinBox->setValue(60);
        dialog->toolbarCheckBox->setChecked(false);
        dialog->okButton->click();
    });
    QCOMPARE(m_window->m_options->tabWidth, 60);
    QCOMPARE(stored("Options/Editor/tabWidth").toInt(), 60);
    QCOMPARE(m_window->controlToolBar->isVisibleTo(m_window), false);
}

void tst_Configure::cancelKeepsOnlyImmediateWrites()
{
    m_answers << QStringLiteral("/picked/sadir");
    runDialog([](ConfigDialog *dialog) {
        dialog->tabWidthSpinBox->setValue(70);
        dialog->sadirToolButton->click();
        dialog->cancelButton->click();
    });
    QCOMPARE(m_window->m_options->sadir, QStringLiteral("/picked/sadir"));
    QVERIFY(m_window->m_options->tabWidth != 70);
    QVERIFY(!stored("Options/Environment/sadir").isValid()); // saved with the next write
}

void tst_Configure::applyPushesTheRecord()
{
    runDialog([this](ConfigDialog *dialog) {
        m_window->m_options->showToolbar = false; // as an immediate write would
        QTest::mouseClick(dialog->applyButton, Qt::LeftButton);
        QCOMPARE(m_window->controlToolBar->isVisibleTo(m_window), false);
        dialog->cancelButton->click();
    });
}

void tst_Configure::remembersTheFirstFourTabs_data()
{
    QTest::addColumn<int>("closedOn");
    QTest::addColumn<int>("reopensOn");
    QTest::newRow("Run") << 0 << 0;
    QTest::newRow("Editor") << 3 << 3;
    QTest::newRow("Widgets") << 4 << 2;
    QTest::newRow("Template") << 7 << 2;
}

void tst_Configure::remembersTheFirstFourTabs()
{
    QFETCH(int, closedOn);
    QFETCH(int, reopensOn);
    runDialog([closedOn](ConfigDialog *dialog) {
        QCOMPARE(dialog->currentTab(), 2);
        dialog->editorTabWidget->setCurrentIndex(closedOn);
        dialog->cancelButton->click();
    });
    int shown = -1;
    runDialog([&shown](ConfigDialog *dialog) { shown = dialog->currentTab(); });
    QCOMPARE(shown, reopensOn);
}

// The editor shows one row per shortcut-editable action; with TONELITH_GRAB_DIR set it is
// saved there as a picture.
void tst_Configure::shortcutEditorListsTheWindowActions()
{
    bool ran = false;
    QTimer::singleShot(0, this, [&] {
        auto *editor = qobject_cast<KeyboardShortcuts *>(QApplication::activeModalWidget());
        QVERIFY(editor);
        ran = true;
        auto *table = editor->findChild<QTableWidget *>(QStringLiteral("tableWidget"));
        QCOMPARE(table->rowCount(), static_cast<int>(m_window->m_keyActions.size()));
        QCOMPARE(editor->getShortcut(QStringLiteral("Run Csound")), QStringLiteral("Ctrl+R"));
        const QString grabs = qEnvironmentVariable("TONELITH_GRAB_DIR");
        if (!grabs.isEmpty())
            QVERIFY(editor->grab().save(grabs + QStringLiteral("/shortcuts.png")));
        editor->reject();
    });
    m_window->openShortcutDialog();
    QVERIFY(ran);
    QCOMPARE(m_window->runAct->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_R));
}

QTEST_MAIN(tst_Configure)
#include "tst_configure.moc"
