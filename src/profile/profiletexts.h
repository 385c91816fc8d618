#pragma once

#include "profile/profileverdict.h"

#include <QString>

// Every sentence a person reads about a profile's plan or a write's result, for the window and
// vardexctl alike, with the Polish plural of each count.

QString fieldCountText(qsizetype count);   // "1 pole", "2 pola", "5 pól"
QString commandCountText(qsizetype count); // "1 polecenie", "2 polecenia", "5 poleceń"

// The field as a person knows it: "HTTPURL (Adres URL)".
QString fieldTitle(SettingsField field);
// "NUMBER3 (Numer 3)": a slot of the number list as the plan and the result name it.
QString numberTitle(int slot);
// What the plan does to the number list, a sentence with a space before it.
QString numbersText(const ProfilePlan &plan);

// What the plan will do, in one paragraph under the preview.
QString planStatus(const ProfilePlan &plan);
// The fields no command can carry, with why, before anything is written: "Tych pól nie da się
// przenieść: …"; empty when there are none.
QString unportableText(const ProfilePlan &plan);
// The action of a field with why: "nie do zapisania: sterownik nie ma polecenia…".
QString actionText(const FieldPlan &field);
QString actionText(const NumberPlan &slot);
// The plan as vardexctl lists it: each field written, or differing and not written, with what
// would change and why, then the counts.
QString planText(const ProfilePlan &plan);

// An action and a verdict as people read them ("zapisz", "potwierdzone") and as programs do
// ("write", "confirmed": stable ASCII identifiers for reports and --json).
QString actionName(FieldAction action);
QString actionId(FieldAction action);
QString verdictName(FieldVerdict verdict);
QString verdictId(FieldVerdict verdict);
// What the verification found in one field: "różni się: urządzenie podaje „…”".
QString fieldResultText(SettingsField field, const FieldResult &result);
// The same for a slot of the number list.
QString numberResultText(const FieldResult &result);
// What happened, in one paragraph: the verdict, what was confirmed, sent or not sent, and the
// writer's detail when it has one (why it stopped).
QString resultSummary(const ProfileResult &result, const QString &detail = {});
// The result as vardexctl lists it: every field written with what was found, then the summary.
QString resultText(const ProfileResult &result);

// Each failing field with what was found: "HTTPURL (różni się)".
QStringList failingTexts(const QList<FailingField> &failing);

// Why a unit failed, in one short line for the bench's operator, with what to do:
// "zniknęła w trakcie zapisu (12 z 24 poleceń) — podłącz ponownie".
QString unitFailText(const ProfileResult &result);
