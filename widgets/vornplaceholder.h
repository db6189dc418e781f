#pragma once

#include "widgets/vornwidget.h"

#include <QDomDocument>

class QLabel;

/// A widget kind whose own behaviour is not built yet. It keeps the type name and every
/// element of its bsbObject after the common head exactly as read, and writes them back, so a
/// panel holding it is saved without loss. It shows a grey frame with its type and channel,
/// and takes its starting value from TNLT_value (or the kind's value properties).
class VornPlaceholder : public VornWidget
{
    Q_OBJECT
public:
    /// type: the XML type written when none was read. valueProperty and value2Property name
    /// the properties that give the starting value and second value (null for none).
    VornPlaceholder(QWidget *parent, const QString &type, const char *valueProperty = nullptr,
                    const char *value2Property = nullptr);
    ~VornPlaceholder() override;

    QString getWidgetLine() override;
    QString getWidgetXmlText() override;
    QString getWidgetType() override;
    void refreshWidget() override;
    void applyInternalProperties() override;
    void keepXmlElement(const QDomElement &object) override;
    /// Reads the element from the text at once: a placeholder writes it back whole.
    void keepXmlSource(const QString &source, qsizetype start, qsizetype end,
                       QList<ReadChild> children) override;

protected:
    /// The type written when no element was read (a kind may pick it from its geometry).
    virtual QString defaultType();
    QLabel *placeholderLabel() const { return m_label; }

private:
    QString m_defaultType;
    QString m_readType;  // the type attribute of the element read, empty when none
    QDomDocument m_kept; // a root element holding copies of the kind's own elements
    const char *m_valueProperty;
    const char *m_value2Property;
    QLabel *m_label;
};
