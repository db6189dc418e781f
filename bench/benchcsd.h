// A generated csd for the benchmarks: big enough to measure, shaped like a real piece.
#pragma once

#include <QString>
#include <QTextStream>

#include <algorithm>

namespace bench {

// A csd of about `lines` lines: options, a header, a UDO, global tables and a mix of
// instruments with comments, strings, macros and labels, then a score. With `longLineEvery`
// above 0, every that many instruments' table is a line of about 500 characters of numbers.
inline QString makeCsd(int lines, int longLineEvery = 0)
{
    QString text;
    QTextStream out(&text);
    out << "<CsoundSynthesizer>\n<CsOptions>\n-odac -d --midi-key=4\n</CsOptions>\n"
           "<CsInstruments>\nsr = 48000\nksmps = 32\nnchnls = 2\n0dbfs = 1\n"
           "#define GAIN #0.5#\n#include \"lib.udo\"\n"
           "opcode Twice, a, ak\nain, kmul xin\nxout ain * kmul * 2\nendop\n";
    int count = 17;
    int instrument = 1;
    const int scoreLines = std::max(10, lines / 20);
    while (count < lines - scoreLines - 4) {
        if (longLineEvery > 0 && instrument % longLineEvery == 0) {
            QString line = QStringLiteral("giTab%1 ftgen 0, 0, -80, -2").arg(instrument);
            for (int value = 0; line.size() < 500; ++value)
                line += QStringLiteral(", 0.%1").arg((value * 7919 + instrument) % 1000, 3, 10,
                                                     QLatin1Char('0'));
            out << line << "\n";
        } else {
            out << "giTab" << instrument << " ftgen 0, 0, 8192, 10, 1, 0.5, 0.25 ; table\n";
        }
        out << "instr " << instrument << " ; voice " << instrument << "\n"
            << "  iAmp = ampdbfs(p4) * $GAIN\n"
            << "  kEnv linsegr 0, 0.01, 1, p3 - 0.01, 0.5, 0.2, 0\n"
            << "  aSig poscil3 iAmp * kEnv, p5, giTab" << instrument << "\n"
            << "  aFilt moogladder2 aSig, 2000 + kEnv * 3000, 0.3\n"
            << "  /* a comment\n     over two lines */\n"
            << "  Sname sprintf \"voice %d\", p1\n"
            << "  if (kEnv >= 0.5 && p4 != 0) then\n"
            << "    printks \"%s loud\\n\", 1, Sname\n"
            << "  endif\n"
            << "loop:\n"
            << "  aOut Twice aFilt, kEnv\n"
            << "  outs aOut, aOut ;; stereo\n"
            << "endin\n";
        count += 16;
        ++instrument;
    }
    out << "</CsInstruments>\n<CsScore>\nf 1 0 1024 10 1\n";
    for (int i = 0; i < scoreLines; ++i)
        out << "i " << (i % 8 + 1) << ' ' << i * 0.5 << " 1 -12 440\n";
    out << "</CsScore>\n</CsoundSynthesizer>\n";
    return text;
}

} // namespace bench
