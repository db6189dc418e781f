#pragma once

#include "widgets/vornwidget.h"

class QFrame;

/// Grey placeholder ("BSBDummy") the legacy line reader makes for a line whose kind it does
/// not know: the widget's place stays visible and editable. It has no legacy line, writes the
/// common head alone, and the panel's XML reader makes nothing of it. GUI thread only.
class VornDummy : public VornWidget
{
    Q_OBJECT
public:
    explicit VornDummy(QWidget *parent = nullptr);
    ~VornDummy() override;

    /// Empty: a placeholder is not kept by the legacy block.
    QString getWidgetLine() override;
    QString getWidgetXmlText() override;
    QString getWidgetType() override;

private:
    QFrame *m_frame;
};
