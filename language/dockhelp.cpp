#include "language/dockhelp.h"

#include "language/languagelogging.h"
#include "ui_dockhelp.h"

#include "base/userprompt.h"

#include <QCloseEvent>
#include <QFile>
#include <QFileInfo>
#include <QIcon>
#include <QKeyEvent>
#include <QKeySequence>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFragment>
#include <QTextFrame>
#include <QTextImageFormat>
#include <QTextTable>

#include <algorithm>
#include <functional>

namespace {

// The manual's pages, and the colours of the syntax-coloured code of its examples (one rule
// per token class).
QString makeHelpStyleSheet()
{
    QString sheet =
        QStringLiteral("body { background-color: #f8f8f8 !important; color: #101010; }\n"
                       "a { text-decoration: none; }\n"
                       "td.linenos { background-color: #f0f0f0; padding-right: 10px; }\n"
                       "span.lineno { background-color: #f0f0f0; padding: 0 5px 0 5px; }\n"
                       "pre { line-height: 100%; background-color: #f2f2f2 !important; "
                       "font-size: 92% !important; }\n"
                       "code { color: #202020 !important; font-size: 92% !important; "
                       "border: none !important; }\n");
    struct TokenLook
    {
        const char *classes;
        const char *look;
    };
    // clang-format off
    static const TokenLook looks[] = {
        {"hll",                        "background-color: #ffffcc"},
        {"c ch cm cpf c1 cs",          "color: #408080; font-style: italic"},
        {"err",                        "border: 1px solid #FF0000"},
        {"k kc kd kn kr nt",           "color: #008000; font-weight: bold"},
        {"kp nb sx bp",                "color: #008000"},
        {"o m mb mf mh mi mo il",      "color: #666666"},
        {"cp",                         "color: #BC7A00"},
        {"gd",                         "color: #A00000"},
        {"ge",                         "font-style: italic"},
        {"gr",                         "color: #FF0000"},
        {"gh gp",                      "color: #000080; font-weight: bold"},
        {"gi",                         "color: #00A000"},
        {"go",                         "color: #888888"},
        {"gs",                         "font-weight: bold"},
        {"gu",                         "color: #800080; font-weight: bold"},
        {"gt",                         "color: #0044DD"},
        {"kt",                         "color: #B00040"},
        {"s sa sb sc dl s2 sh s1",     "color: #BA2121"},
        {"sd",                         "color: #BA2121; font-style: italic"},
        {"se",                         "color: #BB6622; font-weight: bold"},
        {"si",                         "color: #BB6688; font-weight: bold"},
        {"sr",                         "color: #BB6688"},
        {"na",                         "color: #7D9029"},
        {"nc nn",                      "color: #0000FF; font-weight: bold"},
        {"nf fm",                      "color: #0000FF"},
        {"no",                         "color: #880000"},
        {"nd",                         "color: #AA22FF"},
        {"ni",                         "color: #999999; font-weight: bold"},
        {"ne",                         "color: #D2413A; font-weight: bold"},
        {"nl",                         "color: #A0A000"},
        {"nv ss vc vg vi vm",          "color: #19177C"},
        {"ow",                         "color: #AA22FF; font-weight: bold"},
        {"w",                          "color: #bbbbbb"},
    };
    // clang-format on
    for (const TokenLook &token : looks) {
        const QStringList classes =
            QString::fromLatin1(token.classes).split(QLatin1Char(' '), Qt::SkipEmptyParts);
        for (const QString &tokenClass : classes)
            sheet += QStringLiteral("body .%1 { %2 }\n")
                         .arg(tokenClass, QString::fromLatin1(token.look));
    }
    return sheet;
}

// The page's own dark colours over the manual's sheet, for the dark theme: the body and its
// code on the editor's dark ground.
QString darkHelpStyleSheet(const QString &light)
{
    return light
           + QStringLiteral(
               "body { background-color: #232629 !important; color: #eff0f1 !important; }\n"
               "a { color: #3daee9 !important; }\n"
               "td.linenos { background-color: #2b2f33 !important; }\n"
               "span.lineno { background-color: #2b2f33 !important; }\n"
               "pre { background-color: #2b2f33 !important; color: #eff0f1 !important; }\n"
               "code { color: #e0e0e0 !important; }\n");
}

// Gives every piece of text of the document the format `change` makes of its own, where it
// changes it (returns true); the pieces are found first, as a new format may join them.
void changeCharFormats(QTextDocument *document,
                       const std::function<bool(QTextCharFormat &)> &change)
{
    struct Change
    {
        int position;
        int length;
        QTextCharFormat format;
    };
    QList<Change> changes;
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            QTextCharFormat format = fragment.charFormat();
            if (change(format))
                changes.append({fragment.position(), fragment.length(), format});
        }
    }
    QTextCursor cursor(document);
    for (const Change &piece : std::as_const(changes)) {
        cursor.setPosition(piece.position);
        cursor.setPosition(piece.position + piece.length, QTextCursor::KeepAnchor);
        cursor.setCharFormat(piece.format);
    }
}

