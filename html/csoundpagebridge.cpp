#include "html/csoundpagebridge.h"

#include "html/htmllogging.h"

#include "engine/channelexchange.h"
#include "engine/csoundargumentcheck.h"
#include "engine/csoundcompat.h"

#include <QByteArray>
#include <QDebug>
#include <QRegularExpression>

CsoundPageBridge::CsoundPageBridge(QObject *parent)
    : QObject(parent)
{}

bool CsoundPageBridge::compileWithInstance(const std::function<void(CSOUND *)> &use)
{
    return withInstance([&use](CSOUND *csound) {
        // Csound runs the code's global init here, beside a performance thread: an invalue
        // or outvalue there takes the panel's calls for any thread.
        ChannelExchange::CompileIntoRun compiling;
        use(csound);
    });
}

double CsoundPageBridge::get0dBFS()
{
    return ask<double>(-1.0, [](CSOUND *csound) { return csoundGet0dBFS(csound); });
}

double CsoundPageBridge::getControlChannel(const QString &name)
{
    const QByteArray key = name.toLocal8Bit();
    return ask<double>(-1.0, [&key](CSOUND *csound) {
        int error = 0; // not looked at: a missing channel reads 0
        return csoundGetControlChannel(csound, key.constData(), &error);
    });
}

qlonglong CsoundPageBridge::getCurrentTimeSamples()
{
    return ask<qlonglong>(-1, [](CSOUND *csound) {
        return static_cast<qlonglong>(csoundGetCurrentTimeSamples(csound));
    });
}

QString CsoundPageBridge::getEnv(const QString &name)
{
    const QByteArray key = name.toLocal8Bit();
    return ask<QString>(QString(), [&key](CSOUND *csound) {
        return QString::fromUtf8(csoundGetEnv(csound, key.constData())); // null: empty
    });
}

int CsoundPageBridge::getKsmps()
{
    return ask<int>(-1, [](CSOUND *csound) { return static_cast<int>(csoundGetKsmps(csound)); });
}

int CsoundPageBridge::getNchnls()
{
    return ask<int>(-1, [](CSOUND *csound) { return csoundGetChannels(csound, 0); });
}

int CsoundPageBridge::getNchnlsInput()
{
    return ask<int>(-1, [](CSOUND *csound) { return csoundGetChannels(csound, 1); });
}

QString CsoundPageBridge::getOutputName()
{
    return QString();
}

double CsoundPageBridge::getScoreOffsetSeconds()
{
    return ask<double>(-1.0, [](CSOUND *csound) { return csoundGetScoreOffsetSeconds(csound); });
}

double CsoundPageBridge::getScoreTime()
{
    return ask<double>(-1.0, [](CSOUND *csound) { return csoundGetScoreTime(csound); });
}

int CsoundPageBridge::getSr()
{
    return ask<int>(-1, [](CSOUND *csound) { return static_cast<int>(csoundGetSr(csound)); });
}

QString CsoundPageBridge::getStringChannel(const QString &name)
{
    const QByteArray key = name.toLocal8Bit();
    return ask<QString>(QString(), [&key](CSOUND *csound) {
        return QString::fromUtf8(ChannelExchange::readStringChannel(csound, key.constData()));
    });
}

int CsoundPageBridge::getVersion()
{
    return csoundGetVersion();
}

int CsoundPageBridge::isScorePending()
{
    return ask<int>(-1, [](CSOUND *csound) { return csoundIsScorePending(csound); });
}

void CsoundPageBridge::setControlChannel(const QString &name, double value)
{
    const QByteArray key = name.toLocal8Bit();
    withInstance(
        [&key, value](CSOUND *csound) { csoundSetControlChannel(csound, key.constData(), value); });
}

int CsoundPageBridge::setOption(const QString &name)
{
    // A page's flag reaches Csound only once checked: a flag Csound refuses would jump to an
    // exit point nobody has set, and some flags make Csound read, load or run what they name.
    // Every character takes a byte at least: of a longer flag, the part converted is long
    // enough to be refused.
    const QByteArray option = name.left(CsoundArgumentCheck::maxFlagBytes + 1).toLocal8Bit();
    QString reason;
    if (!CsoundArgumentCheck::accepts(option, &reason)) {
        constexpr int shownLength = 80; // of a long flag, the start is shown
        const QString shown =
            name.size() > shownLength ? name.left(shownLength) + QStringLiteral("...") : name;
        report(tr("setOption: the option \"%1\" is refused: %2\n").arg(shown, reason));
        return -1;
    }
    return ask<int>(
        -1, [&option](CSOUND *csound) { return csoundSetOption(csound, option.constData()); });
}

