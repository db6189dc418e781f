#pragma once

#include "widgets/vorntext.h"

#include <atomic>

class QDropEvent;
class QLineEdit;

/// One line of text ("BSBLineEdit", kind word "edit") sent on a string channel at every change
/// the user makes; text Csound writes is shown at the next refresh (the cursor stays where it
/// was) and never sent back.
///
/// Threads: as VornText. getValue and getStringValue, which serve Csound's channel reads on the
/// performance thread, answer from a copy of the field's text that the GUI thread keeps
/// current at every edit and refresh.
class VornLineEdit : public VornText
{
    Q_OBJECT
public:
    explicit VornLineEdit(QWidget *parent = nullptr);
    ~VornLineEdit() override;

    QString getWidgetLine() override;
    QString getCabbageLine() override;
    QString getWidgetXmlText() override;
    /// Any thread: the field's text read as a number (blanks around it allowed; else 0).
    double getValue() override;
    /// Any thread: the field's text.
    QString getStringValue() override;
    QString getWidgetType() override;
    void applyInternalProperties() override;
    void createPropertiesDialog() override;
    /// Puts text into the field (and TNLT_label) keeping the cursor index; sends nothing.
    void setText(QString text) override;

protected slots:
    void textEdited(QString text);

protected:
    void showText(const QString &text) override;
    void dropEvent(QDropEvent *event) override;

private:
    QLineEdit *field() const;
    /// Copies the field's text for the performance thread. GUI thread.
    void keepFieldText();

    QString m_fieldText; // the field's text, guarded by m_stringMutex
    std::atomic<double> m_fieldNumber{0.0};
};
