// libFuzzer target: the input is the controller's output. It goes through the console buffer in a
// sequence of chunks, as the window receives it, and the interpreter's replies must match a plain
// reading of the whole text written here as simply as possible, whatever the chunks; no reply may
// hold more than a real reply can, the settings record must keep every field within its width, and
// every composer must keep its one-line framing for any value the check lets through.
// AddressSanitizer catches any read past the text (libFuzzer hands over a buffer of exactly the
// input's size). scripts/fuzz runs it on inputs of over 1 MB with limits of time and memory that a
// reader of the whole console on every chunk would exceed.
#include "invariant.h"
#include "processortime.h"
#include "composers.h"
#include "core/blocks.h"
#include "console/consolebuffer.h"
#include "core/replyinterpreter.h"
#include "core/settingsrecord.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

using Fields = std::vector<std::string>;


// ---- The reference reading: std::string and plain loops, nothing clever. ----

// Split at RS (0x1E): an empty field before an RS becomes " "; the last field stays as it is. At
// most `wanted` fields (0 for all): what follows the last one wanted is dropped.
Fields referenceSplit(std::string_view content, size_t wanted = 0)
{
    Fields fields;
    std::string current;
    for (const char c : content) {
        if (c != '\x1e') {
            current += c;
            continue;
        }
        fields.push_back(current.empty() ? std::string(" ") : current);
        current.clear();
        if (fields.size() == wanted)
            return fields;
    }
    fields.push_back(current);
    return fields;
}

struct Block {
    char start;
    char end;
    Reply::Kind kind;
    size_t needed;
};
const Block kBlocks[] = {{'*', '#', Reply::Kind::SettingsDump, 42},
                         {'!', '@', Reply::Kind::StatusBlock, 29},
                         {'^', '&', Reply::Kind::NumberList, 0}};

struct Reading {
    Reply::Kind kind;
    Fields fields;
    bool broken;
};

const size_t kMaxBlock = size_t(ReplyInterpreter::kMaxBlockBytes);

bool isRun(std::string_view bytes, char c)
{
    for (const char b : bytes) {
        if (b != c)
            return false;
    }
    return true;
}