void CsoundPageBridge::setScoreOffsetSeconds(double value)
{
    withInstance([value](CSOUND *csound) { csoundSetScoreOffsetSeconds(csound, value); });
}

void CsoundPageBridge::setScorePending(bool value)
{
    withInstance([value](CSOUND *csound) { csoundSetScorePending(csound, value ? 1 : 0); });
}

void CsoundPageBridge::setStringChannel(const QString &name, const QString &value)
{
    const QByteArray key = name.toLocal8Bit();
    QByteArray text = value.toLocal8Bit(); // Csound 6 takes it as char *, and copies it
    withInstance([&key, &text](CSOUND *csound) {
        csoundSetStringChannel(csound, key.constData(), text.data());
    });
}

double CsoundPageBridge::tableGet(int table_number, int index)
{
    // Through Csound's own accessors, after its own bound, where no ftgen or ftfree of the
    // performance can replace the table meanwhile.
    bool found = false;
    double value = -1.0;
    withTables([&](CSOUND *csound) {
        const int length = csoundTableLength(csound, table_number);
        found = length > 0 && index >= 0 && index < length;
        if (found)
            value = csoundTableGet(csound, table_number, index);
    });
    if (!found)
        qCDebug(lcHtml) << "tableGet"
                        << ":"
                        << "Could not read table " << table_number;
    return value;
}

int CsoundPageBridge::tableLength(int table_number)
{
    int length = -1;
    withTables([&](CSOUND *csound) { length = csoundTableLength(csound, table_number); });
    return length;
}

void CsoundPageBridge::tableSet(int table_number, int index, double value)
{
    bool found = false;
    withTables([&](CSOUND *csound) {
        const int length = csoundTableLength(csound, table_number);
        found = length > 0 && index >= 0 && index < length;
        if (found)
            csoundTableSet(csound, table_number, index, value);
    });
    if (!found)
        qCDebug(lcHtml) << "tableSet"
                        << ":"
                        << "Could not write to table " << table_number;
}

int CsoundPageBridge::compileCsd(const QString &filename)
{
    return compileCsdIn(filename, 0); // mode 0: the argument names a file
}

int CsoundPageBridge::compileCsdText(const QString &text)
{
    return compileCsdIn(text, 1); // mode 1: the argument is the CSD text
}

int CsoundPageBridge::compileCsdIn(const QString &argument, int mode)
{
    const QByteArray bytes = argument.toLocal8Bit();
    int result = -1;
    compileWithInstance(
        [&](CSOUND *csound) { result = csoundCompileCSD(csound, bytes.constData(), mode, 0); });
    return result;
}

int CsoundPageBridge::compileOrc(const QString &text)
{
    const QByteArray orc = text.toLocal8Bit();
    int result = -1;
    compileWithInstance(
        [&](CSOUND *csound) { result = csoundCompileOrc(csound, orc.constData()); });
    return result;
}

double CsoundPageBridge::evalCode(const QString &text)
{
    const QByteArray code = text.toLocal8Bit();
    double result = -1.0;
    compileWithInstance([&](CSOUND *csound) { result = csoundEvalCode(csound, code.constData()); });
    return result;
}

void CsoundPageBridge::rewindScore()
{
    withInstance([](CSOUND *csound) { csoundRewindScore(csound); });
}

int CsoundPageBridge::setCheckedGlobalEnv(const QString &name, const QString &value)
{
    static const QRegularExpression validName(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    if (!validName.match(name).hasMatch()) {
        // Csound stores any name here, and then fails to set up every instance made later.
        report(tr("setGlobalEnv: \"%1\" is not a name Csound can take for an environment "
                  "variable\n")
                   .arg(name));
        return -1;
    }
    return csoundSetGlobalEnv(name.toLocal8Bit().constData(), value.toLocal8Bit().constData());
}
