#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QTableWidget>
#include <QTimer>
#include <QVariant>

class QAction;
class QMenu;
class SheetScriptRun;
class LoopTintDelegate;

/// A table editor for Csound score text. Each row holds one score statement, each cell one
/// field of it; a cell keeps in its Qt::UserRole the run of blanks that followed the field, so
/// that text read into the sheet and written back keeps its layout and its comments. An
/// absent cell (no item) contributes nothing to its row; an empty cell contributes its
/// separator. GUI thread only.
class EventSheet : public QTableWidget
{
    Q_OBJECT
public:
    /// One field of a score line: its text and the blanks that followed it.
    using Field = QPair<QString, QString>;

    /// A sheet of 10 rows and 6 columns with its actions.
    explicit EventSheet(QWidget *parent = nullptr);
    /// Kills a running script and removes its exchange directory.
    ~EventSheet() override;

    /// One row as a score statement. With toSeconds, p2 and p3 of i-statements are converted
    /// from beats to seconds at the sheet's tempo (p2 after adding p2Offset); with
    /// recordInstruments, p1 of i-statements is added to the active instruments; with
    /// resolveCarry, "." cells take the nearest value above that is not ".".
    QString getLine(int row, bool toSeconds = false, bool recordInstruments = false,
                    bool resolveCarry = false, double p2Offset = 0.0);
    /// The whole sheet as score text, rows joined with "\n". Rows without any cell at the end
    /// of the sheet are not written, so the empty rows of a fresh sheet add no lines.
    QString getPlainText(bool toSeconds = false);
    /// The score text: a row read from a whole line and unchanged since is written as that
    /// line stood ("f1" stays "f1", no blank is added); any other row as getPlainText writes it.
    QString getScoreText();
    /// The text of the selected cells in the clipboard format: one line per selected row, each
    /// cell's text followed by its separator or one blank. With cut, the cells are removed.
    QString getSelection(bool cut = false);
    /// Splits one (trimmed) score line into fields. A leading "i" or "f" is a field of its
    /// own; quoted and bracketed fields keep their blanks; a ";" outside quotes starts the
    /// comment, which is split at every further ";". A line that is a comment from its first
    /// character is one field.
    static QList<Field> parseLine(const QString &line);
    /// Writes score text into the cells from (rowOffset, columnOffset). numRows > 0 writes that
    /// many rows, 0 one per line, -1 one per line and sets the row count to fit exactly;
    /// numColumns > 0 writes that many columns, 0 one per field, -1 every column. Unless
    /// noHistory, one cell change is reported afterwards (one history step, modified()).
    void setFromText(const QString &text, int rowOffset = 0, int columnOffset = 0, int numRows = 0,
                     int numColumns = 0, bool noHistory = false);
    /// Sets one cell's display value, creating the cell when it is absent.
    void setCell(int row, int column, const QVariant &value);
    /// Every row's display values, columns 0 to the last; an absent cell gives a null variant.
    QList<QList<QVariant>> getData() const;
    /// Sets the debug mode read by the script runner.
    void setDebug(bool debug);
    /// The lowest and the highest selected row; (INT_MAX, -1) when nothing is selected.
    QPair<int, int> getSelectedRowsRange() const;
    /// The instrument numbers recorded by getLine since the last stop, in the order first sent.
    QList<double> getActiveInstruments() const { return activeInstruments; }

    /// The loop's first and last row (-1 when there is no loop) and whether it runs.
    int getLoopStart() const { return loopStart; }
    int getLoopEnd() const { return loopEnd; }
    bool isLoopActive() const { return loopActive; }
    double getTempo() const { return tempo; }
    double getLoopLength() const { return loopLength; }
    /// The interval of one loop pass in milliseconds (at least 10).
    int loopInterval() const;

    // Transformations of the selected cells, in the order of selectedIndexes(). Each records
    // one history step at the end (one snapshot of the sheet), and reports one modified().
    void add(double value);
    void multiply(double value);
    void divide(double value);
    /// mode 0: decimals in [min, max]; any other mode: integers min + (g mod count), from a
    /// generator seeded afresh on each call (the same numbers for the same selection).
    void randomize(double min, double max, int mode);
    void shuffle(int iterations);
    void rotate(int amount);
    /// From `from` to `to` over the selection; slope 1 is linear, other slopes >= 0 bend the
    /// curve exponentially, a negative slope writes `from` everywhere.
    void fill(double from, double to, double slope);

