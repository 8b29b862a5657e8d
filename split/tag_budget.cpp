/*
 * Decides how much of a source's leading ID3v2 tag fits a byte budget and, where needed, builds a
 * smaller copy of the tag in memory. The tag header is checked first, then the frames are walked
 * in order through one reader that serves bytes from the file or from a resynchronised copy. The
 * walk records only the ranges of the frames that fit and reports the others as skipped. The kept
 * ranges are read again afterwards to assemble the copy, so the open file must outlast the walk.
 */
#include "split/tag_budget.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <fstream>

namespace coupilo::split {
namespace {

constexpr std::uint64_t kHeaderBytes = 10;
constexpr std::size_t kInflateChunkBytes = 64 * 1024;

using Bytes = std::vector<std::uint8_t>;

// The caller makes sure that `count` bytes exist from `at`; nothing is checked here. More than
// four bytes would push the first ones out of the result.
std::uint32_t BigEndian(const Bytes& b, std::size_t at, std::size_t count) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < count; ++i) {
        value = (value << 8) | b[at + i];
    }
    return value;
}

// Seven bits a byte; a value with a byte of eight bits is read as a plain
// big-endian number, as the tag reader does.
std::uint32_t SyncSafe(const Bytes& b, std::size_t at) {
    // 00 00 02 01 gives 2 * 128 + 1 = 257, while 00 00 01 80 has a byte of eight bits and gives
    // 384.
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < 4; ++i) {
        if ((b[at + i] & 0x80) != 0) {
            return BigEndian(b, at, 4);
        }
        value = (value << 7) | b[at + i];
    }
    return value;
}

// FF 00 read as FF.
Bytes Resynchronised(const Bytes& data) {
    Bytes out;
    out.reserve(data.size());
    for (std::size_t i = 0; i < data.size(); ++i) {
        out.push_back(data[i]);
        // Only the one zero after FF is dropped, so FF 00 00 becomes FF 00. An FF at the very end
        // is kept as it is.
        if (data[i] == 0xFF && i + 1 < data.size() && data[i + 1] == 0x00) {
            ++i;
        }
    }
    return out;
}

// The bytes after the tag's header, from the file, or from memory once the
// whole tag has been resynchronised.
class TagBody {
public:
    TagBody(std::ifstream& file, std::uint64_t size) : m_file(&file), m_size(size) {}
    // The size is taken from m_bytes after the move, which works because m_bytes is declared
    // before m_size and so is initialised first.
    explicit TagBody(Bytes bytes) : m_bytes(std::move(bytes)), m_size(m_bytes.size()) {}

    std::uint64_t Size() const { return m_size; }

    // At most `count` bytes from `at`; fewer past the end.
    Bytes Read(std::uint64_t at, std::uint64_t count) const {
        if (at >= m_size) {
            return {};
        }
        // `at` is below m_size here, so the subtraction cannot wrap, and the cap keeps a huge
        // declared size from becoming a huge allocation.
        count = std::min(count, m_size - at);
        if (m_file == nullptr) {
            return Bytes(m_bytes.begin() + static_cast<std::ptrdiff_t>(at),
                         m_bytes.begin() + static_cast<std::ptrdiff_t>(at + count));
        }
        Bytes out(static_cast<std::size_t>(count));
        // An earlier read that met the end of the file leaves the stream in a failed state, in
        // which the seek would not work.
        m_file->clear();
        m_file->seekg(static_cast<std::streamoff>(kHeaderBytes + at));
        m_file->read(reinterpret_cast<char*>(out.data()), static_cast<std::streamsize>(count));
        // A file that gives less than asked shortens the result, so callers test the size they
        // got.
        out.resize(static_cast<std::size_t>(std::max<std::streamsize>(m_file->gcount(), 0)));
        return out;
    }

private:
    std::ifstream* m_file = nullptr;
    Bytes m_bytes;
    std::uint64_t m_size = 0;
};

bool IsFrameId(const Bytes& id, std::size_t length) {
    // A read cut short by the end of the tag fails here, which lets callers pass whatever Read
    // returned.
    if (id.size() != length) {
        return false;
    }
    return std::all_of(id.begin(), id.end(), [](std::uint8_t c) {
        return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    });
}

// What inflating `data` gives, counted up to `limit` + 1 bytes and held in
// one chunk at a time.
std::uint64_t InflatedBytes(const Bytes& data, std::uint64_t limit) {
    z_stream stream{};
    if (inflateInit(&stream) != Z_OK) {
        return 0;
    }
    std::array<unsigned char, kInflateChunkBytes> chunk;
    stream.next_in = const_cast<Bytef*>(data.data());
    stream.avail_in = static_cast<uInt>(data.size());
    std::uint64_t total = 0;
    // A result above `limit` means only "too much": the count can overshoot by up to a chunk. With
    // a limit of 100000, two full chunks give 131072 and the loop ends.
    while (total <= limit) {
        stream.next_out = chunk.data();
        stream.avail_out = static_cast<uInt>(chunk.size());
        const int status = inflate(&stream, Z_NO_FLUSH);
        total += chunk.size() - stream.avail_out;
        if (status != Z_OK) {  // the end, an error, or no progress left
            break;
        }
    }
    inflateEnd(&stream);
    return total;
}

