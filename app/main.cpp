#include "engine/csoundcompat.h"

#include <QApplication>
#include <QTextStream>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QTextStream(stdout) << "Tonelith with Csound " << csoundGetVersion() << "\n";
    return 0;
}
