/*
 * Keeps the files embedded in a document as base64 blocks and shows their names in a list. Blocks
 * come in through appendText(), which add() also uses for the encoder program's output, and go out
 * again through toPlainText(). The list widget and m_entries run in parallel: row i shows the name
 * of entry i, and the slots use the row as index, so whatever changes one must change the other.
 * The add() and remove() slots emit filesChanged(); clear() and appendText() themselves do not.
 */
#include "filebeditor.h"

#include "document/documentlogging.h"
#include "ui_filebeditor.h"

#include "base/filewriting.h"
#include "base/userprompt.h"

#include <QDebug>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QListWidgetItem>
#include <QProcess>

namespace {

// Used for both reading and writing; it stops right after the equals sign, so in appendText() the
// name starts directly behind it.
const QLatin1String startTagPrefix("<CsFileB filename=");
const QLatin1String endTag("</CsFileB>");
constexpr int encoderTimeoutMs = 10000;

/// The filename attribute of a start tag that does not begin with the usual prefix (another
/// attribute first, more than one blank): quoted up to its closing quote, else up to a blank.
QString filenameAttribute(const QString &startTag)
{
    int start = startTag.indexOf(QLatin1String("filename="));
    if (start < 0)
        return QString();
    start += int(qstrlen("filename="));
    if (start < startTag.size()
        && (startTag.at(start) == QLatin1Char('"') || startTag.at(start) == QLatin1Char('\''))) {
        // Either quote character ends only at its own kind, so 'a b.wav' gives a b.wav. Without a
        // closing quote the result is empty, which appendText() rejects.
        const QChar quote = startTag.at(start);
        const int end = startTag.indexOf(quote, start + 1);
        return end < 0 ? QString() : startTag.mid(start + 1, end - start - 1);
    }
    int end = start;
    while (end < startTag.size() && !startTag.at(end).isSpace() && startTag.at(end) != '>')
        ++end;
    return startTag.mid(start, end - start);
}

} // namespace

QString FileBEditor::defaultEncoderPath()
{
    return QStringLiteral("/usr/bin/csb64enc");
}

FileBEditor::FileBEditor(QWidget *parent)
    : QWidget(parent)
    , m_ui(std::make_unique<Ui::FileBEditor>())
    , m_encoderPath(defaultEncoderPath())
{
    m_ui->setupUi(this);
    connect(m_ui->saveAsButton, &QPushButton::released, this, &FileBEditor::saveAs);
    connect(m_ui->addButton, &QPushButton::released, this, &FileBEditor::add);
    connect(m_ui->removeButton, &QPushButton::released, this, &FileBEditor::remove);
}

// Defined here because std::unique_ptr needs the complete Ui::FileBEditor to delete it, and the
// header only forward-declares that class.
FileBEditor::~FileBEditor() = default;

void FileBEditor::clear()
{
    m_ui->fileListWidget->clear();
    m_entries.clear();
}

bool FileBEditor::appendText(const QString &block)
{
    const int tagStart = block.indexOf(QLatin1String("<CsFileB"));
    // QString::indexOf() counts a negative start from the end of the string, hence the lower bound
    // of 0.
    const int tagEnd = block.indexOf(QLatin1Char('>'), qMax(tagStart, 0));
    if (tagStart < 0 || tagEnd < 0) {
        qCDebug(lcDocument) << "FileBEditor::appendText no CsFileB start tag";
        return false;
    }
    QString value;
    if (block.mid(tagStart).startsWith(startTagPrefix)) {
        // Quoted and unquoted names read alike.
        const int valueStart = tagStart + startTagPrefix.size();
        // Everything up to the closing bracket is the name, so an unquoted name with blanks, such
        // as my file.wav, stays whole.
        value = block.mid(valueStart, tagEnd - valueStart);
        value.remove(QLatin1Char('"'));
    } else {
        value = filenameAttribute(block.mid(tagStart, tagEnd - tagStart + 1));
    }
    if (value.isEmpty()) {
        qCDebug(lcDocument).noquote() << "FileBEditor::appendText no filename in"
                                      << block.mid(tagStart, tagEnd - tagStart + 1);
        return false;
    }

    QString content = block.mid(tagEnd + 1);
    if (content.startsWith(QLatin1Char('\n')))
        content.remove(0, 1);
    content.remove(endTag);
    content = content.trimmed();

    Entry entry;
    // For audio/drums/kick.wav the directory is audio/drums/ and the name kick.wav. Without a
    // slash lastIndexOf() gives -1, so mid(0) takes the whole value. Joining the two parts gives
    // the attribute back, as toPlainText() does.
    const int slash = value.lastIndexOf(QLatin1Char('/'));
    entry.name = value.mid(slash + 1);
    entry.directory = slash < 0 ? QString() : value.left(slash + 1);
    entry.data = content;
    m_entries.append(entry);
    m_ui->fileListWidget->addItem(entry.name);
    return true;
}

