#!/usr/bin/env python3
"""Writes the seeds of the fuzzers whose input is binary into OUT/<fuzzer>/: Serato's record files
(a database, a crate, a session), Vorbis comment headers and Ogg streams. ./dev fuzz runs it.

    python3 fuzz/seeds/binary.py OUT
"""
import os
import struct
import sys


# ---- Serato: a record is a four-letter tag, a big-endian length and the payload.

def rec(tag, payload):
    return tag.encode("latin-1") + struct.pack(">I", len(payload)) + payload


def utf16(text):
    return text.encode("utf-16-be")


def u32(n):
    return struct.pack(">I", n)


def serato_database():
    songs = [
        rec("ttyp", utf16("mp3")) + rec("pfil", utf16("Music/Night Drive.mp3")) + rec("tsng", utf16("Night Drive"))
        + rec("tart", utf16("Ofir & Dana")) + rec("tbpm", utf16("124.00")) + rec("tkey", utf16("Am"))
        + rec("uadd", u32(1714550000)) + rec("bmis", b"\x00") + rec("tsiz", utf16("9.1MB")),
        rec("pfil", utf16("Music/שיר 🎵.flac")) + rec("tsng", utf16("שיר")) + rec("tbpm", utf16("٩٨.٥"))
        + rec("tart", b"\xd8\x3c") + rec("talb", b"\x00A\x00"),
    ]
    body = rec("vrsn", utf16("2.0/Serato Scratch LIVE Database"))
    for s in songs:
        body += rec("otrk", s)
    return body + b"otrk" + u32(4096) + b"cut short"


def serato_crate():
    return (rec("vrsn", utf16("1.0/Serato ScratchLive Crate"))
            + rec("osrt", rec("tvcn", utf16("song")) + rec("brev", b"\x00"))
            + rec("ovct", rec("tvcn", utf16("song")) + rec("tvcw", utf16("0")))
            + rec("otrk", rec("ptrk", utf16("Music/Night Drive.mp3")))
            + rec("otrk", rec("ptrk", utf16("Music/שיר.flac"))))


def field(number, payload):
    return struct.pack(">II", number, len(payload)) + payload


def serato_session():
    def entry(fields):
        return rec("oent", rec("adat", b"".join(field(n, p) for n, p in fields)))
    played = entry([(1, u32(1)), (2, utf16("/Users/dj/Music/Night Drive.mp3")), (6, utf16("Night Drive")),
                    (7, utf16("Ofir")), (28, u32(1714550000)), (29, u32(1714550240)), (31, u32(1)),
                    (45, u32(240)), (50, b"\x01")])
    on_deck = entry([(1, u32(2)), (2, utf16("/Users/dj/Music/שיר.flac")), (28, u32(1714550100)), (31, u32(2))])
    short = entry([(2, utf16("/Users/dj/Music/Short.mp3")), (28, u32(1714550300)), (31, u32(1)),
                   (45, u32(10)), (50, b"\x01")])
    cut = rec("oent", rec("adat", field(2, utf16("/x.mp3")) + struct.pack(">II", 45, 100) + b"\x00"))
    return rec("vrsn", utf16("1.0/Serato Scratch LIVE Review")) + played + on_deck + short + cut


# ---- Vorbis: the comment header, then the identification header and Ogg pages around them.

def comment_header(entries, vendor=b"Velmora seeds"):
    out = b"\x03vorbis" + struct.pack("<I", len(vendor)) + vendor + struct.pack("<I", len(entries))
    for e in entries:
        out += struct.pack("<I", len(e)) + e
    return out + b"\x01"


def id_header():
    return (b"\x01vorbis" + struct.pack("<IBI", 0, 2, 44100) + struct.pack("<iii", 0, 192000, 0)
            + b"\xb8\x01")


ENTRIES = [b"TITLE=Night Drive", b"artist=Ofir & Dana", "ALBUM=קיץ".encode(), b"no equals sign",
           b"\xef\xbb\xbfGENRE=House", b"TITLE=second value"]


def ogg_crc(data):
    crc = 0
    for byte in data:
        crc ^= byte << 24
        for _ in range(8):
            crc = ((crc << 1) ^ 0x04C11DB7) if crc & 0x80000000 else crc << 1
            crc &= 0xFFFFFFFF
    return crc


def ogg_page(body, serial, seq, kind, granule=0):
    lacing = [255] * (len(body) // 255) + [len(body) % 255]
    head = (b"OggS" + bytes([0, kind]) + struct.pack("<qII", granule, serial, seq) + b"\0\0\0\0"
            + bytes([len(lacing)]) + bytes(lacing))
    page = head + body
    return page[:22] + struct.pack("<I", ogg_crc(page)) + page[26:]


def write(out, fuzzer, name, data):
    folder = os.path.join(out, fuzzer)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


def main(out):
    write(out, "library_serato_records", "database", serato_database())
    write(out, "library_serato_records", "crate", serato_crate())
    write(out, "library_serato_session", "session", serato_session())

    comments = comment_header(ENTRIES)
    # The comment fuzzer: an offset byte, then the buffer with the header at that offset.
    write(out, "search_vorbis_comments", "at0", b"\x00" + comments)
    write(out, "search_vorbis_comments", "at5", b"\x05" + b"junk!" + comments)
    write(out, "search_vorbis_comments", "cut", b"\x00" + comments[:40])

    # The page fuzzer: a mode byte and a slice byte, then either a stream as it comes (mode bit 0
    # clear) or packets that the fuzzer packs into pages (bit 0 set; a length byte times 64, then
    # the packet; bits 1 and 2 put the header words before the first two packets).
    stream = (ogg_page(id_header(), 7, 0, 2) + ogg_page(comments, 7, 1, 0)
              + ogg_page(b"audio" * 40, 7, 2, 4, 44100) + ogg_page(comment_header([b"TITLE=next"]), 8, 0, 2))
    write(out, "search_ogg_pages", "pages", b"\x00\x03" + stream)
    body = id_header()[7:]
    packed = bytes([1]) + body.ljust(64, b"\0")
    packed += bytes([2]) + comment_header(ENTRIES)[7:].ljust(128, b"\0")
    packed += b"\x00" + bytes([1]) + body.ljust(64, b"\0") + bytes([1]) + comment_header([b"TITLE=x"])[7:]
    write(out, "search_ogg_pages", "packets", b"\x07\x02" + packed)


if __name__ == "__main__":
    main(sys.argv[1])
