// The main window's tool commands: the Csound utilities dialog, the orchestra's code graph and
// the standalone-application wizard.

#include "app/tonelith.h"

#include "app/applogging.h"
#include "app/mainactions.h"

#include "base/userprompt.h"
#include "document/appproperties.h"
#include "document/documentpage.h"
#include "engine/options.h"
#include "tools/appwizard.h"
#include "tools/codegraphjob.h"
#include "tools/graphicwindow.h"
#include "tools/utilitiesdialog.h"

#include <QAction>
#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>

#include <functional>

// Runs three tools from the main window: a modeless utilities dialog, a code graph drawn in the
// background, and a wizard that builds an application from the current document. A graph request
// goes from createCodeGraph to a CodeGraphJob, whose signals update a status bar note, warn the
// user or open the picture. codeGraphJob marks the current job, so that signals from a replaced or
// cancelled one leave the note alone. createApp works in a strict order: a saved csd file, the
// wizard, the properties stored in the page, a second save, and then the build.
void Tonelith::showUtilities(bool show)
{
    if (show) {
        // A fresh dialog each time: it restores its fields from the record, and is deleted
        // when it closes.
        auto *dialog = new UtilitiesDialog(this, m_options);
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        utilitiesDialog = dialog;
        // Passes the dialog's own Close signal on to the action, so its check mark follows the
        // dialog.
        connect(dialog, &UtilitiesDialog::Close, m_actions->utilitiesAct, &QAction::setChecked);
        connect(dialog, &UtilitiesDialog::runUtility, this, &Tonelith::runUtility);
        dialog->setModal(false);
        dialog->show();
        return;
    }
    // close() returns false when the dialog refuses to close; the pointer is then kept so that a
    // later request can try again.
    if (utilitiesDialog && utilitiesDialog->close())
        utilitiesDialog = nullptr;
}

void Tonelith::createCodeGraph()
{
    // A second request replaces the drawing that still runs.
    if (codeGraphJob) {
        // The old job is cancelled before codeGraphJob is overwritten below, since afterwards
        // nothing here could reach it to stop it.
        codeGraphJob->cancel();
        codeGraphJob->deleteLater();
    }
    // Without a current page the job still starts, but its text maker returns an empty string.
    DocumentPage *page = currentPage();
    // The text and catalogue are taken now; the graph text is made on a worker.
    std::function<QString()> makeText = page ? page->dotTextMaker() : [] { return QString(); };
    auto *job = new CodeGraphJob(m_options->dot, codeGraphTimeLimitMs, this);
    codeGraphJob = job;
    // The connections are made before start(), so that no early signal from the job is missed.
    connect(job, &CodeGraphJob::stageChanged, this, [this](CodeGraphJob::Stage stage) {
        showCodeGraphNote(stage == CodeGraphJob::Stage::Drawing
                              ? tr("Code graph: dot is drawing...")
                              : tr("Code graph: preparing..."));
    });
    connect(job, &CodeGraphJob::failed, this, [this](CodeGraphJob::Failure failure) {
        switch (failure) {
        case CodeGraphJob::Failure::DotMissing:
            UserPrompt::warning(this, tr("Tonelith"),
                                tr("Dot executable not found.\nPlease install graphviz from\n"
                                   "https://graphviz.org/download/"));
            break;
        case CodeGraphJob::Failure::EmptyText:
            // An empty text is only logged, unlike the two other failures, which the user is told
            // about.
            qCDebug(lcApp) << "Empty dot text.";
            break;
        case CodeGraphJob::Failure::NoTempFiles:
            UserPrompt::warning(this, tr("Tonelith"), tr("Cannot create temp dot/png file."));
            break;
        }
    });
    connect(job, &CodeGraphJob::drawn, this, [this](const QString &pngFile, bool ok) {
        if (!ok)
            qCDebug(lcApp) << "Tonelith::createCodeGraph() Error running dot";
        auto *window = new GraphicWindow(this);
        graphicWindow = window;
        window->show();
        // The picture has to be loaded within this handler, because the file does not outlive it
        // for long.
        window->openPng(pngFile); // the job removes the file once the picture is loaded
        connect(window, &QObject::destroyed, this, &Tonelith::closeGraph);
    });
    connect(job, &CodeGraphJob::ended, this, [this, job] {
        // A replaced job can end after its successor has started. Without this test its end would
        // hide the note that now belongs to the new job.
        if (codeGraphJob == job)
            showCodeGraphNote(QString());
        // The job may already be due for deletion after a cancel; a repeated deleteLater() has no
        // further effect.
        job->deleteLater();
    });
    // This function runs on a worker, so it captures the text maker by value and touches neither
    // the window nor the page.
    job->start([makeText] {
        const QString text = makeText();
        if (!text.isEmpty())
            qCDebug(lcApp) << text;
        return text;
    });
}

