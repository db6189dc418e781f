#pragma once

// The window a document page reports to in a benchmark: the page connects its console's lines
// to the window's logMessage slot, which takes them here and keeps nothing.

#include <QMainWindow>
#include <QString>

class PageHost : public QMainWindow
{
    Q_OBJECT

public slots:
    void logMessage(const QString &) {}
};
