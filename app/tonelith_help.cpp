// Help lookup: the word under the cursor (an opcode, a command-line flag or one of a few special
// words) becomes a page of the Csound manual or of a Risset plugin's documentation, shown in the
// help dock or an outside browser.

#include "app/tonelith.h"

#include "app/applogging.h"
#include "app/mainactions.h"
#include "base/userprompt.h"
#include "document/documentpage.h"
#include "engine/options.h"
#include "language/dockhelp.h"
#include "language/risset.h"

#include <QAction>
#include <QDebug>
#include <QFileInfo>
#include <QMessageBox>
#include <QPointer>
#include <QRegularExpression>
#include <QUrl>

bool Tonelith::isFlagEntry(const QString &flag) const
{
    // Flags that take a value are listed with their "=" or ":", which a flag-shaped match
    // never holds; they count too.
    return csoundFlagNames.contains(flag) || csoundFlagNames.contains(flag + QLatin1Char('='))
           || csoundFlagNames.contains(flag + QLatin1Char(':'));
}

void Tonelith::setHelpEntry()
{
    DocumentPage *page = currentPage();
    if (!page)
        return;
    // Only the first flag-shaped text of the line counts, wherever the cursor is.
    static const QRegularExpression flagShape(QStringLiteral("-[-+][a-zA-Z_-]+"));
    const QRegularExpressionMatch match = flagShape.match(page->lineUnderCursor());
    if (match.hasMatch() && isFlagEntry(match.captured())) {
        helpForEntry(match.captured(), false);
        return;
    }
    helpForEntry(page->wordUnderCursor(), false);
}

void Tonelith::helpForEntry(QString word, bool external)
{
    qCDebug(lcApp) << "searching help for" << word;
    if (word.startsWith(QLatin1Char('#')))
        word.remove(0, 1);
    const QString manualDir =
        m_options->csdocdir.isEmpty() ? helpPanel->docDir : m_options->csdocdir;
    if (word.startsWith(QStringLiteral("http://"))) {
        openExternalBrowser(QUrl(word, QUrl::TolerantMode));
        return;
    }
    // Opcodes of Risset plugins have pages of their own, found without the manual.
    if (m_risset && m_risset->isInstalled && !m_risset->opcodeToPlugin.value(word).isEmpty()) {
        helpForPluginOpcode(word, external);
        return;
    }
    if (manualDir.isEmpty()) {
        UserPrompt::critical(this, tr("Tonelith"),
                             tr("HTML Documentation directory not set!\nPlease go to "
                                "Edit->Options->Environment and select directory\n"));
        return;
    }
    if (word.startsWith(QStringLiteral("--")) || word.startsWith(QStringLiteral("-+"))) {
        openHtmlHelp(manualDir + QStringLiteral("/CommandFlagsCategory.html"), QString(), external);
        return;
    }
    helpPanel->docDir = manualDir;
    QString page;
    if (word == QStringLiteral("0dbfs")) {
        page = manualDir + QStringLiteral("/Zerodbfs.html");
    } else if (word.contains(QStringLiteral("CsOptions"))) {
        page = manualDir + QStringLiteral("/CommandUnifile.html");
    } else if (word.startsWith(QStringLiteral("chn_"))) {
        page = manualDir + QStringLiteral("/chn.html");
    } else {
        // The word names a file: nothing but letters, digits and "_" keeps it in the manual.
        if (!Risset::isPageWord(word)) {
            qCDebug(lcApp) << "Tonelith::helpForEntry: no manual page for" << word;
            return;
        }
        page = manualDir + QLatin1Char('/') + word + QStringLiteral(".html");
        if (!QFileInfo::exists(page))
            return; // an ordinary word without a page: nothing to show
    }
    openHtmlHelp(page, word, external);
}

void Tonelith::helpForPluginOpcode(const QString &opcode, bool external)
{
    qCDebug(lcApp) << "Found an opcode from an external plugin: " << opcode;
    const QString plugin = m_risset->opcodeToPlugin.value(opcode);
    if (!m_risset->pluginInstalled.value(plugin)) {
        qCDebug(lcApp) << "The opcode " << opcode << "is defined in the plugin " << plugin
                       << ", but this plugin is not installed";
        UserPrompt::information(this, tr("Tonelith"),
                                QStringLiteral("The plugin '%1' containing the opcode '%2' is not "
                                               "installed You can install it via risset: "
                                               "'risset install %1'")
                                    .arg(plugin, opcode));
    }
    const QString page = m_risset->htmlManpage(opcode);
    if (!page.isEmpty()) {
        openHtmlHelp(page, opcode, external);
        return;
    }
    qCDebug(lcApp) << "Did not find html page for opcode" << opcode;
    if (UserPrompt::question(this, tr("Tonelith"),
                             QStringLiteral("Risset documentation not found. Do you want to fetch "
                                            "it?  (it may take a few seconds)"),
                             QMessageBox::Yes | QMessageBox::No)
        != QMessageBox::Yes)
        return;
    // The build runs in the background; its end comes back here on the GUI thread. The bridge
    // drops the notification when it goes away with the window, the guard covers the rest.
    const QPointer<Tonelith> window(this);
    m_risset->generateDocumentation([window, opcode, external](int exitCode) {
        if (window)
            window->onPluginDocumentation(exitCode, opcode, external);
    });
}

void Tonelith::onPluginDocumentation(int exitCode, const QString &opcode, bool external)
{
    if (exitCode != 0) {
        qCDebug(lcApp) << "Generate documentation exit code: " << exitCode; // -1: it crashed
        UserPrompt::warning(this, tr("Tonelith"), QStringLiteral("Failed to fetch documentation"));
        return;
    }
    UserPrompt::information(this, tr("Tonelith"), QStringLiteral("Fetched documentation"));
    helpForEntry(opcode, external);
}

void Tonelith::openHtmlHelp(QString file, QString anchor, bool external)
{
    if (external) {
        // Outside browsers get the page alone: a file address carries no anchor reliably.
        openExternalBrowser(QUrl::fromLocalFile(file));
        return;
    }
    helpPanel->loadFile(file, anchor);
    // The page comes in front of the docks of its tab group; the keyboard stays where the
    // user looked the word up (a panel gone behind the page gives it to the editor).
    helpPanel->setVisibleAndRaise(true);
    m_actions->showHelpAct->setChecked(true);
}
