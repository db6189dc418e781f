#include "opentryparser.h"

#include "language/languagelogging.h"
#include "node.h"

#include <QDebug>
#include <QDomDocument>
#include <QDomElement>
#include <QDomNode>
#include <QFile>
#include <QRegularExpression>

#include <algorithm>

namespace {

// Character data of a node when it is a text node, else empty.
QString textData(const QDomNode &node)
{
    return node.isText() ? node.toText().data() : QString();
}

// Cuts one synopsis element into an entry (name, outArgs, inArgs); the name stays empty
// when the synopsis holds none.
Opcode readSynopsis(const QDomElement &synopsis, const QString &desc)
{
    Opcode opcode;
    opcode.desc = desc;
    const QDomNode first = synopsis.firstChild();
    if (first.isElement() && first.toElement().tagName() == QLatin1String("opcodename")) {
        opcode.opcodeName = first.toElement().text().simplified();
        opcode.inArgs = textData(first.nextSibling()).simplified();
    } else {
        opcode.outArgs = textData(first).simplified();
        const QDomNode second = first.nextSibling();
        if (second.isElement())
            opcode.opcodeName = second.toElement().text().simplified();
        opcode.inArgs = textData(second.nextSibling()).simplified();
    }
    // A trailing rate note ("(x) (no rate restriction)") is not an argument: keep "(x)".
    const int lastParen = opcode.inArgs.lastIndexOf(QLatin1Char('('));
    if (opcode.inArgs.count(QLatin1Char('(')) >= 2 && lastParen > 0)
        opcode.inArgs = opcode.inArgs.left(lastParen - 1);
    return opcode;
}

// Splits an argument text into its required part and its optional part (from the first
// "[" on).
void splitOptional(const QString &args, QString *required, QString *optional)
{
    const int bracket = args.indexOf(QLatin1Char('['));
    *optional = bracket < 0 ? QString() : args.mid(bracket);
    *required = args;
    if (!optional->isEmpty())
        required->remove(*optional);
}

// Gives the ports the required names, then the optional names; ports beyond the length of
// the optional text are left as they are and logged.
void nameArgPorts(QList<Port> &ports, const QStringList &requiredNames,
                  const QStringList &optionalNames, qsizetype optionalLength,
                  const char *surplusMessage)
{
    for (qsizetype k = 0; k < ports.size(); ++k) {
        if (k < requiredNames.size()) {
            ports[k].argName = requiredNames.at(k);
            ports[k].optional = false;
            continue;
        }
        const qsizetype j = k - requiredNames.size();
        if (j < optionalLength) {
            ports[k].argName = j < optionalNames.size() ? optionalNames.at(j) : QString();
            ports[k].optional = true;
        } else {
            qCDebug(lcLanguage).noquote() << surplusMessage;
        }
    }
}

} // namespace

QString opcodeSyntax(Opcode opcode)
{
    QString syntax = opcode.outArgs.simplified();
    if (!opcode.outArgs.isEmpty())
        syntax += QLatin1Char(' ');
    syntax += opcode.opcodeName.simplified();
    if (!opcode.inArgs.isEmpty())
        syntax += QLatin1Char(' ') + opcode.inArgs.simplified();
    if (!opcode.desc.isEmpty())
        syntax += QLatin1String("<br />[ ") + opcode.desc + QLatin1String(" ]");
    return syntax;
}

OpEntryParser::OpEntryParser(QString opcodeFile)
    : opcodeFile(opcodeFile)
{
    parseOpcodesXml(opcodeFile);
    addExtraOpcodes();
    // Entries read later come from plugin managers and may be marked not installed.
    for (Opcode &entry : opcodeList)
        entry.builtIn = true;
    for (Opcode &entry : opcodeHash)
        entry.builtIn = true;
}

OpEntryParser::~OpEntryParser() = default;

