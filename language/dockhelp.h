#pragma once

#include <QDockWidget>
#include <QString>
#include <QUrl>

#include <memory>

class QCloseEvent;
class QEvent;
class QKeyEvent;
class QResizeEvent;

namespace Ui {
class DockHelp;
}

/// The help dock: a browser over the Csound HTML manual (and the plugin manager's HTML and
/// Markdown pages) with history, a find bar, and links that leave for the external browser or
/// open the manual's examples as documents. GUI thread only.
class DockHelp : public QDockWidget
{
    Q_OBJECT
public:
    explicit DockHelp(QWidget *parent = nullptr);
    ~DockHelp() override;

    /// Shows one page: HTML with the anchor (recorded in the history), or a ".md" page as
    /// Markdown (no anchor, no history). A missing file shows the not-found text.
    void loadFile(QString fileName, QString anchor = QString());
    /// True when the dock, its page or its find field has the keyboard focus.
    bool hasFocus() const;
    /// Sets the back, forward, home and find icons of the given icon theme.
    void setIconTheme(QString theme);
    /// The dark theme's colours (true) or the light ones: the page, its code and the colours
    /// its own style sheets give, on a dark ground. The page shown is shown again.
    void setDarkMode(bool dark);
    bool isDarkMode() const { return m_dark; }
    /// Changes the page's font by `points` (negative: smaller).
    void changeFontSize(int points);
    /// Searches the page for `text` with findFlags from the cursor, wrapping once to the
    /// start; a match is scrolled to the top. Without a match the cursor stays.
    void findText(QString text);

    /// The directory of the Csound HTML manual.
    QString docDir;
    /// QTextDocument::FindFlags of the find bar: 1 backward, 2 case-sensitive, 4 whole words.
    int findFlags = 0;

public slots:
    void setVisibleAndRaise(bool visible);
    void showManual();
    void showGen();
    void showOverview();
    void showOpcodeQuickRef();
    void browseBack();
    void browseForward();
    /// Web pages go to the external browser, manual examples (".csd") open as documents, the
    /// frames index goes outside with a word of explanation, anything else is shown here.
    void followLink(QUrl url);
    /// Copies the page's selection to the clipboard.
    void copy();
    void onTextChanged();
    void onReturnPressed();
    void onNextButtonPressed();
    void onPreviousButtonPressed();
    void onWholeWordBoxChanged(int state);
    void onCaseBoxChanged(int state);
    void focusText();
    void toggleFindBarVisible(bool visible);

signals:
    void Close(bool visible);
    void openManualExample(QString fileName);
    void requestExternalBrowser(QUrl url);

protected:
    void changeEvent(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void setFindBarVisible(bool visible);
    void showPage(const QString &page);
    /// The style sheets of the page and of its view, for the theme.
    void applyLook();

    std::unique_ptr<Ui::DockHelp> ui;
    QString helpStyleSheet;
    bool m_dark = false;
    QString m_markdownFile; // the Markdown page shown (it has no source), else empty
};
