// The main window's tool commands: the Csound utilities dialog, the orchestra's code graph and
// the standalone-application wizard.

#include "app/tonelith.h"

#include "app/applogging.h"

#include "base/userprompt.h"
#include "document/appproperties.h"
#include "document/documentpage.h"
#include "engine/options.h"
#include "tools/appwizard.h"
#include "tools/graphicwindow.h"
#include "tools/utilitiesdialog.h"

#include <QAction>
#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QLocale>
#include <QProcess>
#include <QTemporaryFile>

namespace {

/// How long one run of `dot` may take before it is killed and counted as failed.
constexpr int dotTimeoutMs = 60000;

/// Runs `program` with `arguments`, never through a shell; true when it started, ended by
/// itself within the time limit and returned 0.
bool runDotProgram(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.setStandardOutputFile(QProcess::nullDevice());
    process.start(program, arguments);
    if (!process.waitForStarted(dotTimeoutMs))
        return false;
    if (!process.waitForFinished(dotTimeoutMs)) {
        process.kill();
        process.waitForFinished(1000);
        return false;
    }
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

} // namespace

void Tonelith::showUtilities(bool show)
{
    if (show) {
        // A fresh dialog each time: it restores its fields from the record, and is deleted
        // when it closes.
        auto *dialog = new UtilitiesDialog(this, m_options);
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        utilitiesDialog = dialog;
        connect(dialog, &UtilitiesDialog::Close, utilitiesAct, &QAction::setChecked);
        connect(dialog, &UtilitiesDialog::runUtility, this, &Tonelith::runUtility);
        dialog->setModal(false);
        dialog->show();
        return;
    }
    if (utilitiesDialog && utilitiesDialog->close())
        utilitiesDialog = nullptr;
}

void Tonelith::createCodeGraph()
{
    const QString dot = m_options->dot;
    if (dot.isEmpty() || !runDotProgram(dot, {QStringLiteral("-V")})) {
        UserPrompt::warning(this, tr("Tonelith"),
                            tr("Dot executable not found.\nPlease install graphviz from\n"
                               "https://graphviz.org/download/"));
        return;
    }
    DocumentPage *page = currentPage();
    const QString dotText = page ? page->getDotText() : QString();
    if (dotText.isEmpty()) {
        qCDebug(lcApp) << "Empty dot text.";
        return;
    }
    qCDebug(lcApp) << dotText;
    QTemporaryFile dotFile(QDir::tempPath() + QStringLiteral("/Tonelith-GraphXXXXXX.dot"));
    QTemporaryFile pngFile(QDir::tempPath() + QStringLiteral("/Tonelith-GraphXXXXXX.png"));
    if (!dotFile.open() || !pngFile.open()) {
        UserPrompt::warning(this, tr("Tonelith"), tr("Cannot create temp dot/png file."));
        return;
    }
    if (dotFile.write(dotText.toLocal8Bit()) < 0 || !dotFile.flush())
        qCDebug(lcApp) << "Tonelith::createCodeGraph() Error writing" << dotFile.fileName();
    dotFile.close();
    pngFile.close();
    if (!runDotProgram(dot, {QStringLiteral("-Tpng"), QStringLiteral("-o"), pngFile.fileName(),
                             dotFile.fileName()}))
        qCDebug(lcApp) << "Tonelith::createCodeGraph() Error running dot";
    auto *window = new GraphicWindow(this);
    graphicWindow = window;
    window->show();
    window->openPng(pngFile.fileName());
    connect(window, &QObject::destroyed, this, &Tonelith::closeGraph);
    // The image is loaded: both temporary files go with this scope.
}

void Tonelith::closeGraph()
{
    qCDebug(lcApp) << "Tonelith::closeGraph()";
}

void Tonelith::createApp()
{
    DocumentPage *page = currentPage();
    if (!page)
        return;
    QString fileName = page->getFileName();
    if (!fileName.endsWith(QStringLiteral(".csd"))) {
        UserPrompt::critical(this, tr("Error"), tr("You can only create an app with a csd file."));
        return;
    }
    if (page->isModified() || fileName.startsWith(QStringLiteral(":/"))) {
        const auto answer =
            UserPrompt::question(this, tr("Save"), tr("Do you want to save before creating app?"),
                                 QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes);
        if (answer != QMessageBox::Yes) {
            UserPrompt::critical(this, tr("Abort"),
                                 tr("You must save the csd before creating the App!"));
            return;
        }
        if (!save()) {
            qCDebug(lcApp) << "Tonelith::createApp() Error saving file";
            return;
        }
        page = currentPage();
        if (!page)
            return;
        fileName = page->getFileName();
    }
    // Shown and stored for the user's information; the builders carry the libraries they find.
    const QString opcodeDir = m_options->opcode7dir64Active
                                  ? m_options->opcode7dir64
                                  : QStringLiteral(TONELITH_CSOUND_PLUGIN_DIR);
    AppWizard wizard(this, opcodeDir, fileName, m_options->sdkDir);
    const AppProperties stored = page->getAppProperties();
    if (stored.used) {
        wizard.setField("appName", stored.appName);
        wizard.setField("targetDir", stored.targetDir);
        wizard.setField("author", stored.author);
        wizard.setField("version", stored.version);
        wizard.setField("email", stored.email);
        wizard.setField("website", stored.website);
        wizard.setField("instructions", stored.instructions);
        wizard.setField("autorun", stored.autorun);
        wizard.setField("showRun", stored.showRun);
        wizard.setField("saveState", stored.saveState);
        wizard.setField("runMode", stored.runMode);
        wizard.setField("newParser", stored.newParser);
        wizard.setField("useSdk", stored.useSdk ? 1 : 0);
        wizard.setField("customPaths", stored.useCustomPaths);
        wizard.setField("libDir", stored.libDir);
        wizard.setField("opcodeDir", stored.opcodeDir);
    } else {
        const int slash = fileName.lastIndexOf(QLatin1Char('/'));
        QString targetDir = fileName.left(slash);
        if (targetDir.startsWith(QStringLiteral(":/")))
            targetDir = QDir::homePath();
        QString appName = fileName.mid(slash + 1);
        appName.remove(QStringLiteral(".csd"));
        wizard.setField("appName", appName);
        wizard.setField("targetDir", targetDir);
        if (m_options->sdkDir.isEmpty()) {
            wizard.setField("customPaths", true);
            wizard.setField("libDir", QStringLiteral(TONELITH_CSOUND_LIBRARY_DIR));
        }
    }
    if (wizard.exec() != QDialog::Accepted)
        return;
    AppProperties properties;
    properties.used = true;
    properties.appName = wizard.field("appName").toString();
    properties.targetDir = wizard.field("targetDir").toString();
    properties.author = wizard.field("author").toString();
    properties.version = wizard.field("version").toString();
    properties.email = wizard.field("email").toString();
    properties.website = wizard.field("website").toString();
    properties.instructions = wizard.field("instructions").toString();
    properties.libDir = wizard.field("libDir").toString();
    properties.opcodeDir = wizard.field("opcodeDir").toString();
    properties.autorun = wizard.field("autorun").toBool();
    properties.showRun = wizard.field("showRun").toBool();
    properties.saveState = wizard.field("saveState").toBool();
    properties.newParser = wizard.field("newParser").toBool();
    properties.useSdk = wizard.field("useSdk").toInt() != 0;
    properties.useCustomPaths = wizard.field("customPaths").toBool();
    properties.runMode = wizard.field("runMode").toInt();
    // English month names whatever the user's locale: the stored date is read back by people
    // and by the application on any machine.
    properties.date =
        QLocale::c().toString(QDateTime::currentDateTime(), QStringLiteral("MMMM d yyyy"));
    page->setAppProperties(properties);
    if (!save()) {
        qCDebug(lcApp) << "Tonelith::createApp() Error saving file";
        return;
    }
    wizard.makeApp();
}