// A colour of a page made for a light ground, on the dark one: text at least as light as it
// was dark, a ground at least as dark as it was light; the hue stays.
QColor onDarkGround(const QColor &color, bool text)
{
    int hue = 0;
    int saturation = 0;
    int lightness = 0;
    int alpha = 0;
    color.getHsl(&hue, &saturation, &lightness, &alpha);
    const int mirrored = 255 - lightness;
    lightness = text ? std::max({lightness, mirrored, 150}) : std::min({lightness, mirrored, 60});
    return QColor::fromHsl(hue, saturation, lightness, alpha);
}

// Whether the format sets the brush, which then becomes its colour on the dark ground.
bool darken(QTextFormat &format, QTextFormat::Property property, bool text)
{
    if (!format.hasProperty(property))
        return false;
    const QBrush brush = format.brushProperty(property);
    if (brush.style() != Qt::SolidPattern)
        return false;
    format.setProperty(property, QBrush(onDarkGround(brush.color(), text)));
    return true;
}

// Gives every colour a page sets (its own style sheets, the manual's and the syntax
// colours') its counterpart on the dark ground: the ground of its frames, tables, cells and
// paragraphs, and the text.
void darkenPage(QTextDocument *document)
{
    const bool undo = document->isUndoRedoEnabled();
    document->setUndoRedoEnabled(false);
    QTextCursor cursor(document);
    cursor.beginEditBlock();
    QList<QTextFrame *> frames = {document->rootFrame()};
    while (!frames.isEmpty()) {
        QTextFrame *frame = frames.takeLast();
        frames.append(frame->childFrames());
        QTextFrameFormat frameFormat = frame->frameFormat();
        if (darken(frameFormat, QTextFormat::BackgroundBrush, false))
            frame->setFrameFormat(frameFormat);
        if (auto *table = qobject_cast<QTextTable *>(frame)) {
            for (int row = 0; row < table->rows(); ++row) {
                for (int column = 0; column < table->columns(); ++column) {
                    QTextTableCell cell = table->cellAt(row, column);
                    QTextCharFormat cellFormat = cell.format();
                    if (darken(cellFormat, QTextFormat::BackgroundBrush, false))
                        cell.setFormat(cellFormat);
                }
            }
        }
    }
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        QTextBlockFormat blockFormat = block.blockFormat();
        if (darken(blockFormat, QTextFormat::BackgroundBrush, false)) {
            cursor.setPosition(block.position());
            cursor.setBlockFormat(blockFormat);
        }
    }
    changeCharFormats(document, [](QTextCharFormat &format) {
        const bool text = darken(format, QTextFormat::ForegroundBrush, true);
        const bool ground = darken(format, QTextFormat::BackgroundBrush, false);
        return text || ground;
    });
    cursor.endEditBlock();
    document->setUndoRedoEnabled(undo);
}

// A page shown without a source of its own would have its relative links and images taken
// from the page shown before it: make them absolute, from the page's own file.
void resolveRelativeLinks(QTextDocument *document, const QUrl &base)
{
    changeCharFormats(document, [&base](QTextCharFormat &format) {
        bool changed = false;
        const QUrl href(format.anchorHref());
        if (format.isAnchor() && href.isRelative() && !href.path().isEmpty()) {
            format.setAnchorHref(base.resolved(href).toString());
            changed = true;
        }
        if (format.isImageFormat()) {
            QTextImageFormat image = format.toImageFormat();
            const QUrl name(image.name());
            if (name.isRelative()) {
                image.setName(base.resolved(name).toString());
                format = image;
                changed = true;
            }
        }
        return changed;
    });
}

} // namespace

