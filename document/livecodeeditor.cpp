#include "document/livecodeeditor.h"

#include "document/documentview.h"

#include <QCheckBox>
#include <QVBoxLayout>

LiveCodeEditor::LiveCodeEditor(QWidget *parent, OpEntryParser *opcodes)
    : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_view = new DocumentView(this, opcodes);
    m_modeBox = new QCheckBox(tr("Csound Mode"), this);
    m_modeBox->setChecked(true);
    layout->addWidget(m_view);
    layout->addWidget(m_modeBox);
    connect(m_view, qOverload<QString>(&DocumentView::evaluate), this, &LiveCodeEditor::evaluate);
    connect(m_modeBox, &QCheckBox::toggled, this, [this](bool on) {
        if (on == m_csdMode)
            return;
        m_csdMode = on;
        emit enableCsdMode(on);
    });
}

LiveCodeEditor::~LiveCodeEditor() = default;

void LiveCodeEditor::setCsdMode(bool csdMode)
{
    m_csdMode = csdMode;
    m_modeBox->setChecked(csdMode);
}