void OpEntryParser::parseOpcodesXml(QString opcodeFile)
{
    QFile file(opcodeFile);
    if (!file.open(QIODevice::ReadOnly)) {
        qCDebug(lcLanguage).noquote()
            << "OpEntryParser::OpEntryParser could not find opcode file:" << opcodeFile;
        return;
    }
    QDomDocument document;
    if (!document.setContent(&file)) {
        qCDebug(lcLanguage).noquote() << "OpEntryParser::OpEntryParser set content";
        file.close();
        return;
    }
    file.close();
    excludedOpcodes << QStringLiteral("|") << QStringLiteral("||") << QStringLiteral("^")
                    << QStringLiteral("+") << QStringLiteral("*") << QStringLiteral("-")
                    << QStringLiteral("/");

    const QDomElement root = document.documentElement();
    for (QDomElement category = root.firstChildElement(QStringLiteral("category"));
         !category.isNull(); category = category.nextSiblingElement(QStringLiteral("category"))) {
        const QString categoryName = category.hasAttribute(QStringLiteral("name"))
                                         ? category.attribute(QStringLiteral("name"))
                                         : QStringLiteral("Miscellaneous");
        // The utilities are documented beside the opcodes but are not orchestra code.
        const bool listed = categoryName != QLatin1String("Utilities");
        QList<Opcode> entries;
        for (QDomElement opcode = category.firstChildElement(QStringLiteral("opcode"));
             !opcode.isNull(); opcode = opcode.nextSiblingElement(QStringLiteral("opcode"))) {
            const QString desc = opcode.firstChildElement(QStringLiteral("desc")).text();
            for (QDomElement synopsis = opcode.firstChildElement(QStringLiteral("synopsis"));
                 !synopsis.isNull();
                 synopsis = synopsis.nextSiblingElement(QStringLiteral("synopsis"))) {
                const Opcode entry = readSynopsis(synopsis, desc);
                if (entry.opcodeName.isEmpty() || excludedOpcodes.contains(entry.opcodeName))
                    continue;
                if (listed) {
                    addOpcode(entry);
                    entries.append(entry);
                }
            }
        }
        categoryOpcodes.append(entries);
        categoryList.append(categoryName);
        opcodesByCategory.append(qMakePair(categoryName, entries));
    }
}

void OpEntryParser::addOpcode(Opcode opcode)
{
    opcodeList.append(opcode);
    opcodeHash.insert(opcode.opcodeName, opcode);
}

void OpEntryParser::addExtraOpcodes()
{
    Opcode then;
    then.opcodeName = QStringLiteral("then");
    addOpcode(then);
    addFlag(QStringLiteral("use-system-sr"),
            QStringLiteral("Use the samplerate defined by the realtime audio backend"));
    addFlag(QStringLiteral("omacro"),
            QStringLiteral("--omacro:XXX=YYY set orchestra macro XXX to value YYY"));
    addFlag(QStringLiteral("port"),
            QStringLiteral("--port=N. listen to UDP port N for instruments/orchestra code"));
}

void OpEntryParser::addFlag(QString name, QString desc)
{
    Opcode flag;
    flag.opcodeName = name;
    flag.desc = desc;
    flag.isFlag = 1;
    opcodeList.append(flag);
}

void OpEntryParser::sortOpcodes()
{
    std::sort(opcodeList.begin(), opcodeList.end(),
              [](const Opcode &a, const Opcode &b) { return a.opcodeName < b.opcodeName; });
}

QStringList OpEntryParser::opcodeNameList(bool sorted)
{
    Q_UNUSED(sorted) // kept for callers; the list order is the catalogue's
    if (!opcodeNameCache.isEmpty())
        return opcodeNameCache;
    QStringList names;
    names.reserve(opcodeList.size());
    for (const Opcode &opcode : std::as_const(opcodeList)) {
        if (opcode.installed)
            names.append(opcode.opcodeName);
    }
    opcodeNameCache = names;
    return names;
}

bool OpEntryParser::isKnownOpcode(QString name)
{
    return opcodeHash.contains(name) || (inspectorUdos && inspectorUdos->contains(name));
}

Opcode OpEntryParser::findOpcode(QString name)
{
    const auto found = opcodeHash.constFind(name);
    if (found != opcodeHash.constEnd())
        return found.value();
    if (inspectorUdos) {
        const auto udo = inspectorUdos->constFind(name);
        if (udo != inspectorUdos->constEnd())
            return udo.value();
    }
    qCDebug(lcLanguage).noquote() << "OpEntryParser::findOpcode: opcode" << name << "not found";
    return Opcode();
}

