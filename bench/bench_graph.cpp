// Measures the orchestra graph over the Csound manual's examples: DotGenerator::getDotText
// for each example's orchestra with the shipped catalogue (debug output off), the best of five
// rounds per file, their total and the slowest file; then runs graphviz's dot once per text (one
// process per text: given several graphs in one run, graphviz 2.43 aborts or loses edges) and
// counts the texts it rejects.
//
// Usage: bench_graph [examples folder] [--no-dot]
//        (default: /usr/share/doc/csound-doc/html/examples, every *.csd in it)

#include "language/opentryparser.h"
#include "tools/dotgenerator.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLoggingCategory>
#include <QProcess>
#include <QStringList>

#include <algorithm>
#include <cstdio>
#include <limits>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false"));
    QString folder = QStringLiteral("/usr/share/doc/csound-doc/html/examples");
    bool runDot = true;
    for (const QString &argument : app.arguments().mid(1)) {
        if (argument == QLatin1String("--no-dot"))
            runDot = false;
        else
            folder = argument;
    }
    const QStringList names =
        QDir(folder).entryList({QStringLiteral("*.csd")}, QDir::Files, QDir::Name);
    if (names.isEmpty()) {
        std::fprintf(stderr, "no .csd files in %s\n", qPrintable(folder));
        return 1;
    }
    OpEntryParser catalogue(QStringLiteral(":/opcodes.xml"));

    QList<QPair<QString, QString>> texts; // file name, graph text
    qint64 totalNs = 0;
    qint64 slowestNs = 0;
    QString slowest;
    for (const QString &name : names) {
        QFile file(QDir(folder).filePath(name));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QString orchestra = DotGenerator::orchestraOf(QString::fromUtf8(file.readAll()));
        // A generator serves one graph: each round builds its own.
        QString text;
        qint64 ns = std::numeric_limits<qint64>::max();
        for (int round = 0; round < 5; ++round) {
            QElapsedTimer timer;
            timer.start();
            DotGenerator generator(file.fileName(), orchestra, &catalogue);
            text = generator.getDotText();
            ns = std::min(ns, timer.nsecsElapsed());
        }
        totalNs += ns;
        if (ns > slowestNs) {
            slowestNs = ns;
            slowest = name;
        }
        texts.append({name, text});
    }
    std::printf("getDotText over %lld files: total %.1f ms, mean %.3f ms, slowest %s %.2f ms\n",
                static_cast<long long>(texts.size()), totalNs / 1e6, totalNs / 1e6 / texts.size(),
                qPrintable(slowest), slowestNs / 1e6);
    if (!runDot)
        return 0;

    int rejected = 0;
    int warned = 0; // accepted, with warnings (a record label graphviz cannot read, ...)
    for (const auto &[name, text] : std::as_const(texts)) {
        QProcess dot;
        dot.start(QStringLiteral("dot"), {QStringLiteral("-Tcanon")});
        if (!dot.waitForStarted()) {
            std::fprintf(stderr, "dot does not start: install graphviz\n");
            return 1;
        }
        dot.write(text.toUtf8());
        dot.closeWriteChannel();
        dot.waitForFinished(-1);
        const QByteArray errors = dot.readAllStandardError().trimmed();
        if (dot.exitStatus() != QProcess::NormalExit || dot.exitCode() != 0) {
            ++rejected;
            std::printf("dot rejects %s: %s\n", qPrintable(name), errors.constData());
        } else if (!errors.isEmpty()) {
            ++warned;
            std::printf("dot warns on %s: %s\n", qPrintable(name), errors.constData());
        }
    }
    std::printf("dot accepts %lld of %lld texts (%d with warnings)\n",
                static_cast<long long>(texts.size() - rejected),
                static_cast<long long>(texts.size()), warned);
    return rejected == 0 ? 0 : 2;
}
