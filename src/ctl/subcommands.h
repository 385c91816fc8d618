#pragma once

#include "line/invocation.h"

#include <QList>
#include <QString>

// One subcommand of vardexctl: its help and its options, and what runs it.
struct Subcommand {
    const char *name;
    QString arguments; // what follows the options in the synopsis
    QString summary;   // one line for the list of subcommands
    QString description;
    QList<OptionDefinition> options; // its own, besides the common ones
    int minArguments;
    int maxArguments; // -1: any number
    bool talksToController; // takes -d, --code-file, --timeout
    int (*run)(Invocation &invocation);
};

const QList<Subcommand> &subcommands();

int runPorts(Invocation &invocation);
int runRead(Invocation &invocation);
int runStatus(Invocation &invocation);
int runSend(Invocation &invocation);
int runCompare(Invocation &invocation);
int runApply(Invocation &invocation);
int runBench(Invocation &invocation);
int runHistory(Invocation &invocation);

// Runs vardexctl with its command line (the program's name first); returns the exit code.
int runVardexctl(const QStringList &arguments);
