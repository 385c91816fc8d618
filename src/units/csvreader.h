#pragma once

#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// A CSV file as a spreadsheet saves it (RFC 4180): records end with CR LF or LF, fields are
// separated by "," or ";" (whichever the first record uses outside quotes; "," when neither), a
// field in double quotes may hold the separator, line ends and "" for a quote. UTF-8, a byte-order
// mark at the start allowed. A blank line is no record.
struct CsvRecords {
    QList<QStringList> records;
    QList<int> lines; // the line of the file where each record starts, counted from 1
    QChar separator = u',';
    std::optional<QString> error; // why the file is not CSV (Polish), naming the line
};

CsvRecords readCsv(QByteArrayView bytes);
