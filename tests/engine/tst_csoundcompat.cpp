#include "engine/csoundcompat.h"

#include <QtTest>

class tst_CsoundCompat : public QObject
{
    Q_OBJECT
private slots:
    void compilesTextAndReportsChannels();
};

void tst_CsoundCompat::compilesTextAndReportsChannels()
{
    CSOUND *csound = csoundCreate(nullptr);
    csoundSetOption(csound, "-n");
    csoundSetOption(csound, "-m0");
    const char *csd = "<CsoundSynthesizer>\n<CsInstruments>\n"
                      "sr=44100\nksmps=32\nnchnls=2\nnchnls_i=1\n0dbfs=1\n"
                      "instr 1\nendin\n</CsInstruments>\n<CsScore>\ni1 0 0.01\n</CsScore>\n"
                      "</CsoundSynthesizer>\n";
    QCOMPARE(csoundCompileCSD(csound, csd, 1, 0), 0);
    QCOMPARE(csoundStart(csound), 0);
    QCOMPARE(csoundGetChannels(csound, 0), 2);
    QCOMPARE(csoundGetChannels(csound, 1), 1);
    const MYFLT p[3] = {1, 0, 0.01};
    QCOMPARE(csoundEvent(csound, CS_INSTR_EVENT, p, 3, 0), 0);
    csoundDestroy(csound);
}

QTEST_GUILESS_MAIN(tst_CsoundCompat)
#include "tst_csoundcompat.moc"
