#pragma once

#include <QChar>
#include <QString>

/// The body of a JavaScript string literal delimited by quote (' or "): backslashes, the
/// quote, line breaks and other control characters, and U+2028/U+2029 are escaped, so that no
/// text can end the literal early. Ordinary text comes back unchanged. Any thread.
inline QString jsStringBody(const QString &text, QChar quote)
{
    QString body;
    body.reserve(text.size());
    for (const QChar c : text) {
        const ushort u = c.unicode();
        if (c == QLatin1Char('\\') || c == quote) {
            body += QLatin1Char('\\');
            body += c;
        } else if (u == '\n') {
            body += QLatin1String("\\n");
        } else if (u == '\r') {
            body += QLatin1String("\\r");
        } else if (u == '\t') {
            body += QLatin1String("\\t");
        } else if (u < 0x20 || u == 0x7f || u == 0x2028 || u == 0x2029) {
            body += QStringLiteral("\\u%1").arg(u, 4, 16, QLatin1Char('0'));
        } else {
            body += c;
        }
    }
    return body;
}
