#pragma once

#include <QString>

// What vardexctl's exit status tells a script. The numbers are documented in the manual page and
// the README: never renumber one.
enum class ExitStatus {
    Success = 0,     // done; also a dry run
    Difference = 1,  // a difference found, or a write not confirmed
    Usage = 2,       // bad usage: unknown option, missing argument, several ports to choose from
    Device = 3,      // the device could not be opened, or was lost
    Refused = 4,     // a value or a profile was refused before anything was written
    OutputFailed = 4, // standard output (or a report) could not be written: a full disk, a closed file
    NoAnswer = 5,    // the controller did not answer in time
    Login = 6,       // the controller asked for its code and none was given, or it refused it
    Interrupted = 130, // Ctrl+C (SIGINT) or SIGTERM stopped a one-off command, as shells count it
};

// Why a command stopped: the status to exit with and the message for the user (no secrets).
struct Failure {
    ExitStatus status;
    QString message;
};

inline int exitCode(ExitStatus status)
{
    return static_cast<int>(status);
}