    /// The context menu as contextMenuEvent shows it; the caller owns the menu.
    QMenu *createContextMenu();
    /// Adds the .py files under dir (and four levels of subfolders) to menu.
    void addDirectoryToMenu(QMenu *menu, const QString &dir, int depth);
    QString getScriptDirectory() const { return scriptDirectory; }
    /// The Python interpreter that runs the sheet's scripts ("python3" until set).
    void setPythonExecutable(const QString &executable);
    QString getPythonExecutable() const { return pythonExecutable; }
    /// Starts one script run over the sheet (asynchronous); false when it could not start.
    /// One run at a time: a second request while a script runs is refused.
    bool runScript(const QString &path);
    /// True while a script runs.
    bool isScriptRunning() const;
    /// The exchange directory of the running script, empty when none runs.
    QString scriptRunDirectory() const;
    /// The data module's text for the current sheet and selection.
    QString generateDataText(const QString &outFileName);

public slots:
    /// Adds a column after the last one, labelled "p" and its index, 50 pixels wide.
    void appendColumn();
    /// Header labels from a comment in the first row of the form ";a|b|c|d".
    void getColumnNamesFromScore();
    /// Beats per minute; values <= 0 or not finite are ignored.
    void setTempo(double value);
    /// Loop length in beats; values <= 0 or not finite are ignored.
    void setLoopLength(double value);
    /// Sends the selected row range, or in loop mode the loop rows and arms the loop timer.
    void sendEvents();
    /// Sends every row.
    void sendAllEvents();
    /// Sends the selected rows shifted so that the earliest of them starts at 0.
    void sendEventsOffset();
    /// Makes the selected rows the loop and starts looping.
    void loopEvents();
    /// Switches looping on or off; switched off, the timer runs out once more.
    void setLoopActive(bool loop);
    /// Stores the loop range and tints its rows (presentation only: no cell changes).
    void markLoop(double start = -1, double end = -1);
    /// Announces the selected row range through setLoopRangeFromSheet.
    void setLoopRange();
    /// Ends the loop and sends a turn-off event for every instrument sent since the last stop.
    void stopAllEvents();
    /// Removes the selected cells and records a history step.
    void del();
    /// copy(true), then a history step.
    void cut();
    /// Puts getSelection(cut) on the clipboard.
    void copy(bool cut = false);
    /// Writes the clipboard text at the selection and records a history step.
    void paste();
    /// Shows the previous snapshot of the history.
    void undo();
    /// Shows the next snapshot of the history.
    void redo();
    /// Records the sheet's text as a new snapshot when it changed.
    void markHistory();
    /// Empties the history.
    void clearHistory();

    // Dialog forms of the transformations: each asks for its values, then works.
    void subtract();
    void add();
    void multiply();
    void divide();
    void randomize();
    void reverse();
    void shuffle();
    void rotate();
    void fill();

    // Rows and columns.
    void insertColumnHere();
    void insertRowHere();
    void appendRow();
    void appendRows();
    void appendColumns();
    void deleteColumn();
    /// Removes the rows of the selection, runs of neighbouring rows at once; one history step.
    void deleteRows();

    /// Stores the user's script folder, with a final "/" when not empty.
    void setScriptDirectory(QString dir);

signals:
    /// One line of score text to perform.
    void sendEvent(QString event);
    void setLoopRangeFromSheet(double start, double end);
    void setLoopEnabledFromSheet(bool enabled);
    /// The cells changed (a user edit, a loaded text, a clipboard command, undo or redo).
    void modified();

