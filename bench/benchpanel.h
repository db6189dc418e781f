// A generated widget panel for the benchmarks: the widget elements of the test fixtures,
// repeated on channels of their own and laid out in a grid.
#pragma once

#include <QFile>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

namespace bench {

// The widget elements of the fixtures, as they are written there.
inline QStringList widgetTemplates(const QStringList &fixtures)
{
    QStringList templates;
    for (const QString &name : fixtures) {
        QFile file(QStringLiteral(TONELITH_FIXTURES "/") + name);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QString text = QString::fromUtf8(file.readAll());
        static const QRegularExpression object(QStringLiteral("<bsbObject .*?</bsbObject>"),
                                               QRegularExpression::DotMatchesEverythingOption);
        for (auto match = object.globalMatch(text); match.hasNext();)
            templates << match.next().captured(0);
    }
    return templates;
}

// A panel of count widgets taken in turn from templates, each on channel "ch<index>".
inline QString panelOf(int count, const QStringList &templates)
{
    static const QRegularExpression name(QStringLiteral("<objectName>[^<]*</objectName>"));
    static const QRegularExpression uuid(QStringLiteral("<uuid>[^<]*</uuid>"));
    static const QRegularExpression x(QStringLiteral("<x>[^<]*</x>"));
    static const QRegularExpression y(QStringLiteral("<y>[^<]*</y>"));
    static const QRegularExpression width(QStringLiteral("<width>[^<]*</width>"));
    static const QRegularExpression height(QStringLiteral("<height>[^<]*</height>"));
    QString text = QStringLiteral("<bsbPanel>\n<label>Large</label>\n<objectName/>\n<x>0</x>\n"
                                  "<y>0</y>\n<width>1400</width>\n<height>900</height>\n"
                                  "<visible>true</visible>\n<uuid>{large}</uuid>\n");
    for (int i = 0; i < count; ++i) {
        QString widget = templates[i % templates.size()];
        widget.replace(name, QStringLiteral("<objectName>ch%1</objectName>").arg(i));
        widget.replace(uuid, QStringLiteral("<uuid>{00000000-0000-4000-8000-%1}</uuid>")
                                 .arg(i, 12, 10, QLatin1Char('0')));
        // A grid of cells, as a large panel is laid out: no widget covers another.
        widget.replace(x, QStringLiteral("<x>%1</x>").arg((i % 40) * 35));
        widget.replace(y, QStringLiteral("<y>%1</y>").arg((i / 40) * 25));
        widget.replace(width, QStringLiteral("<width>32</width>"));
        widget.replace(height, QStringLiteral("<height>22</height>"));
        text += widget + QLatin1Char('\n');
    }
    return text + QStringLiteral("</bsbPanel>");
}

} // namespace bench
