// libFuzzer target: the input is the console text. The interpreter's result must match a plain
// reading of the text's end written here as simply as possible, the settings record must keep
// every field within its width, and AddressSanitizer catches any read past the text (libFuzzer
// hands over a buffer of exactly the input's size).
#include "core/blocks.h"
#include "core/replyinterpreter.h"
#include "core/settingsrecord.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace {

using Fields = std::vector<std::string>;

[[noreturn]] void broken(const char *what, int line)
{
    std::fprintf(stderr, "fuzz_replies.cpp:%d: invariant broken: %s\n", line, what);
    std::abort();
}
#define EXPECT(condition)                                                                                    \
    do {                                                                                                     \
        if (!(condition))                                                                                    \
            broken(#condition, __LINE__);                                                                    \
    } while (false)

// ---- The reference reading: std::string and plain loops, nothing clever. ----

// Split at RS (0x1E): an empty field before an RS becomes " "; the last field stays as it is.
Fields referenceSplit(std::string_view content)
{
    Fields fields;
    std::string current;
    for (const char c : content) {
        if (c != '\x1e') {
            current += c;
        } else {
            fields.push_back(current.empty() ? std::string(" ") : current);
            current.clear();
        }
    }
    fields.push_back(current);
    return fields;
}

struct Reading {
    Reply::Kind kind = Reply::Kind::Nothing;
    Fields fields;
    size_t needed = 0; // fields a complete block has
};

Reading referenceReading(std::string_view text)
{
    const size_t len = text.size();
    if (len >= 4 && text.substr(len - 4) == "----")
        return {Reply::Kind::LoginPrompt, {}, 0};
    struct Block {
        char start;
        char end;
        Reply::Kind kind;
        size_t needed;
    };
    const Block blocks[] = {{'*', '#', Reply::Kind::SettingsDump, 42},
                            {'!', '@', Reply::Kind::StatusBlock, 29},
                            {'^', '&', Reply::Kind::NumberList, 0}};
    if (len < 6)
        return {};
    for (const Block &block : blocks) {
        // The end marker is the four bytes before the last two.
        if (text.substr(len - 6, 4) != std::string(4, block.end))
            continue;
        // The content runs from after the last start byte to four before the last end byte.
        const size_t start = text.rfind(block.start);
        const size_t end = text.rfind(block.end);
        std::string_view content;
        if (start != std::string_view::npos && end >= start + 5)
            content = text.substr(start + 1, end - start - 4);
        return {block.kind, referenceSplit(content), block.needed};
    }
    return {};
}

// The GPRS setting: first and last byte skipped, quotes dropped, pieces split at commas; the
// first three pieces, missing ones empty.
Fields referenceGprs(std::string_view stored)
{
    Fields pieces(1);
    for (size_t i = 1; i + 1 < stored.size(); ++i) {
        if (stored[i] == ',')
            pieces.emplace_back();
        else if (stored[i] != '"')
            pieces.back() += stored[i];
    }
    pieces.resize(3);
    return pieces;
}

// How many bytes each settings field keeps, in dump order.
constexpr size_t kWidths[42] = {100, 4,   4,   10,  1,   1,   32,  100, 10,  100, 100, 100, 100, 100,
                                100, 100, 100, 100, 3,   30,  100, 100, 100, 100, 100, 100, 100, 100,
                                100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 200};

// ---- Checks ----

std::string_view view(const QByteArray &bytes)
{
    return {bytes.constData(), size_t(bytes.size())};
}

bool sameFields(const QList<QByteArray> &actual, const Fields &expected)
{
    if (size_t(actual.size()) != expected.size())
        return false;
    for (size_t i = 0; i < expected.size(); ++i) {
        if (view(actual[qsizetype(i)]) != expected[i])
            return false;
    }
    return true;
}

void checkSettingsRecord(const QList<QByteArray> &fields)
{
    SettingsRecord record;
    record.storeDump(fields);
    for (int i = 0; i < kSettingsFieldCount; ++i) {
        EXPECT(size_t(kSettingsFields[size_t(i)].width) == kWidths[i]);
        const std::string_view stored = view(record.value(static_cast<SettingsField>(i)));
        EXPECT(stored.size() <= kWidths[i]);
        const std::string_view given = i < fields.size() ? view(fields[i]) : std::string_view();
        EXPECT(stored == given.substr(0, kWidths[i]));
    }
    const std::string_view gprs = view(record.value(SettingsField::GPRSAPN));
    const GprsPieces pieces = splitGprs(QByteArrayView(gprs.data(), qsizetype(gprs.size())));
    const Fields expected = referenceGprs(gprs);
    EXPECT(view(pieces.apn) == expected[0]);
    EXPECT(view(pieces.user) == expected[1]);
    EXPECT(view(pieces.password) == expected[2]);
}

const BlockKind *blockKind(Reply::Kind kind)
{
    switch (kind) {
    case Reply::Kind::SettingsDump:
        return &kSettingsDump;
    case Reply::Kind::StatusBlock:
        return &kStatusBlock;
    case Reply::Kind::NumberList:
        return &kNumberList;
    default:
        return nullptr;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArrayView text(reinterpret_cast<const char *>(data), qsizetype(size));
    const std::string_view plain(reinterpret_cast<const char *>(data), size);

    const Reply reply = interpretTail(text);
    const Reading expected = referenceReading(plain);
    EXPECT(reply.kind == expected.kind);
    EXPECT(sameFields(reply.fields, expected.fields));
    // A block short of fields is reported, and only then.
    EXPECT(reply.error.isEmpty() == (expected.fields.size() >= expected.needed));

    // The splitter on the raw text: one field more than separators, each as the reference has it.
    EXPECT(sameFields(splitFields(text), referenceSplit(plain)));

    if (reply.kind == Reply::Kind::SettingsDump)
        checkSettingsRecord(reply.fields);
    // The record also takes any text in any field, and cuts it to the field's width.
    checkSettingsRecord(splitFields(text));

    // A block built from the fields read reads back as the same fields: what the simulator and
    // the tests send is what the interpreter takes in.
    if (const BlockKind *kind = blockKind(reply.kind)) {
        const QByteArray rebuilt = formatBlock(*kind, reply.fields);
        const Reply again = interpretTail(rebuilt);
        EXPECT(again.kind == reply.kind);
        EXPECT(again.fields == reply.fields);
    }
    return 0;
}
