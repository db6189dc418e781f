/*
 * Wraps a DocumentView and a mode selector as one code pad. A selector change sets the view's file
 * type and is reported by enableCsdMode(); code the view wants evaluated is passed on unchanged.
 * The highlighter belongs to the view and is reached through it.
 */
#include "document/livecodeeditor.h"

#include "document/documentview.h"
#include "ui_livecodeeditor.h"

#include "language/highlighter.h"

#include <QEvent>

LiveCodeEditor::LiveCodeEditor(QWidget *parent, OpEntryParser *parser)
    : QWidget(parent)
    , m_ui(std::make_unique<Ui::LiveCodeEditor>())
{
    m_ui->setupUi(this);
    documentView = new DocumentView(this, parser);
    documentView->getHighlighter()->setCodePad(true);
    documentView->showLineArea(true);
    documentView->setFullText(QString(), false);
    m_ui->verticalLayout->addWidget(documentView);
    // Connected after setupUi(), so an index set while the form is built does not reach
    // modeChanged().
    connect(m_ui->modeComboBox, &QComboBox::currentIndexChanged, this,
            &LiveCodeEditor::modeChanged);
    connect(documentView, qOverload<QString>(&DocumentView::evaluate), this,
            &LiveCodeEditor::evaluateSlot);
}

LiveCodeEditor::~LiveCodeEditor() = default;

// The selector signals only a changed index, so asking for the current mode again emits nothing.
void LiveCodeEditor::setCsdMode(bool csdMode)
{
    // One entry only: index 1 is no entry, so the selector shows nothing and reports -1.
    m_ui->modeComboBox->setCurrentIndex(csdMode ? 0 : 1);
}

void LiveCodeEditor::modeChanged(int index)
{
    documentView->setFileType(index == 0 ? CsdMode : PythonMode);
    emit enableCsdMode(index == 0);
}

void LiveCodeEditor::evaluateSlot(QString code)
{
    emit evaluate(code);
}

void LiveCodeEditor::enableScoreSyntaxHighlighting(bool on)
{
    Highlighter *highlighter = documentView->getHighlighter();
    // An unchanged setting returns early and spares recolouring the whole text.
    if (highlighter->scoreSyntaxHighlighting == on)
        return;
    highlighter->scoreSyntaxHighlighting = on;
    highlighter->recolour();
}

void LiveCodeEditor::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange)
        m_ui->retranslateUi(this);
    QWidget::changeEvent(event);
}
