#pragma once

#include <QByteArray>
#include <QString>

// Files the program reads that someone else may have put in place: a profile, a table of unit
// values, the record of its rows, a code file. Each is opened without waiting (a named pipe would
// wait for a writer, a device for data), checked on what was opened, so that nothing swapped in
// after a look at the name is read, and read from that descriptor.
struct FileRead {
    enum class Outcome { Read, OpenFailed, NotRegular, ReadFailed };
    Outcome outcome = Outcome::OpenFailed;
    QByteArray bytes; // at most the limit asked for; what was read
    int error = 0;    // the errno of an open, a check or a read that failed
    unsigned mode = 0; // st_mode of what was opened, once it was checked
};

// Reads at most limit bytes of fileName. A caller that must tell a file larger than it takes asks
// for one byte more than it takes.
FileRead readRegularFile(const QString &fileName, qint64 limit);
