#pragma once

#include <QDialog>
#include <QString>

#include <memory>

namespace Ui {
class NewBreakpointDialog;
}

/// The description of a new debugger breakpoint: on an instrument, or on a line of one, with
/// a skip count. The fields are valid after the dialog was accepted. GUI thread only.
class NewBreakpointDialog : public QDialog
{
    Q_OBJECT
public:
    explicit NewBreakpointDialog(QWidget *parent = nullptr);
    ~NewBreakpointDialog() override;

    /// Reads the form into the fields, then closes the dialog as accepted.
    void accept() override;

    /// "instr" or "line".
    QString type() const { return m_type; }
    /// The breakpoint table's Instr/Line text: "2:14" for a line, "12.5" for an instrument.
    QString cellText() const { return m_cellText; }
    double instrument() const { return m_instrument; }
    int line() const { return m_line; }
    int skip() const { return m_skip; }

private:
    void changeEvent(QEvent *event) override;

    std::unique_ptr<Ui::NewBreakpointDialog> m_ui;
    QString m_type;
    QString m_cellText;
    double m_instrument = 0;
    int m_line = 0;
    int m_skip = 0;
};