// Every block of the text in order. A block ends where four of one kind's end character, the last
// of their run, are followed by two more bytes. Its start is the last start character before the
// marker, searched back no further than the end of the previous block and than the longest block.
// A broken block is kept only when it is the first of its kind since a good one.
std::vector<Reading> referenceReading(std::string_view text)
{
    std::vector<Reading> readings;
    size_t previousEnd = 0;
    bool reported[3] = {false, false, false};
    for (size_t end = 6; end <= text.size(); ++end) {
        const size_t marker = end - 6;
        if (marker < previousEnd)
            continue;
        for (int k = 0; k < 3; ++k) {
            const Block &block = kBlocks[k];
            if (!isRun(text.substr(marker, 4), block.end) || text[end - 2] == block.end)
                continue;
            size_t from = previousEnd;
            if (end > kMaxBlock && end - kMaxBlock > from)
                from = end - kMaxBlock;
            const size_t start = text.substr(from, marker - from).rfind(block.start);
            Reading reading{block.kind, {}, true};
            if (start != std::string_view::npos) {
                const std::string_view content = text.substr(from + start + 1, marker - from - start - 1);
                reading.fields = referenceSplit(content, block.needed);
                reading.broken = reading.fields.size() < block.needed;
            }
            previousEnd = end;
            if (!reading.broken)
                reported[k] = false;
            else if (std::exchange(reported[k], true))
                break;
            readings.push_back(reading);
            break;
        }
    }
    return readings;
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

// No reply holds more than the longest real reply: a field per byte of a whole console, or the
// whole console in one field, is what a reader without a bound does.
void checkBounded(const Reply &reply)
{
    qsizetype bytes = 0;
    for (const QByteArray &field : reply.fields)
        bytes += field.size();
    EXPECT(bytes <= ReplyInterpreter::kMaxBlockBytes);
    EXPECT(reply.fields.size() <= ReplyInterpreter::kMaxBlockBytes);
    const BlockKind *kind = blockKind(reply.kind);
    EXPECT(!kind || kind->fieldCount == 0 || reply.fields.size() <= kind->fieldCount);
}

// The chunks the output arrives in, drawn from a generator seeded with the input itself: mostly
// short reads as a serial port gives them, now and then a long one.
class Chunker {
public:
    explicit Chunker(std::string_view text)
    {
        for (const char c : text)
            m_state = (m_state ^ uint8_t(c)) * 0x100000001b3ull;
    }

    size_t next(size_t left)
    {
        m_state ^= m_state << 13;
        m_state ^= m_state >> 7;
        m_state ^= m_state << 17;
        const size_t size = (m_state & 15) == 0 ? 1 + (m_state >> 8) % 4096 : 1 + (m_state >> 8) % 48;
        return size < left ? size : left;
    }

private:
    uint64_t m_state = 0xcbf29ce484222325ull;
};

struct Seen {
    std::vector<Reply> blocks;
    size_t logins = 0;
};

// Feeds the text through one console buffer in the chunks given, reading after each one as the
// window does. The login prompt is yielded after exactly the chunks that leave the console ending
// in "----".
Seen readInChunks(std::string_view text, const std::vector<size_t> &chunkSizes, ConsoleBuffer &console)
{
    console.clear();
    ReplyInterpreter interpreter;
    Seen seen;
    size_t at = 0;
    for (const size_t size : chunkSizes) {
        console.append(QByteArrayView(text.data() + at, qsizetype(size)));
        at += size;
        bool login = false;
        for (Reply &reply : interpreter.read(console.bytes())) {
            if (reply.kind == Reply::Kind::LoginPrompt) {
                EXPECT(!login);
                login = true;
            } else {
                EXPECT(!login); // the prompt comes last
                seen.blocks.push_back(std::move(reply));
            }
        }
        EXPECT(login == text.substr(0, at).ends_with("----"));
        seen.logins += login;
    }
    EXPECT(at == text.size());
    EXPECT(view(console.bytes()) == text);
    return seen;
}

void checkSameBlocks(const std::vector<Reply> &actual, const std::vector<Reply> &expected)
{
    EXPECT(actual.size() == expected.size());
    for (size_t i = 0; i < actual.size(); ++i) {
        EXPECT(actual[i].kind == expected[i].kind);
        EXPECT(actual[i].fields == expected[i].fields);
        EXPECT(actual[i].error == expected[i].error);
    }
}

void checkSameLines(const ConsoleBuffer &a, const ConsoleBuffer &b)
{
    EXPECT(a.lineCount() == b.lineCount());
    for (qsizetype line = 0; line < a.lineCount(); ++line)
        EXPECT(a.lineStart(line) == b.lineStart(line));
}

// The input cut into values for every composer: where the check lets them through, the command
// is one line and each value stays in its place.
void checkComposers(std::string_view text, Chunker &chunker)
{
    size_t at = 0;
    for (const Composer &composer : everyComposer()) {
        QList<QByteArray> values;
        for (qsizetype i = 0; i < composer.values.size(); ++i) {
            const size_t size = at < text.size() ? chunker.next(text.size() - at) % 64 : 0;
            values.append(QByteArray(text.data() + at, qsizetype(size)));
            at += size;
        }
        EXPECT(!brokenFraming(composer, values));
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static ProcessorTimeLimit limit;
    const ProcessorTimeLimit::Armed armed(limit);
    const QByteArrayView text(reinterpret_cast<const char *>(data), qsizetype(size));
    const std::string_view plain(reinterpret_cast<const char *>(data), size);

    // Read at once, against the reference.
    ReplyInterpreter whole;
    std::vector<Reply> once;
    for (Reply &reply : whole.read(text)) {
        if (reply.kind != Reply::Kind::LoginPrompt)
            once.push_back(std::move(reply));
    }
    const std::vector<Reading> expected = referenceReading(plain);
    EXPECT(once.size() == expected.size());
    for (size_t i = 0; i < once.size(); ++i) {
        EXPECT(once[i].kind == expected[i].kind);
        EXPECT(sameFields(once[i].fields, expected[i].fields));
        EXPECT(once[i].error.isEmpty() == !expected[i].broken);
        checkBounded(once[i]);
        if (once[i].kind == Reply::Kind::SettingsDump && once[i].error.isEmpty())
            checkSettingsRecord(once[i].fields);
        // A block built from the fields read reads back as the same fields: what the simulator
        // and the tests send is what the interpreter takes in.
        if (once[i].error.isEmpty()) {
            const std::vector<Reading> again =
                referenceReading(view(formatBlock(*blockKind(once[i].kind), once[i].fields)));
            EXPECT(again.size() == 1 && sameFields(once[i].fields, again[0].fields));
        }
    }

    // In chunks through the console buffer: the same blocks, and the same lines as the console
    // read at once shows.
    Chunker chunker(plain);
    std::vector<size_t> chunkSizes;
    for (size_t left = size; left > 0; left -= chunkSizes.back())
        chunkSizes.push_back(chunker.next(left));
    // A console of 64 KiB to start with grows like any other, without taking the window's
    // 64 MB up front for every input.
    constexpr qsizetype kConsoleStart = 64 * 1024;
    ConsoleBuffer inChunks(kConsoleStart);
    checkSameBlocks(readInChunks(plain, chunkSizes, inChunks).blocks, once);
    ConsoleBuffer atOnce(kConsoleStart);
    atOnce.append(text);
    checkSameLines(inChunks, atOnce);
    // And byte by byte, the hardest cut: a read of the whole console per chunk here would take
    // hours for an input of a megabyte.
    checkSameBlocks(readInChunks(plain, std::vector<size_t>(size, 1), inChunks).blocks, once);
    checkSameLines(inChunks, atOnce);
    if (size <= 4096) {
        // The splitter and the record take any text in any field, and the record cuts each to
        // its width.
        EXPECT(sameFields(splitFields(text), referenceSplit(plain)));
        checkSettingsRecord(splitFields(text));
    }

    checkComposers(plain, chunker);
    return 0;
}