DockHelp::DockHelp(QWidget *parent)
    : QDockWidget(parent)
    , ui(std::make_unique<Ui::DockHelp>())
{
    ui->setupUi(this);
    setWindowTitle(tr("Help"));
    setMinimumSize(400, 200);
    ui->backButton->setIcon(QIcon(QStringLiteral(":/themes/breeze/br_prev.png")));
    ui->forwardButton->setIcon(QIcon(QStringLiteral(":/themes/breeze/br_next.png")));
    // Links come here, not to the browser's own loader.
    ui->text->setOpenLinks(false);

    connect(ui->toggleFindButton, &QToolButton::toggled, this, &DockHelp::toggleFindBarVisible);
    connect(ui->backButton, &QToolButton::released, this, &DockHelp::browseBack);
    connect(ui->forwardButton, &QToolButton::released, this, &DockHelp::browseForward);
    connect(ui->homeToolButton, &QToolButton::released, this, &DockHelp::showManual);
    connect(ui->findLine, &QLineEdit::returnPressed, this, &DockHelp::onReturnPressed);
    connect(ui->findLine, &QLineEdit::textEdited, this, &DockHelp::onTextChanged);
    ui->findPreviousAct->setShortcut(QKeySequence::FindPrevious);
    ui->nextFindAct->setShortcut(QKeySequence::FindNext);
    connect(ui->findPreviousAct, &QAction::triggered, this, &DockHelp::onPreviousButtonPressed);
    connect(ui->nextFindAct, &QAction::triggered, this, &DockHelp::onNextButtonPressed);
    ui->previousFindButton->setDefaultAction(ui->findPreviousAct);
    ui->nextFindButton->setDefaultAction(ui->nextFindAct);
    connect(ui->caseBox, &QCheckBox::stateChanged, this, &DockHelp::onCaseBoxChanged);
    connect(ui->wholeWordBox, &QCheckBox::stateChanged, this, &DockHelp::onWholeWordBoxChanged);
    connect(ui->text, &QTextBrowser::anchorClicked, this, &DockHelp::followLink);

    ui->toggleFindButton->setChecked(false);
    setFindBarVisible(false);
    helpStyleSheet = makeHelpStyleSheet();
    applyLook();
    // Every page shown, also from the history, takes the theme's ground.
    connect(ui->text, &QTextBrowser::sourceChanged, this, [this] {
        m_markdownFile.clear(); // a page of the history now
        if (m_dark)
            darkenPage(ui->text->document());
    });
}

void DockHelp::applyLook()
{
    ui->text->document()->setDefaultStyleSheet(m_dark ? darkHelpStyleSheet(helpStyleSheet)
                                                      : helpStyleSheet);
    ui->text->setStyleSheet(
        m_dark ? QStringLiteral("QTextEdit { background-color: #232629; color: #eff0f1; }")
               : QStringLiteral("QTextEdit { background-color: #f0f0f0; color: #202020; }"));
}

void DockHelp::setDarkMode(bool dark)
{
    if (dark == m_dark)
        return;
    m_dark = dark;
    applyLook();
    // The page shown again in the new colours.
    if (!m_markdownFile.isEmpty()) {
        loadFile(m_markdownFile);
    } else if (!ui->text->source().isEmpty()) {
        ui->text->reload();
    } else if (m_dark) {
        darkenPage(ui->text->document());
    } else {
        ui->text->setHtml(ui->text->toHtml());
    }
}

DockHelp::~DockHelp() = default;

void DockHelp::loadFile(QString fileName, QString anchor)
{
    m_markdownFile.clear();
    if (!QFile::exists(fileName)) {
        ui->text->setText(tr("Not Found! Make sure the documentation path is set in the "
                             "Configuration Dialog."));
        if (m_dark)
            darkenPage(ui->text->document());
        return;
    }
    if (fileName.endsWith(QLatin1String(".md"))) {
        QFile file(fileName);
        if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
            qCDebug(lcLanguage).noquote() << "DockHelp::loadFile: cannot read" << fileName;
            return;
        }
        // Through the document so that the page enters no history; anchors mean nothing here.
        QTextDocument markdown;
        markdown.setMarkdown(QString::fromUtf8(file.readAll()));
        resolveRelativeLinks(&markdown,
                             QUrl::fromLocalFile(QFileInfo(fileName).absoluteFilePath()));
        ui->text->setHtml(markdown.toHtml());
        m_markdownFile = fileName;
        if (m_dark)
            darkenPage(ui->text->document());
        return;
    }
    QUrl url = QUrl::fromLocalFile(fileName);
    if (!anchor.isEmpty())
        url.setFragment(anchor);
    ui->text->setSource(url);
}

bool DockHelp::hasFocus() const
{
    return QDockWidget::hasFocus() || ui->text->hasFocus() || ui->findLine->hasFocus();
}

void DockHelp::copy()
{
    ui->text->copy();
}

void DockHelp::setIconTheme(QString theme)
{
    const QIcon previous(QStringLiteral(":/themes/%1/browse-prev.png").arg(theme));
    const QIcon next(QStringLiteral(":/themes/%1/browse-next.png").arg(theme));
    ui->backButton->setIcon(previous);
    ui->previousFindButton->setIcon(previous);
    ui->forwardButton->setIcon(next);
    ui->nextFindButton->setIcon(next);
    ui->homeToolButton->setIcon(QIcon(QStringLiteral(":/themes/%1/home.png").arg(theme)));
    ui->toggleFindButton->setIcon(QIcon(QStringLiteral(":/themes/%1/edit-find.png").arg(theme)));
}

void DockHelp::changeFontSize(int points)
{
    QFont font = ui->text->font();
    font.setPointSize(qMax(1, font.pointSize() + points));
    ui->text->setFont(font);
}

