#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringList>

struct BenchTally;
struct BenchUnit;

// The bench's sentences, the same in every face.

// The unit's number as every line and report name gives it: "u07".
QString unitTag(int number);
// "06:12:01 u03 /dev/ttyACM0 2341:8036 SN 0123 „Pompa 3”: PASS" (or ": FAIL: why — what to do").
QString unitLineText(const BenchUnit &unit);
// "Jednostek: 3, PASS: 2, FAIL: 1 (u02)."
QString summaryText(const BenchTally &tally);
// "Czekam na sterownik (how)…"
QString waitingText(const QString &howToStop);
QString unplugText(int number, const QString &path);
QString leftAloneText(const QStringList &ports);
// A port that appeared while another part of the program (holder, as portHolderName names it) has it.
QString heldPortText(const QString &port, const QString &holder);
// The unit's line and the summary for programs.
QJsonObject unitJson(const BenchUnit &unit);
QJsonObject summaryJson(const BenchTally &tally, int exitStatus);
