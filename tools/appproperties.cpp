#include "tools/appproperties.h"

#include "tools/toolslogging.h"

#include <QDebug>
#include <QDomDocument>
#include <QDomElement>
#include <QXmlStreamWriter>

namespace {

QString childText(const QDomElement &parent, const QString &name)
{
    // The value of the element's first child node: a missing or empty element gives "".
    return parent.firstChildElement(name).firstChild().nodeValue();
}

bool childSwitch(const QDomElement &parent, const QString &name)
{
    return childText(parent, name) == QLatin1String("true");
}

QString switchText(bool on)
{
    return on ? QStringLiteral("true") : QStringLiteral("false");
}

} // namespace

bool AppProperties::readCsAppSection(const QString &section)
{
    QDomDocument document;
    QString error;
    if (!document.setContent(section, &error)) {
        qCDebug(lcTools) << "Error parsing CsApp. Section will be discarded.";
        qCDebug(lcTools).noquote() << "AppProperties::readCsAppSection:" << error;
        return false;
    }
    const QDomElement app = document.elementsByTagName("CsApp").item(0).toElement();

    appName = childText(app, "appName");
    targetDir = childText(app, "targetDir");
    author = childText(app, "author");
    version = childText(app, "version");
    date = childText(app, "date");
    email = childText(app, "email");
    website = childText(app, "website");
    instructions = childText(app, "instructions");
    autorun = childSwitch(app, "autorun");
    showRun = childSwitch(app, "showRun");
    saveState = childSwitch(app, "saveState");
    bool ok = false;
    runMode = childText(app, "runMode").toInt(&ok);
    if (!ok)
        runMode = 0;
    newParser = childSwitch(app, "newParser");
    useSdk = childSwitch(app, "useSdk");
    useCustomPaths = childSwitch(app, "useCustomPaths");
    libDir = childText(app, "libDir");
    opcodeDir = childText(app, "opcodeDir");
    used = true;
    return true;
}

QString AppProperties::toCsAppText() const
{
    if (!used)
        return QString();
    QString text;
    QXmlStreamWriter writer(&text);
    writer.setAutoFormatting(true);
    writer.writeStartElement("CsApp");
    writer.writeTextElement("appName", appName);
    writer.writeTextElement("targetDir", targetDir);
    writer.writeTextElement("author", author);
    writer.writeTextElement("version", version);
    writer.writeTextElement("date", date);
    writer.writeTextElement("email", email);
    writer.writeTextElement("website", website);
    writer.writeTextElement("instructions", instructions);
    writer.writeTextElement("autorun", switchText(autorun));
    writer.writeTextElement("showRun", switchText(showRun));
    writer.writeTextElement("saveState", switchText(saveState));
    writer.writeTextElement("runMode", QString::number(runMode));
    writer.writeTextElement("newParser", switchText(newParser));
    writer.writeTextElement("useSdk", switchText(useSdk));
    writer.writeTextElement("useCustomPaths", switchText(useCustomPaths));
    writer.writeTextElement("libDir", libDir);
    writer.writeTextElement("opcodeDir", opcodeDir);
    writer.writeEndElement();
    // Without a document start the formatting writer opens with a line break; the section
    // begins with its start tag.
    if (text.startsWith(QLatin1Char('\n')))
        text.remove(0, 1);
    return text + QLatin1Char('\n');
}