void Tonelith::cancelCodeGraph()
{
    if (!codeGraphJob)
        return;
    qCDebug(lcApp) << "Tonelith::cancelCodeGraph()";
    codeGraphJob->cancel();
    codeGraphJob->deleteLater();
    // Once the pointer is cleared, a late ended signal from this job no longer matches it, so the
    // note is hidden here directly.
    codeGraphJob = nullptr;
    showCodeGraphNote(QString());
}

// Builds the note on the first text that is not empty and reuses it from then on; an empty text
// hides it. The Cancel button leads to cancelCodeGraph, which comes back here with an empty text.
void Tonelith::showCodeGraphNote(const QString &text)
{
    if (!codeGraphNote) {
        if (text.isEmpty())
            return;
        codeGraphNote = new QWidget(this);
        codeGraphNote->setObjectName(QStringLiteral("codeGraphNote"));
        auto *layout = new QHBoxLayout(codeGraphNote);
        layout->setContentsMargins(0, 0, 0, 0);
        auto *busy = new QProgressBar(codeGraphNote);
        // A range from 0 to 0 makes the bar show a moving busy sign, as the progress of the
        // drawing is not known.
        busy->setRange(0, 0);
        busy->setMaximumWidth(80);
        busy->setMaximumHeight(14);
        busy->setTextVisible(false);
        auto *label = new QLabel(codeGraphNote);
        label->setObjectName(QStringLiteral("codeGraphLabel"));
        auto *cancel = new QPushButton(tr("Cancel"), codeGraphNote);
        cancel->setObjectName(QStringLiteral("codeGraphCancelButton"));
        cancel->setToolTip(tr("Stop drawing the code graph"));
        connect(cancel, &QPushButton::clicked, this, &Tonelith::cancelCodeGraph);
        layout->addWidget(busy);
        layout->addWidget(label);
        layout->addWidget(cancel);
        statusBar()->addPermanentWidget(codeGraphNote);
    }
    // Finds the label by the object name given above. The two strings must stay equal, since the
    // result is used without a null check.
    codeGraphNote->findChild<QLabel *>(QStringLiteral("codeGraphLabel"))->setText(text);
    codeGraphNote->setVisible(!text.isEmpty());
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
    // The comparison is case-sensitive, so a name ending in ".CSD" is turned away.
    if (!fileName.endsWith(QStringLiteral(".csd"))) {
        UserPrompt::critical(this, tr("Error"), tr("You can only create an app with a csd file."));
        return;
    }
    // Paths that begin with ":/" are Qt resources compiled into the program and cannot be written,
    // so such a document must be saved elsewhere even when it is unmodified.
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
        // Saving can change the current page's file name, so the page and the name are fetched
        // again before the wizard uses them.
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
    // The used flag is set below once the wizard has been accepted. Such a document gets its
    // earlier answers back; others get defaults derived from the file name.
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
        // For "/tmp/song.csd" the last slash is at 4, which gives the target directory "/tmp" and,
        // from position 5 on with the extension removed, the name "song".
        const int slash = fileName.lastIndexOf(QLatin1Char('/'));
        QString targetDir = fileName.left(slash);
        if (targetDir.startsWith(QStringLiteral(":/")))
            targetDir = QDir::homePath();
        QString appName = fileName.mid(slash + 1);
        appName.remove(QStringLiteral(".csd"));
        wizard.setField("appName", appName);
        wizard.setField("targetDir", targetDir);
        // With no SDK directory configured, custom paths are switched on and the library directory
        // set at build time is filled in.
        if (m_options->sdkDir.isEmpty()) {
            wizard.setField("customPaths", true);
            wizard.setField("libDir", QStringLiteral(TONELITH_CSOUND_LIBRARY_DIR));
        }
    }
    // Leaving the wizard without accepting keeps the page's stored properties as they were and
    // builds nothing.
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
    // The wizard keeps this choice as a number and the record as a bool: it is written above as 1
    // or 0, and anything but 0 is read back as true.
    properties.useSdk = wizard.field("useSdk").toInt() != 0;
    properties.useCustomPaths = wizard.field("customPaths").toBool();
    properties.runMode = wizard.field("runMode").toInt();
    // English month names whatever the user's locale: the stored date is read back by people
    // and by the application on any machine.
    properties.date =
        QLocale::c().toString(QDateTime::currentDateTime(), QStringLiteral("MMMM d yyyy"));
    page->setAppProperties(properties);
    // The properties are now set on the page, and this save has to succeed before the build. If it
    // fails, they stay on the page but no application is made.
    if (!save()) {
        qCDebug(lcApp) << "Tonelith::createApp() Error saving file";
        return;
    }
    wizard.makeApp();
}
