#pragma once

#include <QDateTime>
#include <QHash>
#include <QJsonArray>
#include <QList>
#include <QString>
#include <QStringList>

// One unit taken: what it is, and PASS or FAIL with why.
struct BenchUnit {
    int number = 0;
    QString path;
    QString identity;     // its USB identity as a line shows it, or ""
    QString serialNumber; // its USB serial number, or ""
    bool usb = false;
    int earlierUnit = 0; // the same USB serial number was this unit before; 0: new
    QString name;
    bool pass = false;
    bool interrupted = false;
    bool stillPlugged = false; // it was there when its result came
    QDateTime time;            // when the bench took it
    QJsonArray failing;        // {field, result} of each field that failed
    QStringList failingFields; // their names
    QString outcome;           // how the write ended, or why nothing was written: a stable identifier
    int exitStatus = 0;        // what apply would have exited with
    QString reportError;
    QString message;
    QString failText; // the reason and what to do, in a few words
    QString reportFile;
    QString historyNote; // the history waits for its server, or was not kept
    int row = 0;         // the row of the table of unit values it got; 0: none
};

// The batch so far.
struct BenchTally {
    int units = 0;
    int passed = 0;
    QList<int> failed; // the numbers of the units that failed
    QHash<QString, int> unitOfSerial; // USB serial number: the unit it first was in this batch
};
