// The main of the benchmarks that need an event loop but no widgets: a core application object
// before Google Benchmark runs.
#include "benchmain.h"

#include <QCoreApplication>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    return runBenchmarks(argc, argv);
}
