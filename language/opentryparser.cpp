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

// The arguments of an argument text, cut at its commas outside parentheses and strings;
// the "[" and "]" of optional arguments are dropped.
QStringList splitArguments(const QString &text)
{
    QStringList arguments;
    QString current;
    int depth = 0;
    bool quoted = false;
    for (const QChar c : text) {
        if (c == QLatin1Char('"'))
            quoted = !quoted;
        else if (!quoted && c == QLatin1Char('('))
            ++depth;
        else if (!quoted && c == QLatin1Char(')'))
            --depth;
        if (!quoted && (c == QLatin1Char('[') || c == QLatin1Char(']')))
            continue;
        if (!quoted && depth <= 0 && c == QLatin1Char(',')) {
            arguments << current.trimmed();
            current.clear();
            continue;
        }
        current += c;
    }
    if (!current.trimmed().isEmpty() || !arguments.isEmpty())
        arguments << current.trimmed();
    return arguments;
}

// The rate of an argument written on a line: 'a', 'k', 'i', 'S' or 'f' for a variable of
// that type (a p-field is 'i'), 'c' for a number, 'S' for a quoted text; 0 for anything
// else (an expression, a call, a macro), which fits every form.
char writtenRate(const QString &argument)
{
    static const QRegularExpression number(
        QStringLiteral("^[-+]?([0-9]+\\.?[0-9]*|\\.[0-9]+)([eE][-+]?[0-9]+)?$"));
    static const QRegularExpression pfield(QStringLiteral("^p[0-9]+$"));
    static const QRegularExpression variable(QStringLiteral("^g?([akiSf])\\w*$"));
    if (argument.startsWith(QLatin1Char('"')))
        return 'S';
    if (number.match(argument).hasMatch())
        return 'c';
    if (pfield.match(argument).hasMatch())
        return 'i';
    const QRegularExpressionMatch match = variable.match(argument);
    return match.hasMatch() ? char(match.captured(1).at(0).toLatin1()) : 0;
}

// The rate an argument of a synopsis takes: the first letter of its name ('x' any rate);
// 0 for other names.
char formRate(const QString &argument)
{
    if (argument.isEmpty())
        return 0;
    const char first = argument.at(0).toLatin1();
    switch (first) {
    case 'a':
    case 'k':
    case 'i':
    case 'S':
    case 'f':
    case 'x':
        return first;
    default:
        return 0;
    }
}

// Whether a written argument of that rate fits a synopsis argument of that rate: outputs
// take their own type only, inputs also a slower value (an i-rate value or a number in a
// k-rate input).
bool rateFits(char written, char form, bool output)
{
    if (form == 'x')
        return written == 'a' || written == 'k' || written == 'i' || written == 'c';
    if (output || form == 'a' || form == 'S' || form == 'f')
        return written == form;
    if (form == 'k')
        return written == 'k' || written == 'i' || written == 'c';
    return written == 'i' || written == 'c'; // 'i'
}

// How well the written arguments fit a synopsis' arguments: one point per argument that
// fits, a great loss for one that cannot.
int fitScore(const QStringList &written, const QStringList &form, bool output)
{
    int score = 0;
    for (qsizetype i = 0; i < written.size() && i < form.size(); ++i) {
        const char writtenAs = writtenRate(written.at(i));
        const char formAs = formRate(form.at(i));
        if (writtenAs == 0 || formAs == 0)
            continue;
        score += rateFits(writtenAs, formAs, output) ? 1 : -1000;
    }
    return score;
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

QString OpEntryParser::getSyntax(const QString &name, const QString &outputs, const QString &inputs)
{
    if (name.size() <= 1)
        return QString();
    const Opcode named = findOpcode(name);
    if (named.opcodeName.isEmpty())
        return QString();
    // "kx = name(...)", "name:k(...)": the assignment, the output type and the call's
    // parentheses are no arguments.
    QString outputText = outputs.trimmed();
    if (outputText.endsWith(QLatin1Char('=')))
        outputText.chop(1);
    QString inputText = inputs.trimmed();
    static const QRegularExpression outputType(QStringLiteral("^:\\w+"));
    inputText.remove(outputType);
    inputText = inputText.trimmed();
    if (inputText.startsWith(QLatin1Char('(')) && inputText.endsWith(QLatin1Char(')')))
        inputText = inputText.mid(1, inputText.size() - 2);
    const QStringList writtenOutputs = splitArguments(outputText);
    const QStringList writtenInputs = splitArguments(inputText);

    const Opcode *best = nullptr;
    int bestScore = 0;
    bool bestIsNamed = false;
    for (const Opcode &form : std::as_const(opcodeList)) {
        if (form.opcodeName != name)
            continue;
        const int score = fitScore(writtenOutputs, splitArguments(form.outArgs), true)
                          + fitScore(writtenInputs, splitArguments(form.inArgs), false);
        const bool isNamed = form.outArgs == named.outArgs && form.inArgs == named.inArgs;
        if (!best || score > bestScore || (score == bestScore && isNamed && !bestIsNamed)) {
            best = &form;
            bestScore = score;
            bestIsNamed = isNamed;
        }
    }
    return opcodeSyntax(best ? *best : named);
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
