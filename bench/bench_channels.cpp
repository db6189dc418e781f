// Renders generated 10-second, 16-voice documents through a document page with its panel
// loaded and widgets enabled (the Render action's path), and runs the csound program on the
// same files with the same flags, alternately, several times each. Prints each median and the
// ratio, and whether the two renders hold the same samples. Variants: 0 and 200 widgets read
// with chnget, invalue, written with outvalue, written with chnset (every channel every cycle:
// the watch of the panel's channels), and 100 invalue + 100 outvalue, at ksmps 16 and 1. Arguments:
// the number of runs per variant (default 3), then optional filters: only the variants whose
// "kind/ksmps/widgets" label (e.g. "invalue/1/200") contains one of them, or equals one given after
// "=" (e.g. "=outvalue/1/200"). Last (label "realtime"), the real-time check: a 10-second score
// read by 400 invalue widgets through Csound's null audio module, timed from play to the end of the
// run.
//
//   build/bench/bench_channels [runs] [filter...]

#include "bench/pagehost.h"
#include "document/documentpage.h"
#include "engine/configlists.h"
#include "engine/csoundoptions.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

enum class Kind { Chnget, Invalue, Outvalue, Chnset, Mixed };

const char *kindName(Kind kind)
{
    switch (kind) {
    case Kind::Chnget:
        return "chnget";
    case Kind::Invalue:
        return "invalue";
    case Kind::Outvalue:
        return "outvalue";
    case Kind::Chnset:
        return "chnset";
    case Kind::Mixed:
        return "100 invalue + 100 outvalue";
    }
    return "";
}

// The panel: count sliders and knobs on channels c0, c1, ...
QString panelText(int count)
{
    QString text = QStringLiteral("<bsbPanel>\n<label>Widgets</label>\n");
    for (int i = 0; i < count; ++i) {
        const bool knob = i % 2;
        text += QStringLiteral("<bsbObject type=\"%1\" version=\"2\">\n"
                               "<objectName>c%2</objectName>\n<x>%3</x>\n<y>%4</y>\n"
                               "<width>%5</width>\n<height>%6</height>\n"
                               "<uuid>{00000000-0000-0000-0000-%7}</uuid>\n"
                               "<minimum>0</minimum>\n<maximum>1</maximum>\n"
                               "<value>%8</value>\n</bsbObject>\n")
                    .arg(knob ? QStringLiteral("BSBKnob") : QStringLiteral("BSBHSlider"))
                    .arg(i)
                    .arg((i % 20) * 60)
                    .arg((i / 20) * 40)
                    .arg(knob ? 40 : 50)
                    .arg(knob ? 40 : 20)
                    .arg(i, 12, 10, QLatin1Char('0'))
                    .arg(0.001 * i);
    }
    return text + QStringLiteral("</bsbPanel>\n");
}

