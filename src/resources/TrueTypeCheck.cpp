// TrueType checks: each read below mirrors one that stb_truetype makes for the font's set-up, the
// glyph lookup, the horizontal metrics, the glyph box and the outline, but bounded by the table it
// belongs to and by the file.
#include "resources/TrueTypeCheck.h"

#include <cmath>
#include <algorithm>
#include <cstring>
#include <limits>
#include <unordered_map>
#include <vector>

namespace truetype_check {
namespace {

// Walks a font's bytes along the path stb_truetype would take and reports whether that walk stays
// in bounds. Check builds a Checker for one call; Run finds the tables, takes counts and formats
// from them, picks the cmap subtable, then follows codes 32 to 127 from glyph index to metrics,
// outline and bitmap box, and stops at the first failure. Numbers are read through U8, U16, S16
// and U32, which test a half-open Range of absolute file offsets, so a read cannot stray into a
// neighbouring table. Later steps use members that earlier ones filled, so the order in Run
// matters.
struct Range {
    std::uint64_t begin = 0;
    std::uint64_t end = 0;  // one past the last byte
    // The subtraction comes after offset <= end, so it cannot wrap, and offset + bytes is never
    // formed, so a huge offset cannot overflow into a passing value. With begin 100 and end 110,
    // offset 108 holds 2 bytes but not 3. Zero bytes at offset 110 also pass.
    bool Holds(std::uint64_t offset, std::uint64_t bytes) const {
        return offset >= begin && offset <= end && bytes <= end - offset;
    }
};

// Cost and extent of one glyph with its parts expanded. A part used twice counts twice, because
// stb parses it again for each use.
struct GlyphInfo {
    std::uint64_t vertices = 0;
    std::uint64_t parts = 1;   // outlines stb parses for it, itself included
    double maxCoordinate = 0;  // the largest |x| or |y| of its points
};

// Holds the state of one check: the table ranges, the few header values, and the results for
// glyphs already walked. It borrows the bytes, which must outlive it.
class Checker {
public:
    Checker(const std::uint8_t* data, std::size_t size) : m_Data(data), m_File{0, size} {}

    Result Run(float pixelHeight, int padding, int maxBitmapSide);

private:
    // The readers return false and leave v untouched when the bytes are not inside both the given
    // range and the file. Callers that ignore the result have already proved that the bytes are
    // there.
    bool U8(const Range& in, std::uint64_t at, std::uint32_t& v) const {
        if (!in.Holds(at, 1) || !m_File.Holds(at, 1)) return false;
        v = m_Data[at];
        return true;
    }
    bool U16(const Range& in, std::uint64_t at, std::uint32_t& v) const {
        if (!in.Holds(at, 2) || !m_File.Holds(at, 2)) return false;
        // Font numbers are big-endian, so the bytes are joined by hand: 0x01 0x2C gives 300 on any
        // host.
        v = static_cast<std::uint32_t>(m_Data[at]) << 8 | m_Data[at + 1];
        return true;
    }
    bool S16(const Range& in, std::uint64_t at, std::int32_t& v) const {
        std::uint32_t u = 0;
        if (!U16(in, at, u)) return false;
        // Going through 16 bits restores the sign: 0xFFFE becomes -2, not 65534.
        v = static_cast<std::int16_t>(static_cast<std::uint16_t>(u));
        return true;
    }
    bool U32(const Range& in, std::uint64_t at, std::uint32_t& v) const {
        std::uint32_t hi = 0, lo = 0;
        if (!U16(in, at, hi) || !U16(in, at + 2, lo)) return false;
        v = hi << 16 | lo;
        return true;
    }

