#pragma once

#include <QList>
#include <QString>
#include <QWidget>

#include <memory>

namespace Ui {
class FileBEditor;
}

/// The section editor of the files embedded in a .csd as base64 `CsFileB` blocks: lists
/// them, saves one back to disk, adds files through Csound's base64 encoder program and
/// removes them. GUI thread only.
class FileBEditor : public QWidget
{
    Q_OBJECT
public:
    /// One embedded file.
    struct Entry
    {
        QString name;      ///< file name without directories (the text of its list row)
        QString directory; ///< the attribute's directory part, up to and including the last "/"
        QString data;      ///< the base64 text, trimmed
    };

    /// The encoder used until setEncoderPath() says otherwise.
    static QString defaultEncoderPath();

    explicit FileBEditor(QWidget *parent = nullptr);
    ~FileBEditor() override;

    /// Empties the list and the entries.
    void clear();
    /// Adds one file from one `CsFileB` block. Returns false, adding nothing, when the block's
    /// start tag has no filename attribute.
    [[nodiscard]] bool appendText(const QString &block);
    /// All files as `CsFileB` blocks, each followed by a line feed, in list order; the
    /// filename attribute in double quotes when `quoted`.
    QString toPlainText(bool quoted = true) const;
    /// The entries in list order.
    QList<Entry> entries() const { return m_entries; }

    /// Path of the base64 encoder program (csb64enc), run with the file path as its only
    /// argument and no shell.
    void setEncoderPath(const QString &path) { m_encoderPath = path; }
    QString encoderPath() const { return m_encoderPath; }

signals:
    /// Files were added or removed by the user.
    void filesChanged();

private slots:
    void saveAs();
    void add();
    void remove();

private:
    void changeEvent(QEvent *event) override;

    std::unique_ptr<Ui::FileBEditor> m_ui;
    QList<Entry> m_entries;
    QString m_encoderPath;
};
