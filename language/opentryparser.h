#pragma once

#include <QHash>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

class Node;

/// One entry of the opcode catalogue: one synopsis of an opcode, an option flag, the
/// keyword "then" or a user-defined opcode of the current document. A plain value record.
struct Opcode
{
    QString opcodeName;    ///< the opcode's name
    QString outArgs;       ///< output arguments as written in the synopsis (text before the name)
    QString inArgs;        ///< input arguments as written in the synopsis (text after the name)
    QString desc;          ///< the description; empty for flags, "then" and user-defined opcodes
    int isFlag = 0;        ///< 1 for option-flag entries made by addFlag, else 0
    bool installed = true; ///< false when the plugin providing the opcode is not installed
    bool builtIn = false;  ///< read by the constructor (the built-in reference) or added by it
};

/// The one-line syntax text of an entry: outArgs, name, inArgs (each simplified) and, when
/// there is a description, "<br />[ desc ]".
QString opcodeSyntax(Opcode opcode);

/// The opcode catalogue, read from opcodes.xml files (":/opcodes.xml" at start-up). It also
/// answers for the current document's user-defined opcodes through inspectorUdos.
/// GUI thread only; no lock.
class OpEntryParser
{
public:
    /// Reads the given opcodes.xml file and adds the four extra entries, all marked builtIn.
    explicit OpEntryParser(QString opcodeFile);
    ~OpEntryParser();

    /// Reads one more opcodes.xml file, appending its entries and categories. A file that
    /// cannot be opened or is not well-formed XML leaves the catalogue unchanged.
    void parseOpcodesXml(QString opcodeFile);
    /// Appends the entry to opcodeList and puts it into opcodeHash (replacing an equal name).
    void addOpcode(Opcode opcode);
    /// Adds "then" and the three option-flag entries.
    void addExtraOpcodes();
    /// Appends an option-flag entry (isFlag 1) to opcodeList only.
    void addFlag(QString name, QString desc);
    /// Sorts opcodeList by name (UTF-16 code units); hash, categories and cache untouched.
    void sortOpcodes();

    /// The installed entries' names in list order (repeats kept), cached by the first call
    /// that found names; the flag does not change the result.
    QStringList opcodeNameList(bool sorted = false);
    /// True when opcodeHash or the inspector's table holds the name.
    bool isKnownOpcode(QString name);
    /// The hash entry, else the inspector's entry, else an all-empty record (logged).
    Opcode findOpcode(QString name);
    /// Syntax text for the status bar and hover tips; empty for words of at most one
    /// character and for unknown names.
    QString getSyntax(QString name);
    /// The syntax text, as getSyntax(name) gives it, of the form of `name` whose arguments
    /// fit those a line writes for it: `outputs` the text before the name, `inputs` the text
    /// after it. An argument fits by its rate: a variable's first letter (after "g"), a
    /// number an i- or k-rate input, a quoted text a string; what the line leaves open fits
    /// any. Of the forms that fit best, the one getSyntax(name) gives wins, else the first
    /// in catalogue order.
    QString getSyntax(const QString &name, const QString &outputs, const QString &inputs);
    /// Completion candidates: catalogue entries starting with prefix in list order (at most
    /// limit of them when limit > 0), then every matching user-defined opcode.
    QList<Opcode> getMatchingOpcodes(QString prefix, int limit = 0);
    QList<QPair<QString, QList<Opcode>>> getOpcodesByCategory();
    /// The number of categories read.
    int getCategoryCount();
    /// The category name ("group:subgroup"); a null string when i is not below the count.
    QString getCategory(int i);
    QStringList getCategoryList();
    /// The entries of category i in catalogue order; i must be a valid index.
    QList<Opcode> getOpcodeList(int i);
    /// True when an entry of opcodeList (flags, "then" and not-installed entries included)
    /// has exactly this name, or the inspector's table holds it.
    bool isOpcode(QString name);
    /// Names the ports of a code-graph node from the opcode's synopsis; false (node
    /// unchanged) when the node's name is in neither the catalogue nor the inspector's table.
    bool getOpcodeArgNames(Node &node);

    QList<Opcode> opcodeList;
    QString opcodeFile;
    QHash<QString, Opcode> opcodeHash;
    QList<QPair<QString, QList<Opcode>>> opcodesByCategory;
    QList<QList<Opcode>> categoryOpcodes;
    QStringList categoryList;
    QStringList excludedOpcodes;
    QStringList opcodeNameCache;
    /// The structure inspector's table of the current document's user-defined opcodes;
    /// not owned; set by the owner after both exist.
    QHash<QString, Opcode> *inspectorUdos = nullptr;
};