    // The first directory entry with the tag, as stb finds it; false when it is missing (stb
    // reads an offset of 0 as missing) or does not lie inside the file.
    bool FindTable(const char* tag, Range& table) const;
    bool PickCmapSubtable();
    bool GlyphIndex(std::uint32_t code, std::int32_t& glyph) const;
    bool CheckHMetrics(std::int32_t glyph) const;
    // The glyph's outline range in glyf; empty (begin == end) when stb finds no outline.
    bool GlyphRange(std::int64_t glyph, Range& outline) const;
    bool CheckGlyph(std::int64_t glyph, int depth, GlyphInfo& info);
    bool CheckSimple(const Range& outline, std::int32_t contours, GlyphInfo& info) const;
    bool CheckComposite(const Range& outline, int depth, GlyphInfo& info);

    const std::uint8_t* m_Data;
    Range m_File;
    Range m_Cmap, m_Head, m_Hhea, m_Hmtx, m_Maxp, m_Loca, m_Glyf;
    // Offset of the chosen cmap subtable from the start of the file, not from the start of cmap.
    // PickCmapSubtable sets it and GlyphIndex depends on it.
    std::uint64_t m_IndexMap = 0;
    std::uint32_t m_NumGlyphs = 0;
    // Number of full advance-and-bearing pairs in hmtx. Run refuses 0, because CheckHMetrics reads
    // entry n - 1.
    std::uint32_t m_LongHorMetrics = 0;
    // 0 means loca stores 16-bit halved offsets, 1 means 32-bit offsets; for larger values
    // GlyphRange reports no outline.
    std::uint32_t m_LocaFormat = 0;
    // Results of glyphs that passed, so parts shared by many accented letters are walked once.
    // Failures are not kept, since one failure ends the whole check.
    std::unordered_map<std::int64_t, GlyphInfo> m_Checked;
    // True for the glyphs on the current recursion path, which is how a composite that reaches
    // itself is noticed.
    std::unordered_map<std::int64_t, bool> m_InProgress;
};

bool Checker::FindTable(const char* tag, Range& table) const {
    std::uint32_t count = 0;
    if (!U16(m_File, 4, count)) return false;
    for (std::uint32_t i = 0; i < count; ++i) {
        // The directory starts after a 12-byte header and has 16-byte entries: tag, checksum,
        // offset, length. Entry 2 starts at 12 + 32 = 44.
        const std::uint64_t entry = 12 + 16 * static_cast<std::uint64_t>(i);
        if (!m_File.Holds(entry, 16)) return false;
        if (std::memcmp(m_Data + entry, tag, 4) != 0) continue;
        std::uint32_t offset = 0, length = 0;
        // These two reads cannot fail, because the whole 16-byte entry was found inside the file
        // above.
        U32(m_File, entry + 8, offset);
        U32(m_File, entry + 12, length);
        // The first matching entry decides: if it is unusable the search ends here and does not go
        // on to a later duplicate, which stb would not look at either.
        if (offset == 0 || !m_File.Holds(offset, length)) return false;
        table = {offset, static_cast<std::uint64_t>(offset) + length};
        return true;
    }
    return false;
}

// Chooses the subtable that GlyphIndex will search and checks the arrays whose size can be told
// from its header. Formats other than 0, 4, 6, 12 and 13 are refused, so GlyphIndex can treat
// whatever is left after 0, 6 and 4 as 12 or 13.
bool Checker::PickCmapSubtable() {
    std::uint32_t records = 0;
    if (!U16(m_Cmap, m_Cmap.begin + 2, records)) return false;
    // As stb: the last record it understands wins.
    std::uint32_t indexMap = 0;
    bool found = false;
    for (std::uint32_t i = 0; i < records; ++i) {
        const std::uint64_t record = m_Cmap.begin + 4 + 8 * static_cast<std::uint64_t>(i);
        std::uint32_t platform = 0, encoding = 0, offset = 0;
        if (!U16(m_Cmap, record, platform) || !U16(m_Cmap, record + 2, encoding) || !U32(m_Cmap, record + 4, offset))
            return false;
        if ((platform == 3 && (encoding == 1 || encoding == 10)) || platform == 0) {
            // The sum may wrap, and the wrapped value is the one that has to be checked. The reads
            // below test it against cmap, so an offset that lands elsewhere is refused.
            indexMap = static_cast<std::uint32_t>(m_Cmap.begin) + offset;  // stb's 32-bit sum
            found = true;
        }
    }
    if (!found || indexMap == 0) return false;
    m_IndexMap = indexMap;
    std::uint32_t format = 0;
    if (!U16(m_Cmap, m_IndexMap, format)) return false;
    if (format == 12 || format == 13) {
        // The group array, 12 bytes a group, must lie inside the table.
        std::uint32_t groups = 0;
        if (!U32(m_Cmap, m_IndexMap + 12, groups)) return false;
        // With 3 groups, 36 bytes must follow the 16-byte header. The product is made in 64 bits
        // so that a large group count cannot wrap to a small size.
        return m_Cmap.Holds(m_IndexMap + 16, 12 * static_cast<std::uint64_t>(groups));
    }
    if (format == 4) {
        std::uint32_t segX2 = 0;
        if (!U16(m_Cmap, m_IndexMap + 6, segX2)) return false;
        const std::uint64_t segments = segX2 >> 1;
        // endCount, reserved pad, startCount, idDelta, idRangeOffset.
        return m_Cmap.Holds(m_IndexMap + 14, segments * 8 + 2);
    }
    return format == 0 || format == 6;
}

// Looks a code up in the subtable as stb does. False means that a read would leave cmap; an
// unmapped code is no failure and gives true with glyph 0, which Run then checks like any other
// glyph.
bool Checker::GlyphIndex(std::uint32_t code, std::int32_t& glyph) const {
    const Range& in = m_Cmap;
    const std::uint64_t map = m_IndexMap;
    std::uint32_t format = 0;
    U16(in, map, format);
    glyph = 0;
    if (format == 0) {
        std::uint32_t bytes = 0;
        if (!U16(in, map + 2, bytes)) return false;
        // The length includes the 6-byte header, so 262 covers codes 0 to 255. The signed
        // comparison makes a length below 6 cover no code instead of wrapping to a huge count.
        if (static_cast<std::int64_t>(code) < static_cast<std::int64_t>(bytes) - 6) {
            std::uint32_t v = 0;
            if (!U8(in, map + 6 + code, v)) return false;
            glyph = static_cast<std::int32_t>(v);
        }
        return true;
    }
    if (format == 6) {
        std::uint32_t first = 0, count = 0;
        if (!U16(in, map + 6, first) || !U16(in, map + 8, count)) return false;
        // Codes outside first to first + count - 1 keep glyph 0. With first 32 and count 96, code
        // 65 reads array entry 33.
        if (code >= first && code < first + count) {
            std::uint32_t v = 0;
            if (!U16(in, map + 10 + 2 * static_cast<std::uint64_t>(code - first), v)) return false;
            glyph = static_cast<std::int32_t>(v);
        }
        return true;
    }
    if (format == 4) {
        std::uint32_t v = 0;
        if (!U16(in, map + 6, v)) return false;
        const std::uint32_t segcount = v >> 1;
        if (!U16(in, map + 8, v)) return false;
        // The search fields come from the font and need not agree with the segment count. They are
        // used as stored, because they decide which addresses stb reads; each probe is checked on
        // its own.
        std::uint32_t searchRange = v >> 1;
        std::uint32_t entrySelector = 0;
        if (!U16(in, map + 10, entrySelector)) return false;
        if (!U16(in, map + 12, v)) return false;
        const std::uint32_t rangeShift = v >> 1;
        const std::uint64_t endCount = map + 14;
        std::uint64_t search = endCount;
        std::uint32_t end = 0;
        if (!U16(in, search + rangeShift * 2, end)) return false;
        if (code >= end) search += rangeShift * 2;
        // Stepping back one entry lets a probe at distance searchRange look at the last entry of
        // the lower half. The step is undone after the loop.
        search -= 2;
        // Finds the first segment whose end is not below the code. With ends 50, 90, 120, 65535,
        // searchRange 4, entrySelector 2, rangeShift 0 and code 65, the probes read 90 (stay) and
        // 50 (advance), which leaves item 1, the segment ending at 90.
        while (entrySelector) {
            searchRange >>= 1;
            if (!U16(in, search + searchRange * 2, end)) return false;
            if (code > end) search += searchRange * 2;
            --entrySelector;
        }
        search += 2;
        const std::uint64_t item = static_cast<std::uint16_t>((search - endCount) >> 1);
        std::uint32_t start = 0, last = 0;
        if (!U16(in, map + 14 + segcount * 2 + 2 + 2 * item, start)) return false;
        if (!U16(in, endCount + 2 * item, last)) return false;
        // The code falls into a gap between segments, so it stays glyph 0.
        if (code < start || code > last) return true;
        std::uint32_t offset = 0;
        if (!U16(in, map + 14 + segcount * 6 + 2 + 2 * item, offset)) return false;
        if (offset == 0) {
            std::int32_t delta = 0;
            if (!S16(in, map + 14 + segcount * 4 + 2 + 2 * item, delta)) return false;
            // The sum is taken modulo 65536: code 65 with delta -29 gives glyph 36, and a sum
            // below zero wraps to a high glyph number.
            glyph = static_cast<std::uint16_t>(code + delta);
            return true;
        }
        // The offset counts from its own place in the idRangeOffset array, so the address of that
        // entry is added to it. A stored offset can point far past the arrays checked earlier,
        // hence a separate bounds check here.
        if (!U16(in, offset + (code - start) * 2 + map + 14 + segcount * 6 + 2 + 2 * item, v)) return false;
        glyph = static_cast<std::int32_t>(v);
        return true;
    }
    // Formats 12 and 13: a binary search of the groups, which lie inside the table.
    std::uint32_t groups = 0;
    if (!U32(in, map + 12, groups)) return false;
    // 64-bit bounds keep the midpoint and its product with 12 from overflowing.
    std::int64_t low = 0, high = static_cast<std::int32_t>(groups);
    while (low < high) {
        const std::int64_t mid = low + ((high - low) >> 1);
        std::uint32_t startChar = 0, endChar = 0, startGlyph = 0;
        if (!U32(in, map + 16 + mid * 12, startChar) || !U32(in, map + 16 + mid * 12 + 4, endChar)) return false;
        if (code < startChar) {
            high = mid;
        } else if (code > endChar) {
            low = mid + 1;
        } else {
            if (!U32(in, map + 16 + mid * 12 + 8, startGlyph)) return false;
            // Format 12 numbers the glyphs of a group in sequence: a group from code 32 with start
            // glyph 3 maps 65 to 36. Format 13 gives one glyph to the whole group. A result above
            // the signed range turns negative, which Run refuses.
            const std::uint32_t g = format == 12 ? startGlyph + code - startChar : startGlyph;
            glyph = static_cast<std::int32_t>(g);
            return true;
        }
    }
    return true;
}

// Checks the advance and left bearing of a glyph. It needs a non-negative glyph and at least one
// full entry, both ensured by Run.
bool Checker::CheckHMetrics(std::int32_t glyph) const {
    std::uint32_t v = 0;
    const std::uint64_t n = m_LongHorMetrics;
    if (static_cast<std::uint64_t>(glyph) < n) return U16(m_Hmtx, m_Hmtx.begin + 4 * glyph, v) && U16(m_Hmtx, m_Hmtx.begin + 4 * glyph + 2, v);
    // Glyphs past the full entries share the last advance and have just a 2-byte bearing in a
    // second array. With n = 10, glyph 12 reads its advance at 36 and its bearing at 40 + 4 = 44.
    return U16(m_Hmtx, m_Hmtx.begin + 4 * (n - 1), v) &&
           U16(m_Hmtx, m_Hmtx.begin + 4 * n + 2 * (static_cast<std::uint64_t>(glyph) - n), v);
}

bool Checker::GlyphRange(std::int64_t glyph, Range& outline) const {
    outline = {0, 0};
    // Success with an empty range: a glyph number past the font's count is not an error here, and
    // loca is not read for it.
    if (glyph >= m_NumGlyphs || m_LocaFormat >= 2) return true;  // stb: no outline
    std::uint64_t g1 = 0, g2 = 0;
    std::uint32_t a = 0, b = 0;
    if (m_LocaFormat == 0) {
        if (!U16(m_Loca, m_Loca.begin + glyph * 2, a) || !U16(m_Loca, m_Loca.begin + glyph * 2 + 2, b)) return false;
        // The short format stores halves: neighbouring entries 100 and 150 give the outline bytes
        // 200 to 300 of glyf. The end of a glyph is the next entry, so one entry more than the
        // glyph number is read.
        g1 = m_Glyf.begin + 2 * static_cast<std::uint64_t>(a);
        g2 = m_Glyf.begin + 2 * static_cast<std::uint64_t>(b);
    } else {
        if (!U32(m_Loca, m_Loca.begin + glyph * 4, a) || !U32(m_Loca, m_Loca.begin + glyph * 4 + 4, b)) return false;
        g1 = m_Glyf.begin + a;
        g2 = m_Glyf.begin + b;
    }
    // Tested before the bounds because an empty glyph, such as a space, has no bytes to read,
    // wherever its offset points.
    if (g1 == g2) return true;
    if (g1 > g2 || g2 > m_Glyf.end) return false;
    outline = {g1, g2};
    // Callers may read the contour count and the four box values without testing the results once
    // this has passed.
    return outline.Holds(g1, 10);  // the glyph header
}

// Walks contour ends, instructions, flags and coordinates in file order, since the place of each
// block depends on the sizes of those before it. It needs contours > 0, and it fills in the vertex
// count and the largest coordinate.
bool Checker::CheckSimple(const Range& outline, std::int32_t contours, GlyphInfo& info) const {
    const std::uint64_t g = outline.begin;
    std::uint32_t instructions = 0, lastEnd = 0;
    // Contour ends must not go back: stb sizes its vertex array from the last one.
    std::vector<std::uint32_t> ends(static_cast<std::size_t>(contours));
    for (std::int32_t i = 0; i < contours; ++i) {
        if (!U16(outline, g + 10 + 2 * static_cast<std::uint64_t>(i), ends[i])) return false;
        if (i > 0 && ends[i] < lastEnd) return false;
        lastEnd = ends[i];
    }
    if (!U16(outline, g + 10 + 2 * static_cast<std::uint64_t>(contours), instructions)) return false;
    // The jump over the instructions needs no check of its own: there is at least one point, so a
    // flag is read next, and that read is checked.
    std::uint64_t at = g + 10 + 2 * static_cast<std::uint64_t>(contours) + 2 + instructions;
    const std::uint32_t points = lastEnd + 1;
    // Two extra vertices a contour leave room for the points stb adds when it opens and closes
    // one. Contour ends 3 and 7 mean 8 points and 8 + 4 = 12 vertices.
    info.vertices = points + 2 * static_cast<std::uint64_t>(contours);

    std::vector<std::uint8_t> flags(points);
    std::uint32_t flag = 0, repeat = 0;
    for (std::uint32_t i = 0; i < points; ++i) {
        if (repeat == 0) {
            if (!U8(outline, at++, flag)) return false;
            // Bit 8 says that a repeat count follows. A flag with count 3 covers 4 points: this
            // one and the next three, which read no bytes.
            if (flag & 8) {
                if (!U8(outline, at++, repeat)) return false;
            }
        } else {
            --repeat;
        }
        flags[i] = static_cast<std::uint8_t>(flag);
    }
    // A contour that starts with an off-curve point makes stb look at the point after it: that
    // point must exist. The starts follow stb's own walk over the contour ends.
    {
        std::uint32_t nextMove = 0;
        std::size_t contour = 0;
        for (std::uint32_t i = 0; i < points; ++i) {
            // Contour starts are reached through the ends: with ends 3 and 7 they are points 0 and
            // 4, and the next start would be 8, past the last point.
            if (i != nextMove) continue;
            if (!(flags[i] & 1)) {
                if (i + 1 >= points) return false;
                if (flags[i + 1] & 1) ++i;  // stb starts at the next point and skips it
            }
            nextMove = contour < ends.size() ? 1 + ends[contour] : 1 + instructions;
            ++contour;
        }
    }
    // x coordinates, then y: one byte with a sign flag, nothing (same as before), or two bytes.
    for (int axis = 0; axis < 2; ++axis) {
        const std::uint8_t shortBit = axis == 0 ? 2 : 4;
        const std::uint8_t sameBit = axis == 0 ? 16 : 32;
        // Coordinates are stored as differences, so the sum runs over all contours and restarts
        // just for the second axis. It fits 32 bits: at most 65536 points with steps of at most
        // 32768 in size.
        std::int32_t value = 0;
        for (std::uint32_t i = 0; i < points; ++i) {
            std::uint32_t d = 0;
            if (flags[i] & shortBit) {
                if (!U8(outline, at++, d)) return false;
                // In the one-byte form the second flag bit is the sign, set for plus. In the other
                // branch the same bit means that no bytes are stored.
                value += (flags[i] & sameBit) ? static_cast<std::int32_t>(d) : -static_cast<std::int32_t>(d);
            } else if (!(flags[i] & sameBit)) {
                std::int32_t s = 0;
                if (!S16(outline, at, s)) return false;
                at += 2;
                value += s;
            }
            // Measured after the narrowing to 16 bits that stb's vertices undergo, so a sum of
            // 40000 counts as |-25536|.
            const double stored = std::abs(static_cast<double>(static_cast<std::int16_t>(value)));
            if (stored > info.maxCoordinate) info.maxCoordinate = stored;
        }
    }
    return true;
}

// Walks the part records, checks each part's glyph through CheckGlyph, and adds its totals to the
// caller's. The loop must end: each record moves at least 4 bytes on, and a read past the outline
// fails.
bool Checker::CheckComposite(const Range& outline, int depth, GlyphInfo& info) {
    std::uint64_t at = outline.begin + 10;
    bool more = true;
    while (more) {
        std::uint32_t flags = 0, part = 0;
        if (!U16(outline, at, flags) || !U16(outline, at + 2, part)) return false;
        at += 4;
        double e = 0, f = 0;
        // Bit 2 marks the arguments as an x and y offset; bit 1 makes them 16-bit values instead
        // of signed bytes.
        if (flags & 2) {
            std::int32_t dx = 0, dy = 0;
            if (flags & 1) {
                if (!S16(outline, at, dx) || !S16(outline, at + 2, dy)) return false;
                at += 4;
            } else {
                std::uint32_t bx = 0, by = 0;
                if (!U8(outline, at, bx) || !U8(outline, at + 1, by)) return false;
                dx = static_cast<std::int8_t>(bx);
                dy = static_cast<std::int8_t>(by);
                at += 2;
            }
            e = dx;
            f = dy;
        }
        // stb reads no arguments of a point-matched part: its offset stays 0.
        double m[4] = {1, 0, 0, 1};
        std::int32_t s[4] = {0, 0, 0, 0};
        // The tests run in a fixed order and the first set bit decides how many bytes are skipped,
        // so a change here would misplace every later record.
        if (flags & (1 << 3)) {
            if (!S16(outline, at, s[0])) return false;
            at += 2;
            // Scales are fixed-point numbers with 14 fraction bits: 8192 means 0.5 and the largest
            // magnitude is 2.
            m[0] = m[3] = s[0] / 16384.0;
        } else if (flags & (1 << 6)) {
            if (!S16(outline, at, s[0]) || !S16(outline, at + 2, s[3])) return false;
            at += 4;
            m[0] = s[0] / 16384.0;
            m[3] = s[3] / 16384.0;
        } else if (flags & (1 << 7)) {
            for (int i = 0; i < 4; ++i) {
                if (!S16(outline, at, s[i])) return false;
                at += 2;
                m[i] = s[i] / 16384.0;
            }
        }
        GlyphInfo partInfo;
        // Recurses before the totals are touched. The raised depth bounds this recursion.
        if (!CheckGlyph(part, depth + 1, partInfo)) return false;
        // stb stores the transformed points as 16-bit values: they must fit.
        const double sx = std::sqrt(m[0] * m[0] + m[1] * m[1]);
        const double sy = std::sqrt(m[2] * m[2] + m[3] * m[3]);
        const double M = partInfo.maxCoordinate;
        // An upper limit, not the exact extent: it takes M for both |x| and |y| and lets no terms
        // cancel. With scale 0.5, M = 1000 and e = 100, bx = 0.5 * (500 + 100) = 300. Unscaled, M
        // = 30000 and e = 3000 give 33000, which is refused.
        const double bx = sx * ((std::abs(m[0]) + std::abs(m[2])) * M + std::abs(e));
        const double by = sy * ((std::abs(m[1]) + std::abs(m[3])) * M + std::abs(f));
        if (bx > 32767 || by > 32767) return false;
        info.maxCoordinate = std::max({info.maxCoordinate, bx, by});
        info.vertices += partInfo.vertices;
        info.parts += partInfo.parts;
        // Tested after each part, because nested composites multiply: a few levels that each
        // repeat the level below can reach huge totals from a small file.
        if (info.vertices > kMaxGlyphVertices || info.parts > kMaxGlyphVertices) return false;
        more = (flags & (1 << 5)) != 0;
    }
    return true;
}

// Checks one glyph with everything it refers to and returns its totals. CheckComposite calls back
// into it, so the cache and the in-progress marks carry over between levels.
bool Checker::CheckGlyph(std::int64_t glyph, int depth, GlyphInfo& info) {
    if (depth > kMaxCompositeDepth) return false;
    const auto done = m_Checked.find(glyph);
    if (done != m_Checked.end()) {
        info = done->second;
        return true;
    }
    // Without this test a loop of parts would recurse until the depth limit, and with several
    // parts a level would branch at every step.
    if (m_InProgress[glyph]) return false;  // a part that contains itself
    m_InProgress[glyph] = true;
    Range outline;
    bool ok = GlyphRange(glyph, outline);
    info = GlyphInfo{};
    if (ok && outline.end != outline.begin) {
        std::int32_t contours = 0;
        // Cannot fail, as a non-empty range holds the 10-byte header. A positive count means a
        // simple outline and a negative one a composite; zero matches neither branch and leaves 0
        // vertices.
        S16(outline, outline.begin, contours);
        if (contours > 0) ok = CheckSimple(outline, contours, info);
        if (contours < 0) ok = CheckComposite(outline, depth, info);
    }
    ok = ok && info.vertices <= kMaxGlyphVertices;
    // Cleared so that a sibling part may use the same glyph again; being used twice is allowed,
    // containing itself is not.
    m_InProgress[glyph] = false;
    if (ok) m_Checked[glyph] = info;
    return ok;
}

// Runs the checks in order of dependency and returns early with ok false at the first failure. The
// work sum then covers just the glyphs before it and has no meaning without ok.
Result Checker::Run(float pixelHeight, int padding, int maxBitmapSide) {
    Result result;
    // stb's offsets are ints.
    if (m_File.end > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max())) return result;
    // stb walks the whole directory for every table it looks for, the optional ones included.
    std::uint32_t tables = 0;
    if (!U16(m_File, 4, tables) || !m_File.Holds(12, 16 * static_cast<std::uint64_t>(tables))) return result;
    if (!FindTable("cmap", m_Cmap) || !FindTable("head", m_Head) || !FindTable("hhea", m_Hhea) ||
        !FindTable("hmtx", m_Hmtx) || !FindTable("maxp", m_Maxp) || !FindTable("loca", m_Loca) ||
        !FindTable("glyf", m_Glyf))
        return result;
    if (!U16(m_Maxp, m_Maxp.begin + 4, m_NumGlyphs) || !U16(m_Head, m_Head.begin + 50, m_LocaFormat) ||
        !U16(m_Hhea, m_Hhea.begin + 34, m_LongHorMetrics) || m_LongHorMetrics == 0)
        return result;
    if (!m_Hmtx.Holds(m_Hmtx.begin, 4 * static_cast<std::uint64_t>(m_LongHorMetrics))) return result;
    std::int32_t ascent = 0, descent = 0;
    // An ascent above the descent also keeps the divisor of the scale positive.
    if (!S16(m_Hhea, m_Hhea.begin + 4, ascent) || !S16(m_Hhea, m_Hhea.begin + 6, descent) || ascent <= descent)
        return result;
    if (!PickCmapSubtable()) return result;