QString OpEntryParser::getSyntax(QString name)
{
    if (name.size() <= 1)
        return QString();
    const Opcode opcode = findOpcode(name);
    if (opcode.opcodeName.isEmpty())
        return QString();
    return opcodeSyntax(opcode);
}

QList<Opcode> OpEntryParser::getMatchingOpcodes(QString prefix, int limit)
{
    QList<Opcode> matches;
    for (const Opcode &opcode : std::as_const(opcodeList)) {
        if (!opcode.opcodeName.startsWith(prefix))
            continue;
        if (limit > 0 && matches.size() >= limit)
            break;
        matches.append(opcode);
    }
    if (inspectorUdos) {
        for (const Opcode &udo : std::as_const(*inspectorUdos)) {
            if (udo.opcodeName.startsWith(prefix))
                matches.append(udo);
        }
    }
    return matches;
}

QList<QPair<QString, QList<Opcode>>> OpEntryParser::getOpcodesByCategory()
{
    return opcodesByCategory;
}

int OpEntryParser::getCategoryCount()
{
    return int(categoryList.size());
}

QString OpEntryParser::getCategory(int i)
{
    if (i < 0 || i >= categoryList.size())
        return QString();
    return categoryList.at(i);
}

QStringList OpEntryParser::getCategoryList()
{
    return categoryList;
}

QList<Opcode> OpEntryParser::getOpcodeList(int i)
{
    // Callers pass only indexes below getCategoryCount(); answer an empty list otherwise
    // rather than reading outside the list.
    if (i < 0 || i >= categoryOpcodes.size()) {
        qWarning() << "OpEntryParser::getOpcodeList: no category" << i;
        return QList<Opcode>();
    }
    return categoryOpcodes.at(i);
}

bool OpEntryParser::isOpcode(QString name)
{
    for (const Opcode &opcode : std::as_const(opcodeList)) {
        if (opcode.opcodeName == name)
            return true;
    }
    return inspectorUdos && inspectorUdos->contains(name);
}

bool OpEntryParser::getOpcodeArgNames(Node &node)
{
    const QString name = node.getName();
    QList<Port> inputs = node.getInputs();
    QList<Port> outputs = node.getOutputs();

    // The first synopsis of the name in list order, else the document's own opcode.
    const Opcode *entry = nullptr;
    for (const Opcode &opcode : std::as_const(opcodeList)) {
        if (opcode.opcodeName == name) {
            entry = &opcode;
            break;
        }
    }
    if (!entry && inspectorUdos) {
        const auto udo = inspectorUdos->constFind(name);
        if (udo != inspectorUdos->constEnd())
            entry = &udo.value();
    }
    if (!entry)
        return false;

    static const QRegularExpression inRequiredSplit(QStringLiteral("[,\"]+"));
    static const QRegularExpression inOptionalSplit(QStringLiteral("[,\\\\\\s\\[\\]]+"));
    static const QRegularExpression outRequiredSplit(QStringLiteral("[,\\s]+"));
    static const QRegularExpression outOptionalSplit(QStringLiteral("[,\\\\\\s\\[\\]]"));

    QString required;
    QString optional;
    splitOptional(entry->inArgs, &required, &optional);
    QStringList requiredNames;
    const QStringList pieces = required.split(inRequiredSplit, Qt::SkipEmptyParts);
    for (const QString &piece : pieces) {
        const QString trimmed = piece.trimmed();
        if (!trimmed.isEmpty())
            requiredNames.append(trimmed);
    }
    nameArgPorts(inputs, requiredNames, optional.split(inOptionalSplit, Qt::SkipEmptyParts),
                 optional.size(), "OpEntryParser::getOpcodeArgNames: Error too many inargs");

    splitOptional(entry->outArgs, &required, &optional);
    nameArgPorts(outputs, required.split(outRequiredSplit, Qt::SkipEmptyParts),
                 optional.split(outOptionalSplit, Qt::SkipEmptyParts), optional.size(),
                 "OpEntryParser::getOpcodeArgNames: Error too many outargs");

    node.setInputs(inputs);
    node.setOutputs(outputs);
    return true;
}
