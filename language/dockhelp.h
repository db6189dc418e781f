#pragma once

#include <QDockWidget>
#include <QString>
#include <QUrl>

class QCloseEvent;
class QLineEdit;
class QTextBrowser;

/// The help dock: a browser over the Csound HTML manual with history and a find bar.
/// GUI thread only.
class DockHelp : public QDockWidget
{
    Q_OBJECT
public:
    explicit DockHelp(QWidget *parent = nullptr);
    ~DockHelp() override;

    /// Shows one page; a missing file shows the not-found text.
    void loadFile(QString fileName, QString anchor = QString());
    /// True when the dock, its page or its find field has the keyboard focus.
    bool hasFocus() const;
    /// Copies the page's selection to the clipboard.
    void copy();
    /// Reloads the browse and find icons from the given icon set.
    void setIconTheme(QString theme);

    /// The directory of the Csound HTML manual.
    QString docDir;

public slots:
    void setVisibleAndRaise(bool visible);
    void showManual();
    void showGen();
    void showOverview();
    void showOpcodeQuickRef();
    void browseBack();
    void browseForward();
    void toggleFindBarVisible(bool visible);

signals:
    void openManualExample(QString fileName);
    void Close(bool visible);
    void requestExternalBrowser(QUrl url);

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    QTextBrowser *m_text = nullptr;
    QLineEdit *m_findField = nullptr;
};