    const float scale = pixelHeight / static_cast<float>(ascent - descent);  // as stb computes it
    for (std::uint32_t code = 32; code <= 127; ++code) {
        std::int32_t glyph = 0;
        // A negative glyph must stop here, before CheckHMetrics turns it into an unsigned offset.
        if (!GlyphIndex(code, glyph) || glyph < 0) return result;
        if (!CheckHMetrics(glyph)) return result;
        GlyphInfo info;
        if (!CheckGlyph(glyph, 0, info)) return result;
        // The bitmap box, from the glyph header's box as stb computes it.
        Range outline;
        // Repeats a call that already succeeded inside CheckGlyph, so its result needs no test,
        // nor do the header reads that follow.
        GlyphRange(glyph, outline);
        if (outline.end == outline.begin) continue;
        std::int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        S16(outline, outline.begin + 2, x0);
        S16(outline, outline.begin + 4, y0);
        S16(outline, outline.begin + 6, x1);
        S16(outline, outline.begin + 8, y1);
        // Floor for the low side and ceil for the high side widen the box to whole texels. y is
        // negated because font coordinates go up and bitmap rows go down, so the top y1 gives the
        // first row.
        const int ix0 = static_cast<int>(std::floor(static_cast<float>(x0) * scale));
        const int iy0 = static_cast<int>(std::floor(static_cast<float>(-y1) * scale));
        const int ix1 = static_cast<int>(std::ceil(static_cast<float>(x1) * scale));
        const int iy1 = static_cast<int>(std::ceil(static_cast<float>(-y0) * scale));
        if (ix0 == ix1 || iy0 == iy1) continue;  // no bitmap
        // Example: height 32, ascent 1600 and descent -448 give scale 1/64. A box of x 64 to 640
        // and y 0 to 1408 becomes 1 to 10 and -22 to 0, so padding 4 makes w = 9 + 8 = 17 and h =
        // 22 + 8 = 30.
        const std::int64_t w = static_cast<std::int64_t>(ix1) - ix0 + 2 * padding;
        const std::int64_t h = static_cast<std::int64_t>(iy1) - iy0 + 2 * padding;
        if (w <= 0 || h <= 0 || w > maxBitmapSide || h > maxBitmapSide) return result;
        // Adding 1 makes the texels count even for a glyph with a box but no points. A 17 x 30
        // bitmap with 12 vertices adds 510 * 13 = 6630.
        result.distanceFieldWork += static_cast<std::uint64_t>(w * h) * (info.vertices + 1);
    }
    result.ok = true;
    return result;
}

}  // namespace

// A null pointer is refused whatever the size. The data is borrowed for the length of the call and
// nothing is kept between calls, so each font starts with an empty cache.
Result Check(const std::uint8_t* data, std::size_t size, float pixelHeight, int padding, int maxBitmapSide) {
    if (!data) return {};
    Checker checker(data, size);
    return checker.Run(pixelHeight, padding, maxBitmapSide);
}

}  // namespace truetype_check