    /// A script run ended (its changes, if any, are in the sheet).
    void scriptFinished(bool success);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private slots:
    void newSelection();
    void cellChangedSlot(int row, int column);
    void cellDoubleClickedSlot(int row, int column);
    /// Asks a running script to stop; dropped when none runs.
    void stopScript();

private:
    /// Column 0 of a row read from a whole line: the line as it stood, and the row's own
    /// writing of it then (the line is written back as it stood while the two agree).
    static constexpr int SourceLineRole = Qt::UserRole + 1;
    static constexpr int SourceFormRole = Qt::UserRole + 2;
    /// Row `row` as a score line for the text.
    QString plainLine(int row);
    /// The rows up to the last one with a cell, one line each (asRead: plainLine()).
    QString plainText(bool asRead, bool toSeconds = false);

    void createActions();
    /// Sends rows loopStart..loopEnd (arming the timer) in loop mode, else the selected range.
    void sendRows(bool loopMode);
    /// The cell's item, created when absent.
    QTableWidgetItem *ensureItem(int row, int column);
    /// Starts a transformation: its writes record no history step and report no change of
    /// their own.
    void beginTransformation();
    /// One history step (one snapshot) for a whole transformation, and one modified() when it
    /// changed a cell.
    void finishTransformation();
    /// Applies a numeric operation to every selected numeric cell.
    template <typename Operation> void applyNumeric(Operation operation);
    /// A finished or stopped run: reads its output, reports failures, cleans up.
    void completeScript(int exitCode, bool failed);
    /// One script entry of the menu: labelled with the file name, runs `path`.
    void addScriptEntry(QMenu *menu, const QString &path);
    /// Shows a history snapshot: the cells become exactly the snapshot's fields.
    void showSnapshot(const QString &snapshot);
    /// A value written behind empty cells moves left until it stands next to a filled cell or
    /// in column 0; a cell holding the number 0 stays.
    void slideLeft(int row, int column);
    /// The last column of row whose cell holds text; -1 when none does.
    int lastTextColumn(int row) const;
    /// Adds count columns after the last one, as appendColumn() adds one, the header labels
    /// set once for all of them.
    void addColumns(int count);
    /// Sets the header labels from columnNames (never adds columns).
    void applyColumnNames();

    // Names kept as the other sheet commands (sending, loop, transformations, scripts) use them.
    bool stopScriptRequested = false;
    double tempo = 60.0; // beats equal seconds until setTempo is called
    QAction *sendEventsAct = nullptr;
    QAction *sendEventsOffsetAct = nullptr;
    QAction *loopEventsAct = nullptr;
    QAction *loopActiveAct = nullptr;
    QAction *markLoopAct = nullptr;
    QAction *stopAllEventsAct = nullptr;
    QAction *subtractAct = nullptr;
    QAction *addAct = nullptr;
    QAction *multiplyAct = nullptr;
    QAction *divideAct = nullptr;
    QAction *randomizeAct = nullptr;
    QAction *reverseAct = nullptr;
    QAction *shuffleAct = nullptr;
    QAction *rotateAct = nullptr;
    QAction *fillAct = nullptr;
    QAction *stopScriptAct = nullptr;
    QAction *insertColumnHereAct = nullptr;
    QAction *insertRowHereAct = nullptr;
    QAction *appendColumnAct = nullptr;
    QAction *appendRowAct = nullptr;
    QAction *appendColumnsAct = nullptr;
    QAction *appendRowsAct = nullptr;
    QAction *deleteColumnAct = nullptr;
    QAction *deleteRowsAct = nullptr;
    QAction *getColumnNamesAct = nullptr;
    QStringList columnNames;
    QList<double> activeInstruments;
    bool loopActive = false;
    bool debugMode = false;
    double loopLength = 4.0;       // one 4/4 bar until setLoopLength is called
    bool transforming = false;     // between beginTransformation and finishTransformation
    bool transformChanged = false; // a cell changed during the transformation
    int historyIndex = 0;
    QStringList history;
    QTimer loopTimer;
    int loopStart = -1;
    int loopEnd = -1;
    QString scriptDirectory;
    QStringList builtinScripts;
    QStringList convertScripts;
    QStringList testScripts;
    QString pythonExecutable = QStringLiteral("python3");
    LoopTintDelegate *loopTint = nullptr;
    SheetScriptRun *m_scriptRun = nullptr; // the script run, a child of the sheet
};
