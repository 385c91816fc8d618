// libFuzzer target: the input is a settings file. It goes through the one loader the overview,
// vardexctl and the simulator read settings files with, from a file in memory, and through the
// parser the loader uses. Whatever the bytes, neither may crash, throw or hang; a refusal always
// says why, in a sentence free of control characters; the loader gives the parser's verdict and
// the file's bytes unchanged; a document that is taken keeps every value within its field's
// width, and its values written into a document again read back byte for byte. scripts/fuzz runs
// it with fuzz/settings.dict, the format's keys.
#include "invariant.h"
#include "processortime.h"
#include "settingsfile/settingsdocument.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

void expectSameValues(const SettingsRecord &a, const SettingsRecord &b)
{
    for (const SettingsFieldInfo &row : kSettingsFields)
        EXPECT(a.value(row.field) == b.value(row.field));
}

// The input as a regular file that exists only in memory, loaded by its name under /proc.
ParsedSettings loadFromFile(QByteArrayView bytes)
{
    const int fd = ::memfd_create("settings.json", MFD_CLOEXEC);
    EXPECT(fd >= 0);
    EXPECT(::write(fd, bytes.data(), size_t(bytes.size())) == ssize_t(bytes.size()));
    ParsedSettings loaded = loadSettingsDocument(QStringLiteral("/proc/self/fd/%1").arg(fd));
    ::close(fd);
    return loaded;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static ProcessorTimeLimit limit;
    const ProcessorTimeLimit::Armed armed(limit);
    const QByteArrayView bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const ParsedSettings parsed = parseSettingsDocument(bytes);
    EXPECT(parsed.snapshot.has_value() == parsed.error.isEmpty());
    // The reason goes to a terminal and a message box: nothing from the file may bring a control
    // character into it.
    for (const QChar c : parsed.error)
        EXPECT(c.unicode() >= 0x20 && c.unicode() != 0x7f);

    const ParsedSettings loaded = loadFromFile(bytes);
    EXPECT(!loaded.missing);
    // scripts/fuzz keeps inputs far below the loader's size limit.
    EXPECT(loaded.bytes == bytes);
    EXPECT(loaded.error == parsed.error);
    EXPECT(loaded.snapshot.has_value() == parsed.snapshot.has_value());
    if (!parsed.snapshot)
        return 0;
    expectSameValues(loaded.snapshot->values, parsed.snapshot->values);

    for (const SettingsFieldInfo &row : kSettingsFields)
        EXPECT(parsed.snapshot->values.value(row.field).size() <= row.width);
    // The values in a document of their own (with a time of reading every writer gives) read back
    // byte for byte, whatever their bytes: the hex form carries what UTF-8 cannot.
    const SettingsSnapshot values{parsed.snapshot->values, QDateTime::fromSecsSinceEpoch(0, Qt::UTC), parsed.snapshot->program};
    const ParsedSettings again = parseSettingsDocument(settingsDocument(values, values.program));
    EXPECT(again.snapshot.has_value());
    expectSameValues(again.snapshot->values, values.values);
    EXPECT(again.snapshot->program == values.program);
    return 0;
}
