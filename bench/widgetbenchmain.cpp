// The main of the benchmarks that need widgets: an application object (offscreen unless a
// platform is named) before Google Benchmark runs.
#include "benchmain.h"

#include <QApplication>

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    return runBenchmarks(argc, argv);
}