void DockHelp::setVisibleAndRaise(bool visible)
{
    setVisible(visible);
    if (visible)
        raise();
}

void DockHelp::showPage(const QString &page)
{
    setVisible(true);
    loadFile(docDir + page, QString());
}

void DockHelp::showManual()
{
    showPage(QStringLiteral("/index.html"));
}

void DockHelp::showGen()
{
    showPage(QStringLiteral("/ScoreGenRef.html"));
}

void DockHelp::showOverview()
{
    showPage(QStringLiteral("/PartOpcodesOverview.html"));
}

void DockHelp::showOpcodeQuickRef()
{
    showPage(QStringLiteral("/MiscQuickref.html"));
}

void DockHelp::browseBack()
{
    ui->text->backward();
}

void DockHelp::browseForward()
{
    ui->text->forward();
}

void DockHelp::followLink(QUrl url)
{
    if (!url.host(QUrl::FullyDecoded).isEmpty()) {
        emit requestExternalBrowser(url);
        return;
    }
    const QString text = url.toString();
    if (text.endsWith(QLatin1String(".csd"))) {
        const QString local = url.toLocalFile();
        emit openManualExample(local.isEmpty() ? text : local);
        return;
    }
    if (text.endsWith(QLatin1String("indexframes.html"))) {
        UserPrompt::warning(this, tr("Tonelith"),
                            tr("Frames version only available in external browser."));
        emit requestExternalBrowser(url);
        return;
    }
    ui->text->setSource(url);
}

void DockHelp::findText(QString text)
{
    const QTextCursor remembered = ui->text->textCursor();
    const auto flags = QTextDocument::FindFlags(findFlags);
    bool found = ui->text->find(text, flags);
    if (!found) {
        // Once more from the top: a forward search wraps to the first match.
        ui->text->moveCursor(QTextCursor::Start);
        found = ui->text->find(ui->findLine->text(), flags);
        if (!found) {
            ui->text->setTextCursor(remembered);
            return;
        }
    }
    QScrollBar *scroll = ui->text->verticalScrollBar();
    scroll->setValue(scroll->value() + ui->text->cursorRect().top());
}

void DockHelp::onTextChanged()
{
    // From the start of the current match, so that typing grows it rather than moving on.
    QTextCursor cursor = ui->text->textCursor();
    cursor.setPosition(cursor.selectionStart());
    ui->text->setTextCursor(cursor);
    findFlags &= ~QTextDocument::FindBackward;
    findText(ui->findLine->text());
}

void DockHelp::onReturnPressed()
{
    findFlags &= ~QTextDocument::FindBackward;
    findText(ui->findLine->text());
}

void DockHelp::onNextButtonPressed()
{
    onReturnPressed();
}

void DockHelp::onPreviousButtonPressed()
{
    findFlags |= QTextDocument::FindBackward;
    findText(ui->findLine->text());
}

void DockHelp::onWholeWordBoxChanged(int state)
{
    if (state != 0)
        findFlags |= QTextDocument::FindWholeWords;
    else
        findFlags &= ~QTextDocument::FindWholeWords;
}

void DockHelp::onCaseBoxChanged(int state)
{
    if (state != 0)
        findFlags |= QTextDocument::FindCaseSensitively;
    else
        findFlags &= ~QTextDocument::FindCaseSensitively;
}

void DockHelp::focusText()
{
    ui->text->setFocus();
}

void DockHelp::setFindBarVisible(bool visible)
{
    ui->findLine->setVisible(visible);
    ui->label->setVisible(visible);
    ui->caseBox->setVisible(visible);
    ui->wholeWordBox->setVisible(visible);
    ui->nextFindButton->setVisible(visible);
    ui->previousFindButton->setVisible(visible);
}

void DockHelp::toggleFindBarVisible(bool visible)
{
    // Opened by the window's find command too: the toggle shows the bar's state.
    {
        const QSignalBlocker blocker(ui->toggleFindButton);
        ui->toggleFindButton->setChecked(visible);
    }
    setFindBarVisible(visible);
    if (visible)
        ui->findLine->setFocus();
}

void DockHelp::keyPressEvent(QKeyEvent *event)
{
    // The find toggle stays as it is: only the bar goes.
    if (event->key() == Qt::Key_Escape)
        setFindBarVisible(false);
    event->accept(); // keys reaching the dock go no further
}

void DockHelp::changeEvent(QEvent *event)
{
    QDockWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange) {
        ui->retranslateUi(this);
        setWindowTitle(tr("Help")); // the form's title gives way to the dock's own
    }
}

void DockHelp::resizeEvent(QResizeEvent *event)
{
    QDockWidget::resizeEvent(event);
}

void DockHelp::closeEvent(QCloseEvent *event)
{
    emit Close(false);
    QDockWidget::closeEvent(event);
}
