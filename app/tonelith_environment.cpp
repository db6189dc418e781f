// Csound's environment, the example collection, the quick reference and the log file.

#include "app/tonelith.h"

#include "app/applogging.h"
#include "app/privatetemp.h"
#include "engine/csoundcompat.h"
#include "engine/options.h"

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

void Tonelith::setupEnvironment()
{
    const std::pair<const char *, std::pair<const QString *, bool>> directories[] = {
        {"SADIR", {&m_options->sadir, m_options->sadirActive}},
        {"SSDIR", {&m_options->ssdir, m_options->ssdirActive}},
        {"SFDIR", {&m_options->sfdir, m_options->sfdirActive}},
        {"INCDIR", {&m_options->incdir, m_options->incdirActive}},
    };
    for (const auto &[name, setting] : directories) {
        if (!setting.second) {
            csoundSetGlobalEnv(name, "");
            continue;
        }
        if (csoundSetGlobalEnv(name, setting.first->toLocal8Bit().constData()) != 0)
            qCDebug(lcApp) << "CsoundEngine::runCsound() Error setting" << name;
    }
    const QByteArray rawWave = m_options->rawWaveActive
                                   ? m_options->rawWave.toLocal8Bit()
                                   : QString::fromUtf8(qgetenv("RAWWAVE_PATH")).toLocal8Bit();
    if (csoundSetGlobalEnv("RAWWAVE_PATH", rawWave.constData()) != 0)
        qCDebug(lcApp) << "CsoundEngine::runCsound() Error setting RAWWAVE_PATH";
    qputenv("RAWWAVE_PATH", rawWave);

    QString pluginDir;
    if (m_options->opcode7dir64Active) {
        pluginDir = m_options->opcode7dir64;
    } else {
#ifdef Q_OS_MACOS
        const QStringList fallbacks = {
            initialDir + QStringLiteral("/../Frameworks/CsoundLib64.framework/Resources/Opcodes64"),
            QStringLiteral(
                "/Applications/Csound/CsoundLib64.framework/Versions/7.0/Resources/Opcodes64")};
        for (const QString &candidate : fallbacks) {
            if (QFileInfo::exists(candidate)) {
                pluginDir = candidate;
                break;
            }
        }
#endif
        // Elsewhere the library finds its own plugins where it was installed.
    }
    if (pluginDir.isEmpty()) {
        qCDebug(lcApp) << "setupEnvironment"
                       << ":"
                       << "No" << csoundPluginDirVariable << "found";
        return;
    }
    qCDebug(lcApp) << "setupEnvironment"
                   << ":"
                   << "Setting" << csoundPluginDirVariable << "to:" << pluginDir;
    csoundSetGlobalEnv(csoundPluginDirVariable, pluginDir.toLatin1().constData());
}

QString Tonelith::getExamplePath(const QString &dir) const
{
    if (!m_options->examplePath.isEmpty() && QDir(m_options->examplePath + dir).exists())
        return m_options->examplePath + dir;
#ifdef Q_OS_MACOS
    const QString path = initialDir + QStringLiteral("/../Resources/Examples/") + dir;
#else
    const QString path = initialDir + QStringLiteral("/../share/tonelith/examples/") + dir;
#endif
    qCDebug(lcApp) << path;
    return path;
}

void Tonelith::openExamplesFolder()
{
    const QUrl url = QUrl::fromLocalFile(QFileInfo(getExamplePath(QString())).absoluteFilePath());
    qCDebug(lcApp) << "Trying to open Examples folder" << url;
    launcher->openUrl(url);
}

QString Tonelith::createQuickRefPdf()
{
    const QString base = QStringLiteral(":/doc/Tonelith Quick Reference");
    const QString code = configlists.languageCodes.value(m_options->language);
    QString source = base + QLatin1Char('-') + code + QStringLiteral(".pdf");
    if (code.isEmpty() || !QFile::exists(source))
        source = base + QStringLiteral(".pdf");
    const QString dir = PrivateTemp::directory();
    QFile input(source);
    if (dir.isEmpty() || !input.open(QIODevice::ReadOnly)) {
        qCDebug(lcApp) << "Tonelith::createQuickRefPdf cannot extract" << source;
        return QString();
    }
    const QString target = dir + QStringLiteral("/Tonelith Quick Reference.pdf");
    QString error;
    if (!PrivateTemp::writeFile(target, input.readAll(), &error)) {
        qCDebug(lcApp) << "Tonelith::createQuickRefPdf" << target << error;
        return QString();
    }
    quickRefFileName = target;
    return target;
}

void Tonelith::openQuickRef()
{
    // Extracted on first use, in the language of the interface.
    if (quickRefFileName.isEmpty() || !QFile::exists(quickRefFileName))
        createQuickRefPdf();
    if (!quickRefFileName.isEmpty())
        openPdfFile(quickRefFileName);
}

void Tonelith::openLogFile()
{
    AppLogging::setLogFile(nullptr);
    if (logFile.isOpen())
        logFile.close();
    logFile.setFileName(m_options->logFile);
    if (m_options->logFile.isEmpty())
        return;
    if (!logFile.open(QIODevice::ReadWrite | QIODevice::Text)) {
        qCDebug(lcApp) << "Tonelith::openLogFile() Error. Could not open log file! NO logging. "
                       << m_options->logFile;
        return;
    }
    logFile.readAll();
    const QString line =
        QStringLiteral("--**-- ")
        + QDateTime::currentDateTime().toString(QStringLiteral("dd.MM.yyyy hh:mm:ss"))
        + QStringLiteral(" Tonelith Logging Started: ") + QLatin1Char('\n');
    logFile.write(line.toLatin1());
    AppLogging::setLogFile(&logFile);
}