struct FrameHeader {
    std::string id;
    std::uint64_t size = 0;  // after the header
    bool compressed = false;
    bool encrypted = false;
    bool unsynchronised = false;
    bool lengthIndicated = false;
};

FrameHeader ReadFrameHeader(const TagBody& body, std::uint64_t at, int version, std::uint64_t headerBytes) {
    const Bytes h = body.Read(at, headerBytes);
    FrameHeader frame;
    if (h.size() < headerBytes) {
        // The empty id fails IsFrameId, which ends the caller's walk.
        return frame;
    }
    const std::size_t idLength = version < 3 ? 3 : 4;
    frame.id.assign(h.begin(), h.begin() + static_cast<std::ptrdiff_t>(idLength));
    if (version < 3) {
        frame.size = BigEndian(h, 3, 3);
        return frame;
    }
    if (version == 3) {
        frame.size = BigEndian(h, 4, 4);
        frame.compressed = (h[9] & 0x80) != 0;
        frame.encrypted = (h[9] & 0x40) != 0;
        return frame;
    }
    frame.size = SyncSafe(h, 4);
    // Sizes written as plain numbers in a 2.4 tag: the plain reading is taken
    // when only it lands on a frame.
    if (frame.size > 127 && !IsFrameId(body.Read(at + frame.size + headerBytes, 4), 4)) {
        const std::uint64_t plain = BigEndian(h, 4, 4);
        if (IsFrameId(body.Read(at + plain + headerBytes, 4), 4)) {
            frame.size = plain;
        }
    }
    frame.compressed = (h[9] & 0x08) != 0;
    frame.encrypted = (h[9] & 0x04) != 0;
    frame.unsynchronised = (h[9] & 0x02) != 0;
    frame.lengthIndicated = (h[9] & 0x01) != 0;
    return frame;
}

}  // namespace

