#include "tools/appproperties.h"

#include "tools/toolslogging.h"

#include <QDebug>
#include <QDomDocument>
#include <QDomElement>
#include <QXmlStreamWriter>

#include <algorithm>

namespace {

// XML 1.0 cannot carry every character a field may hold: a writer drops control characters
// such as a vertical tab, U+FFFE and U+FFFF, a lone surrogate is no character at all, and a
// reader turns a carriage return into a line feed. An element whose text holds any of them is
// written with the attribute escaped="true", its backslashes doubled and each such UTF-16 unit
// written as \uXXXX; every other element is written as before, so a reader that knows no
// escapes reads an escaped field as visible text and every other field as it was.
const QLatin1String escapedAttribute("escaped");

/// True when XML text keeps the UTF-16 unit at `i` of `text` as it is.
bool isKeptByXml(const QString &text, qsizetype i)
{
    const char16_t c = text.at(i).unicode();
    if (c == u'\t' || c == u'\n')
        return true;
    if (c < 0x20 || c == 0xFFFE || c == 0xFFFF)
        return false;
    if (QChar::isHighSurrogate(c))
        return i + 1 < text.size() && text.at(i + 1).isLowSurrogate();
    if (QChar::isLowSurrogate(c))
        return i > 0 && text.at(i - 1).isHighSurrogate();
    return true;
}

bool needsEscapes(const QString &text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (!isKeptByXml(text, i))
            return true;
    }
    return false;
}

QString escaped(const QString &text)
{
    QString result;
    result.reserve(text.size() + 16);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('\\'))
            result += QStringLiteral("\\\\");
        else if (isKeptByXml(text, i))
            result += c;
        else
            result += QStringLiteral("\\u")
                      + QString::number(c.unicode(), 16).rightJustified(4, QLatin1Char('0'));
    }
    return result;
}

/// The text escaped() wrote; a backslash that starts no escape stays as it is.
QString unescaped(const QString &text)
{
    QString result;
    result.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('\\') && i + 1 < text.size()) {
            if (text.at(i + 1) == QLatin1Char('\\')) {
                result += c;
                ++i;
                continue;
            }
            if (text.at(i + 1) == QLatin1Char('u') && i + 5 < text.size()) {
                const QString digits = text.mid(i + 2, 4);
                bool ok = std::all_of(digits.cbegin(), digits.cend(), [](QChar d) {
                    return d.isDigit()
                           || (d.toLower() >= QLatin1Char('a') && d.toLower() <= QLatin1Char('f'));
                });
                const ushort unit = ok ? digits.toUShort(&ok, 16) : 0;
                if (ok) {
                    result += QChar(unit);
                    i += 5;
                    continue;
                }
            }
        }
        result += c;
    }
    return result;
}

QString childText(const QDomElement &parent, const QString &name)
{
    // The value of the element's first child node: a missing or empty element gives "".
    const QDomElement element = parent.firstChildElement(name);
    const QString text = element.firstChild().nodeValue();
    return element.attribute(escapedAttribute) == QLatin1String("true") ? unescaped(text) : text;
}

void writeText(QXmlStreamWriter &writer, const QString &name, const QString &text)
{
    if (!needsEscapes(text)) {
        writer.writeTextElement(name, text);
        return;
    }
    writer.writeStartElement(name);
    writer.writeAttribute(escapedAttribute, QStringLiteral("true"));
    writer.writeCharacters(escaped(text));
    writer.writeEndElement();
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
        qCDebug(lcTools) << "Error parsing CsApp: the section is not read.";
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
    writeText(writer, "appName", appName);
    writeText(writer, "targetDir", targetDir);
    writeText(writer, "author", author);
    writeText(writer, "version", version);
    writeText(writer, "date", date);
    writeText(writer, "email", email);
    writeText(writer, "website", website);
    writeText(writer, "instructions", instructions);
    writer.writeTextElement("autorun", switchText(autorun));
    writer.writeTextElement("showRun", switchText(showRun));
    writer.writeTextElement("saveState", switchText(saveState));
    writer.writeTextElement("runMode", QString::number(runMode));
    writer.writeTextElement("newParser", switchText(newParser));
    writer.writeTextElement("useSdk", switchText(useSdk));
    writer.writeTextElement("useCustomPaths", switchText(useCustomPaths));
    writeText(writer, "libDir", libDir);
    writeText(writer, "opcodeDir", opcodeDir);
    writer.writeEndElement();
    // Without a document start the formatting writer opens with a line break; the section
    // begins with its start tag.
    if (text.startsWith(QLatin1Char('\n')))
        text.remove(0, 1);
    return text + QLatin1Char('\n');
}
