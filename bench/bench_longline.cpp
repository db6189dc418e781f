// Measures a document whose text is one very long line (a table pasted as one line, a
// generated file): shown in an editor view with line wrapping on, laid out, scrolled to its
// end, read back and closed, as opening and saving it in the program does.
//
// Usage: bench_longline [megabytes...]   (default: 1 and 5)
// Prints the time of each step and the total for each size.

#include "document/documentview.h"
#include "language/highlighter.h"
#include "language/opentryparser.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QScrollBar>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    std::vector<double> sizes;
    for (int i = 1; i < argc; ++i)
        sizes.push_back(std::atof(argv[i]));
    if (sizes.empty())
        sizes = {1, 5};
    OpEntryParser catalogue(QStringLiteral(":/opcodes.xml"));
    for (double megabytes : sizes) {
        const qsizetype length = qsizetype(megabytes * 1024 * 1024);
        QString line = QStringLiteral("<CsoundSynthesizer>\n<CsInstruments>\n");
        const QString word = QString::fromLatin1(
            qgetenv("BENCH_WORD").isEmpty() ? QByteArray("giabc = 0.25 ") : qgetenv("BENCH_WORD"));
        while (line.size() < length)
            line += word;
        line += QStringLiteral("\n</CsInstruments>\n</CsoundSynthesizer>\n");

        QElapsedTimer total;
        total.start();
        QElapsedTimer step;
        step.start();
        auto view = std::make_unique<DocumentView>(nullptr, &catalogue);
        view->resize(900, 700);
        view->setFileType(CsdMode);
        view->setLineWrapMode(qEnvironmentVariableIsSet("BENCH_NOWRAP")
                                  ? QPlainTextEdit::NoWrap
                                  : QPlainTextEdit::WidgetWidth);
        if (qEnvironmentVariableIsSet("BENCH_PLAIN"))
            view->getHighlighter()->setDocument(nullptr);
        if (qEnvironmentVariableIsSet("BENCH_ANYWHERE")) {
            for (QPlainTextEdit *editor : view->findChildren<QPlainTextEdit *>())
                editor->setWordWrapMode(QTextOption::WrapAnywhere);
        }
        view->setFullText(line, true);
        view->show();
        QApplication::processEvents();
        const qint64 open = step.restart();
        for (QPlainTextEdit *editor : view->findChildren<QPlainTextEdit *>()) {
            if (editor->isVisible())
                editor->verticalScrollBar()->setValue(editor->verticalScrollBar()->maximum());
        }
        QApplication::processEvents();
        const qint64 scroll = step.restart();
        const QString back = view->getFullText();
        const qint64 save = step.restart();
        view.reset();
        const qint64 close = step.restart();
        std::printf("%.1f MB line: open %lld ms, scroll %lld ms, read back %lld ms, close %lld "
                    "ms, total %lld ms%s\n",
                    megabytes, static_cast<long long>(open), static_cast<long long>(scroll),
                    static_cast<long long>(save), static_cast<long long>(close),
                    static_cast<long long>(total.elapsed()),
                    back.size() == line.size() ? "" : " (text changed!)");
    }
    return 0;
}