QString FileBEditor::toPlainText(bool quoted) const
{
    const QString quote = quoted ? QStringLiteral("\"") : QString();
    QString text;
    for (const Entry &entry : m_entries) {
        text += startTagPrefix + quote + entry.directory + entry.name + quote + ">\n";
        text += entry.data + QLatin1Char('\n');
        text += endTag + QLatin1Char('\n');
    }
    return text;
}

// Decodes and writes the selected entries one by one, asking for a destination each time. Line
// feeds inside the stored text do no harm, as QByteArray::fromBase64() skips characters outside
// the base64 alphabet by default.
void FileBEditor::saveAs()
{
    const QList<QListWidgetItem *> selected = m_ui->fileListWidget->selectedItems();
    for (QListWidgetItem *item : selected) {
        const int row = m_ui->fileListWidget->row(item);
        if (row < 0 || row >= m_entries.size())
            continue;
        const Entry &entry = m_entries.at(row);
        // A name typed without a suffix gets the embedded file's own.
        const QString fileName = UserPrompt::getFileNameToWrite(
            this,
            //: For saving binary encoded embedded file
            tr("Select destination file name for file %1").arg(entry.name), entry.name, QString(),
            QFileInfo(entry.name).suffix());
        // Only a regular file is written; a short write (a full disk) is reported like a file
        // that does not open.
        if (fileName.isEmpty()
            || !writeRegularFile(fileName, QByteArray::fromBase64(entry.data.toLatin1()))) {
            // Ends the whole loop: files already written stay on disk, and the rest of the
            // selection is not saved.
            UserPrompt::warning(this, tr("Tonelith"), tr("Error saving embedded file. Aborting."));
            return;
        }
    }
}

void FileBEditor::add()
{
    const QStringList files = UserPrompt::getOpenFileNames(this, tr("Select files to embed"));
    bool added = false;
    for (const QString &path : files) {
        // An argument list and no shell: the file name cannot change the command.
        QProcess encoder;
        // An absolute path begins with a slash, so a file whose name starts with a dash is not
        // mistaken for an option.
        encoder.start(m_encoderPath, {QFileInfo(path).absoluteFilePath()});
        // Blocks the calling thread for up to encoderTimeoutMs per file. False means a timeout or
        // a program that did not start; the state below tells them apart.
        bool ok = encoder.waitForFinished(encoderTimeoutMs);
        // Read before kill(), which would replace the timeout message with that of a crashed
        // process.
        QString error = encoder.errorString();
        if (!ok && encoder.state() != QProcess::NotRunning) {
            encoder.kill();
            encoder.waitForFinished();
        }
        if (ok && (encoder.exitStatus() != QProcess::NormalExit || encoder.exitCode() != 0)) {
            // The encoder ran but failed (an unreadable file): its output is no block.
            ok = false;
            error = QString::fromUtf8(encoder.readAllStandardError()).trimmed();
        }
        if (ok) {
            const QString block = QString::fromUtf8(encoder.readAllStandardOutput());
            // The end tag is checked first, so output cut off before it adds no entry.
            ok = block.contains(endTag) && appendText(block);
            if (!ok)
                error = QStringLiteral("no CsFileB block in the encoder's output");
        }
        if (!ok) {
            qCDebug(lcDocument).noquote().nospace() << "FileBEditor::add() Error: " << error;
            UserPrompt::warning(this, tr("Tonelith"), tr("Error encoding file. Aborting."));
            // Leaves the loop but not the function, so files added before the failure are still
            // announced below.
            break;
        }
        added = true;
    }
    if (added)
        emit filesChanged();
}

void FileBEditor::remove()
{
    const QList<QListWidgetItem *> selected = m_ui->fileListWidget->selectedItems();
    for (QListWidgetItem *item : selected) {
        // Looked up again each time: an earlier removal moves the rows below it.
        const int row = m_ui->fileListWidget->row(item);
        if (row < 0)
            continue;
        if (row < m_entries.size())
            m_entries.removeAt(row);
        // takeItem() hands the item's ownership to the caller, hence the delete.
        delete m_ui->fileListWidget->takeItem(row);
    }
    // The pointers in the list now dangle; only its emptiness may be tested here.
    if (!selected.isEmpty())
        emit filesChanged();
}

void FileBEditor::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange)
        m_ui->retranslateUi(this);
    QWidget::changeEvent(event);
}