QString documentText(Kind kind, int widgets, int ksmps, const QString &output, int channels = 200)
{
    QString orchestra;
    QTextStream out(&orchestra);
    out << "sr = 48000\nksmps = " << ksmps << "\nnchnls = 2\n0dbfs = 1\n\n";
    if (kind == Kind::Chnget) {
        for (int i = 0; i < channels; ++i)
            out << "chn_k \"c" << i << "\", 1\n";
    }
    out << "\ninstr 1 ; one of 16 voices\n"
           "  kEnv linseg 0, 0.05, 0.1, p3 - 0.1, 0.1, 0.05, 0\n"
           "  aOsc vco2 kEnv, p4\n"
           "  aLow moogladder aOsc, 2000 + p4, 0.3\n"
           "  outs aLow, aLow\n"
           "endin\n\n"
           "instr 2 ; the panel's channels, every control cycle\n"
           "  kSum init 0\n"
           "  kCycle init 0\n"
           "  kCycle += 1\n";
    for (int i = 0; i < channels; ++i) {
        const bool read = kind == Kind::Chnget || kind == Kind::Invalue
                          || (kind == Kind::Mixed && i < channels / 2);
        if (kind == Kind::Chnget)
            out << "  k" << i << " chnget \"c" << i << "\"\n";
        else if (read)
            out << "  k" << i << " invalue \"c" << i << "\"\n";
        else if (kind == Kind::Chnset)
            out << "  chnset kCycle + " << i << ", \"c" << i << "\"\n"; // a new value each cycle
        else
            out << "  outvalue \"c" << i << "\", kSum + " << i << "\n";
        if (read)
            out << "  kSum += k" << i << "\n";
    }
    out << "  kSum = kSum * 0.5\nendin\n";
    QString score = QStringLiteral("i 2 0 10\n");
    for (int voice = 0; voice < 16; ++voice)
        score += QStringLiteral("i 1 0 10 %1\n").arg(110 + voice * 55);
    const QString flags =
        output.isEmpty() ? QStringLiteral("-d") : QStringLiteral("-d -W -o ") + output;
    return QStringLiteral("<CsoundSynthesizer>\n<CsOptions>\n%1\n</CsOptions>\n"
                          "<CsInstruments>\n%2</CsInstruments>\n<CsScore>\n%3</CsScore>\n"
                          "</CsoundSynthesizer>\n")
               .arg(flags, orchestra, score)
           + (widgets > 0 ? panelText(widgets) : QString());
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// Seconds of one render through a document page, or -1 when it failed.
// The Render action's options for file, writing output.
void renderOptions(CsoundOptions &options, const QString &file, const QString &output)
{
    options.fileName = file;
    options.runFileName1 = file;
    options.rt = false;
    options.fileOutputFilenameActive = true;
    options.fileOutputFilename = output;
}

// Seconds from play to the end of the run through a document page, or -1 when it failed.
// Without output: in real time through the null audio module.
double runThroughPage(ConfigLists *lists, const QString &file, const QString &text,
                      const QString &output)
{
    PageHost window;
    auto *page = new DocumentPage(&window, nullptr, lists, nullptr);
    QString copy = text;
    page->setFileName(file);
    page->loadTextString(copy);
    page->setWidgetEnabled(true);
    CsoundOptions options(lists);
    renderOptions(options, file, output);
    if (output.isEmpty()) {
        options.rt = true;
        options.rtAudioModule = QStringLiteral("null");
        options.bufferSize = 64;
        options.bufferSizeActive = true;
        options.HwBufferSize = 256;
        options.HwBufferSizeActive = true;
    }
    QEventLoop loop;
    QObject::connect(page, &DocumentPage::stopSignal, &loop, &QEventLoop::quit);
    QTimer::singleShot(300000, &loop, &QEventLoop::quit);
    QElapsedTimer timer;
    timer.start();
    if (page->play(&options) != 0) {
        delete page;
        return -1;
    }
    loop.exec();
    const double seconds = timer.nsecsElapsed() / 1e9;
    delete page;
    return seconds;
}

// The csound program with the flags the engine gives Csound for the same render (sample
// format, output file), so that both write the same kind of file.
double renderWithCsound(ConfigLists *lists, const QString &file, const QString &output)
{
    CsoundOptions options(lists);
    renderOptions(options, file, output);
    QStringList arguments = options.generateCmdLineFlagsList();
    arguments << file;
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    QElapsedTimer timer;
    timer.start();
    process.start(QStringLiteral("csound"), arguments);
    if (!process.waitForFinished(300000) || process.exitCode() != 0)
        return -1;
    return timer.nsecsElapsed() / 1e9;
}

// The sample bytes of a RIFF/WAVE file (its "data" chunk), empty when there is none. The
// other chunks (format, peak values with their time stamp) are not compared.
QByteArray samples(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    const QByteArray data = file.readAll();
    if (data.size() < 12 || !data.startsWith("RIFF") || data.mid(8, 4) != "WAVE")
        return QByteArray();
    qsizetype at = 12;
    while (at + 8 <= data.size()) {
        const auto *size = reinterpret_cast<const unsigned char *>(data.constData() + at + 4);
        const qsizetype length = qsizetype(size[0]) | qsizetype(size[1]) << 8
                                 | qsizetype(size[2]) << 16 | qsizetype(size[3]) << 24;
        if (data.mid(at, 4) == "data")
            return data.mid(at + 8, length);
        at += 8 + length + (length & 1);
    }
    return QByteArray();
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("QT_LOGGING_RULES"))
        qputenv("QT_LOGGING_RULES", "*.debug=false");
    QApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 3;
    QStringList filters;
    for (int i = 2; i < argc; ++i)
        filters << QString::fromLocal8Bit(argv[i]);
    QTemporaryDir dir;
    ConfigLists lists;
    std::printf("%-28s %6s %7s %11s %11s %7s %s\n", "variant", "ksmps", "widgets", "tonelith s",
                "csound s", "ratio", "audio");
    for (int ksmps : {16, 1}) {
        for (Kind kind : {Kind::Chnget, Kind::Invalue, Kind::Outvalue, Kind::Chnset, Kind::Mixed}) {
            for (int widgets : {0, 200}) {
                const QString label =
                    QStringLiteral("%1/%2/%3").arg(kindName(kind)).arg(ksmps).arg(widgets);
                if (!filters.isEmpty()
                    && std::none_of(filters.begin(), filters.end(), [&](const QString &f) {
                           return f.startsWith(QLatin1Char('=')) ? label == f.mid(1)
                                                                 : label.contains(f);
                       }))
                    continue;
                const QString base = QStringLiteral("%1/%2_%3_%4")
                                         .arg(dir.path())
                                         .arg(int(kind))
                                         .arg(ksmps)
                                         .arg(widgets);
                const QString file = base + QStringLiteral(".csd");
                const QString ours = base + QStringLiteral("_tonelith.wav");
                const QString theirs = base + QStringLiteral("_csound.wav");
                const QString text = documentText(kind, widgets, ksmps, ours);
                QFile out(file);
                if (!out.open(QIODevice::WriteOnly))
                    return 1;
                out.write(text.toUtf8());
                out.close();
                std::vector<double> tonelith;
                std::vector<double> csound;
                for (int run = 0; run < runs; ++run) {
                    tonelith.push_back(runThroughPage(&lists, file, text, ours));
                    csound.push_back(renderWithCsound(&lists, file, theirs));
                }
                const double a = median(tonelith);
                const double b = median(csound);
                const bool same = samples(ours) == samples(theirs) && !samples(ours).isEmpty();
                std::printf("%-28s %6d %7d %11.3f %11.3f %7.2f %s\n", kindName(kind), ksmps,
                            widgets, a, b, b > 0 ? a / b : 0.0, same ? "identical" : "DIFFERS");
                std::fflush(stdout);
            }
        }
    }
    if (filters.isEmpty() || std::any_of(filters.begin(), filters.end(), [](const QString &f) {
            return QStringLiteral("realtime").contains(f);
        })) {
        const QString file = dir.path() + QStringLiteral("/realtime.csd");
        const QString text = documentText(Kind::Invalue, 400, 16, QString(), 400);
        QFile out(file);
        if (!out.open(QIODevice::WriteOnly))
            return 1;
        out.write(text.toUtf8());
        out.close();
        std::vector<double> times;
        for (int run = 0; run < runs; ++run)
            times.push_back(runThroughPage(&lists, file, text, QString()));
        std::printf("real time, null audio, 400 invalue widgets, 10-s score: median %.3f s, "
                    "longest %.3f s (target: within 10.5 s)\n",
                    median(times), *std::max_element(times.begin(), times.end()));
    }
    return 0;
}
