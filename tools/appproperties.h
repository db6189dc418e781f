#pragma once

#include <QString>

/// The standalone-application settings of a document, kept by its view and written as the
/// `CsApp` section of the .csd text. A plain value record.
struct AppProperties
{
    bool used = false; ///< holds settings: read from a CsApp section or set by the wizard
    QString appName;
    QString targetDir;
    QString author;
    QString version;
    QString date;
    QString email;
    QString website;
    QString instructions;
    bool autorun = false;
    bool showRun = false;
    bool saveState = false;
    int runMode = 0;
    bool newParser = false;
    bool useSdk = false;
    bool useCustomPaths = false;
    QString libDir;
    QString opcodeDir;

    /// Reads a CsApp section (start tag through end tag). Returns false, leaving the record
    /// unchanged, when the text is not well-formed XML; otherwise fills every field (missing
    /// ones empty, false or 0) and sets `used`.
    [[nodiscard]] bool readCsAppSection(const QString &section);
    /// The CsApp element followed by a line feed when `used` is set, else an empty string.
    /// A text field holding a character XML cannot carry (a control character other than tab
    /// and line feed, U+FFFE, U+FFFF, a lone surrogate) is written escaped (its element marked
    /// escaped="true"), so that readCsAppSection() gives every field back as it was.
    QString toCsAppText() const;
};
