// The main window's About box: versions, the plugin manager's plugins, credits and links.

#include "app/tonelith.h"

#include "engine/csoundcompat.h"
#include "engine/options.h"
#include "language/about.h"
#include "language/risset.h"

#include <QTextBrowser>

namespace {

// Composes the About box as a single string of HTML and shows it modally. about() creates the box
// and aboutText() assembles its content from top to bottom, using link() for most of the anchors.
// The text is put together anew for each opening, from the linked Csound library and the plugin
// manager's record in m_risset, so it shows what both report at that moment. A click on an anchor
// comes back to this window through openExternalBrowser().
const char kSiteUrl[] = "https://github.com/tonelith/tonelith";
const char kTrackerUrl[] = "https://github.com/tonelith/tonelith/issues";
const char kDonationUrl[] = "https://github.com/sponsors/tonelith";
const char kListUrl[] = "https://github.com/tonelith/tonelith/discussions";
const char kDeveloperListUrl[] =
    "https://github.com/tonelith/tonelith/discussions/categories/development";
const char kRissetUrl[] = "https://github.com/csound-plugins/risset";

// Both arguments go into the markup unescaped, so the caller passes text that is already valid
// HTML. The two-argument arg() replaces both markers in one pass: a "%2" inside the address is not
// taken for the marker of the text.
QString link(const char *url, const QString &text)
{
    return QStringLiteral("<a href=\"%1\">%2</a>").arg(QString::fromLatin1(url), text);
}

} // namespace

QString Tonelith::aboutText() const
{
    QString text =
        QStringLiteral("<h2>") + tr("by the Tonelith developers") + QStringLiteral("</h2><h2>");
    text += tr("Version %1").arg(QStringLiteral("7.0.0-beta1")) + QStringLiteral("</h2>");
    // The precision is derived from the size in bytes of Csound's sample type: 8 gives "double
    // (64-bit)", any other size is shown as float.
    text += tr("Using Csound version: <strong>%1</strong>, precision: <strong>%2</strong><br/>")
                .arg(csoundGetVersion())
                .arg(csoundGetSizeOfMYFLT() == 8 ? QStringLiteral("double (64-bit)")
                                                 : QStringLiteral("float (32-bit)"));
    // The pointer is tested before the flag, so having no plugin manager record at all leads to
    // the same "not found" text as a record that says not installed.
    if (m_risset && m_risset->isInstalled) {
        text += QStringLiteral("<hr><h3>Risset</h3>");
        text += tr("Risset package manager found, version: <strong>%1</strong><br/>")
                    .arg(m_risset->version.toHtmlEscaped());
        text += tr("Plugins installed:<br/>");
        if (m_risset->installedPlugins.isEmpty()) {
            text += QStringLiteral("No plugins installed<br/>");
        } else {
            text += QStringLiteral("<ul>");
            // as_const keeps the loop from detaching, and thereby copying, the implicitly shared
            // list.
            for (const QString &plugin : std::as_const(m_risset->installedPlugins)) {
                // value() gives an empty list for a plugin without an entry, so its name is still
                // listed, with nothing after the colon, and the lookup adds nothing to the record.
                const QString opcodes =
                    m_risset->pluginOpcodes.value(plugin).join(QStringLiteral(", "));
                // Names and opcodes come from outside the program: escaping makes a "<" or "&" in
                // them appear as a character instead of being read as markup.
                text += QStringLiteral("<li><strong>%1</strong>: %2</li>")
                            .arg(plugin.toHtmlEscaped(), opcodes.toHtmlEscaped());
            }
            text += QStringLiteral("</ul>");
        }
    } else {
        text += tr("Risset package manager not found. See ") + QStringLiteral("<center>")
                + link(kRissetUrl, QString::fromLatin1(kRissetUrl)) + QStringLiteral("</center>");
    }
    text += QStringLiteral("<hr><br />");
    // No translations are built: none is credited.
    text += QStringLiteral("<center>") + link(kSiteUrl, QString::fromLatin1(kSiteUrl))
            + QStringLiteral("</center>");
    text += QStringLiteral("<center>")
            + QStringLiteral("<a href=\"mailto:maintainers@tonelith.org\">"
                             "maintainers@tonelith.org</a><br />")
            + QStringLiteral("<a href=\"mailto:developers@tonelith.org\">"
                             "developers@tonelith.org</a>")
            + QStringLiteral("</center><br />");
    text += tr("If you find Tonelith useful, please consider donating to the project:");
    text += QStringLiteral("<center>") + link(kDonationUrl, tr("Support this project!"))
            + QStringLiteral("</center><br>");
    text += tr("Please file bug reports and feature suggestions in the ");
    text += QStringLiteral("<a href=\"%1\">").arg(QString::fromLatin1(kTrackerUrl))
            + tr("Tonelith tracker") + QStringLiteral("</a>.<br><br />");
    text += tr("Mailing Lists:") + QStringLiteral("<br />");
    text += link(kListUrl, tr("Join/Read Tonelith Mailing List")) + QStringLiteral("<br />");
    text +=
        link(kDeveloperListUrl, tr("Join/Read Tonelith Developer List")) + QStringLiteral("<br />");
    text +=
        link("https://listserv.heanet.ie/cgi-bin/wa?A0=CSOUND", tr("Join/Read Csound Mailing List"))
        + QStringLiteral("<br />");
    text += link("https://listserv.heanet.ie/cgi-bin/wa?A0=CSOUND-DEV",
                 tr(" Join/Read Csound Developer List"))
            + QStringLiteral("<br />");
    text += QStringLiteral("<br />") + tr("Other Resources:") + QStringLiteral("<br />");
    text += link("https://csound.com", tr("Csound official homepage")) + QStringLiteral("<br />");
    text += link("https://csoundjournal.com", tr("Csound Journal")) + QStringLiteral("<br />");
    text += link("https://csound.com/blog", tr("The Csound Blog")) + QStringLiteral("<br />");
    text += QStringLiteral("<br />") + tr("Supported by:") + QStringLiteral("<br />");
    text += link("https://csound.com/community.html", tr("The Csound community"))
            + QStringLiteral("<br />");
    text += QStringLiteral("<a href=\"%1\">").arg(QString::fromLatin1(kDonationUrl))
            + tr("And other generous users.") + QStringLiteral("</a><br />");
    return text;
}

void Tonelith::about()
{
    auto *box = new About(this);
    // The frameless hint is added to the flags the box already has, which keeps its window type.
    // This comes before exec() because changing the flags of a visible window hides it.
    box->setWindowFlags(box->windowFlags() | Qt::FramelessWindowHint);
    // Every link leaves for the browser; the text stays.
    box->getTextEdit()->setOpenLinks(false);
    box->setHtmlText(aboutText());
    box->setDarkMode(m_options->highlightingTheme == QLatin1String("dark"));
    // With the browser's own link handling turned off, anchorClicked is still emitted, and this
    // connection is what opens the page. It ends with the box, so nothing has to be disconnected.
    connect(box->getTextEdit(), &QTextBrowser::anchorClicked, this, &Tonelith::openExternalBrowser);
    // exec() returns only once the box is closed, so it can be deleted right after. As a child of
    // the window it would otherwise stay in memory until the window goes, one more for each
    // opening.
    box->exec();
    delete box;
}
