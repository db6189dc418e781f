#pragma once

#include <QDialog>
#include <QPointer>
#include <QString>

#include <memory>

class QEvent;
class QPlainTextEdit;

namespace Ui {
class FindReplace;
}

/// The non-modal find-and-replace dialog of an editor view. It edits the view's find text,
/// replace text and case flag in place (it owns none of them) and asks the view to search
/// through its findString() signal, connected directly. GUI thread only.
class FindReplace : public QDialog
{
    Q_OBJECT
public:
    /// `editor` is the searched editor; the three pointers are the view's storage and must
    /// outlive the dialog (the view is its parent).
    FindReplace(QWidget *parent, QPlainTextEdit *editor, QString *findText, QString *replaceText,
                bool *caseSensitive);
    ~FindReplace() override;

signals:
    /// Search for `query` from the editor's cursor.
    void findString(QString query);

private slots:
    /// Takes the fields into the view's storage and searches for the find text.
    void find();
    /// Replaces the selection when it is exactly the find text, then finds the next one.
    void replace();
    /// Replaces every occurrence from the cursor on, reports the count and closes.
    void replaceAll();

private:
    void changeEvent(QEvent *event) override;
    /// Takes the three fields into the view's storage.
    void storeFields();
    /// Whether the editor's selection is exactly the (non-empty) find field's text.
    bool selectionIsFindText() const;
    /// Replaces the editor's selection by the replace field's text.
    void replaceSelection();

    QPointer<QPlainTextEdit> editor; // the view's main editor

    QString *findText = nullptr;
    QString *replaceText = nullptr;
    bool *caseSensitive = nullptr;
    std::unique_ptr<Ui::FindReplace> m_ui;
};