BudgetedTag BudgetId3v2Tag(const std::filesystem::path& source, std::uint64_t budgetBytes) {
    BudgetedTag result;
    std::ifstream file(source, std::ios::binary);
    if (!file) {
        return result;
    }
    Bytes header(kHeaderBytes);
    file.read(reinterpret_cast<char*>(header.data()), static_cast<std::streamsize>(header.size()));
    // The size bytes are all below 0x80 past this check, so SyncSafe takes its seven-bit reading
    // and the tag size stays under 2^28.
    if (file.gcount() != static_cast<std::streamsize>(kHeaderBytes) || header[0] != 'I' || header[1] != 'D' ||
        header[2] != '3' || header[3] < 2 || header[3] > 4 || header[4] == 0xFF ||
        std::any_of(header.begin() + 6, header.end(), [](std::uint8_t b) { return b >= 0x80; })) {
        return result;
    }
    const int version = header[3];
    const std::uint8_t flags = header[5];
    const std::uint64_t tagSize = SyncSafe(header, 6);
    std::error_code error;
    const std::uint64_t fileSize = std::filesystem::file_size(source, error);
    if (error || tagSize == 0) {
        return result;
    }
    // A file shorter than its tag declares limits what can be read; the declared size still
    // decides about the rebuild.
    const std::uint64_t available = std::min(tagSize, fileSize > kHeaderBytes ? fileSize - kHeaderBytes : 0);
    // The reader takes the tag in one block of its declared size.
    bool rebuild = tagSize > budgetBytes;

    // In 2.4 the frames are resynchronised one by one instead, since their sizes count the stored
    // bytes.
    const bool wholeTagUnsynchronised = (flags & 0x80) != 0 && version <= 3;
    std::optional<TagBody> decoded;
    if (wholeTagUnsynchronised) {
        // Resynchronising needs the whole body in memory, so a body over the budget is given up as
        // one skipped entry, with no bytes as its replacement.
        if (available > budgetBytes) {
            result.skipped.push_back({"ID3v2", tagSize});
            result.rebuilt = Bytes{};
            return result;
        }
        TagBody raw(file, available);
        decoded.emplace(Resynchronised(raw.Read(0, available)));
    }
    const TagBody body = decoded ? std::move(*decoded) : TagBody(file, available);

    const std::uint64_t frameHeaderBytes = version < 3 ? 6 : 10;
    std::uint64_t position = 0;
    std::uint64_t length = tagSize;
    Bytes extended;
    if ((flags & 0x40) != 0) {
        const Bytes sizeBytes = body.Read(0, 4);
        if (sizeBytes.size() == 4) {
            const std::uint64_t extendedSize = SyncSafe(sizeBytes, 0);
            if (extendedSize <= body.Size()) {
                // Held so that the copy can carry it unchanged, as its flag stays set in the
                // copied header.
                extended = body.Read(0, extendedSize);
                position += extendedSize;
                length -= std::min(length, extendedSize);
            }
        }
    }
    if (version == 4 && (flags & 0x10) != 0 && length >= kHeaderBytes) {
        length -= kHeaderBytes;  // the footer
    }

    struct Kept {
        std::uint64_t at;
        std::uint64_t bytes;
    };
    std::vector<Kept> kept;
    std::uint64_t used = 0;
    // The first test keeps the unsigned subtraction in the second from wrapping.
    while (length > frameHeaderBytes && position < length - frameHeaderBytes) {
        const Bytes first = body.Read(position, 1);
        if (first.empty() || first[0] == 0) {
            break;  // padding
        }
        const FrameHeader frame = ReadFrameHeader(body, position, version, frameHeaderBytes);
        const std::uint64_t left = body.Size() > position ? body.Size() - position : 0;
        // A length indicator takes the first four bytes of the frame's data, so a frame with no
        // more than that is empty.
        const std::uint64_t minimum = frame.lengthIndicated ? 4 : 0;
        if (!IsFrameId(Bytes(frame.id.begin(), frame.id.end()), version < 3 ? 3 : 4) ||
            frame.size <= minimum || frame.size > left) {
            break;  // where the reader stops too
        }
        const std::uint64_t whole = frameHeaderBytes + frame.size;
        // `used` grows only by amounts that fit the room left, so it never passes the budget and
        // this cannot wrap. It counts frame contents without their headers.
        const std::uint64_t room = budgetBytes - used;
        std::uint64_t takes = frame.size;
        std::uint64_t claimed = frame.size;
        bool fits = frame.size <= room;
        // Compressed data is read only when its stored size already fits. An encrypted frame
        // cannot be inflated and counts as stored.
        if (fits && frame.compressed && !frame.encrypted && frame.size > 4) {
            Bytes data = body.Read(position + frameHeaderBytes, frame.size);
            if (version == 4 && (frame.unsynchronised || (flags & 0x80) != 0)) {
                data = Resynchronised(data);
            }
            if (data.size() > 4) {
                // What the frame inflates to counts, never what it declares:
                // the reader inflates the data whole, whatever the header says.
                claimed = version == 3 ? BigEndian(data, 0, 4) : SyncSafe(data, 0);
                // The four bytes before the zlib data hold the declared size. A frame of 2000
                // stored bytes that inflates to 5000000 is skipped when the room is 1000000.
                takes = InflatedBytes(Bytes(data.begin() + 4, data.end()), room);
                fits = takes <= room;
            }
        }
        if (fits) {
            used += takes;
            kept.push_back({position, whole});
        } else {
            // `claimed` is only what the skipped entry reports: the declared inflated size where
            // it can be read, else the stored size.
            Bytes prefix;
            if (frame.compressed && !frame.encrypted) {
                prefix = body.Read(position + frameHeaderBytes, 4);
            }
            if (prefix.size() == 4) {
                claimed = version == 3 ? BigEndian(prefix, 0, 4) : SyncSafe(prefix, 0);
            }
            result.skipped.push_back({frame.id, claimed});
            rebuild = true;
        }
        // A skipped frame does not end the walk. With a budget of 1000, frames of 600, 500 and 300
        // bytes keep the first and third, using 900.
        position += whole;
    }
    // A tag larger than the budget is rebuilt even if every frame fitted, as the copy leaves out
    // the padding.
    if (!rebuild) {
        return result;
    }
    Bytes tag(header.begin(), header.end());
    if (wholeTagUnsynchronised) {
        // The kept frames come from the resynchronised body, so with this flag left set a reader
        // would resynchronise them a second time.
        tag[5] &= static_cast<std::uint8_t>(~0x80);
    }
    tag[5] &= static_cast<std::uint8_t>(~0x10);  // no footer in the copy
    tag.insert(tag.end(), extended.begin(), extended.end());
    for (const Kept& frame : kept) {
        const Bytes bytes = body.Read(frame.at, frame.bytes);
        tag.insert(tag.end(), bytes.begin(), bytes.end());
    }
    const std::uint64_t size = tag.size() - kHeaderBytes;
    for (int i = 0; i < 4; ++i) {
        // Seven bits a byte, highest first: 257 is written as 00 00 02 01.
        tag[6 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>((size >> (7 * (3 - i))) & 0x7F);
    }
    result.rebuilt = std::move(tag);
    return result;
}

}  // namespace coupilo::split
