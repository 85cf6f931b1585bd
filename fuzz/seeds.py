#!/usr/bin/env python3
# Writes the seed corpora of the fuzz targets into OUT/corpus-<name> (kept when they exist;
# seeds are rewritten, what the fuzzers added stays):
#   pak decoders and directory walk: the ZIP fixtures whole, and each member's compressed
#   data (behind a three-byte header of declared size and parameter for the legacy methods);
#   demo header scans: the start of each fixture demo and the stretch before its last score
#   table; the later formats' decoder: each file behind its mode byte;
#   folder tree file, node files and settings file: small generated files;
#   TGA pictures: generated pictures of every type and the fixture paks' TGA members;
#   JPEG pictures: the fixture paks' JPEGs.
#   seeds.py FIXTURES OUT   (REELCASTER_FIXTURES_DIR, when set, names the fixtures instead)
import os, struct, sys, zipfile
fixtures = os.environ.get("REELCASTER_FIXTURES_DIR") or sys.argv[1]
out = sys.argv[2]
def listdir(*parts):
    # A fixture folder that is missing gives no seeds; the generated ones are still written.
    d = os.path.join(fixtures, *parts)
    return sorted(os.listdir(d)) if os.path.isdir(d) else []
def corpus(t):
    d = os.path.join(out, "corpus-" + t)
    os.makedirs(d, exist_ok=True)
    return d
def seed(t, name, data):
    open(os.path.join(corpus(t), name), "wb").write(data[:65536])
for t in ("directory", "inflate", "explode", "unshrink", "unreduce", "demo", "modern_demo", "demo_content", "demo_decode", "demo_cut", "tree", "node", "settings", "tga", "jpeg"):
    corpus(t)
zips = os.path.join(fixtures, "zip-methods")
for name in listdir("zip-methods"):
    if not name.lower().endswith(".zip"):
        continue
    path = os.path.join(zips, name)
    raw = open(path, "rb").read()
    seed("directory", name, raw)
    for i, info in enumerate(zipfile.ZipFile(path).infolist()):
        off = info.header_offset
        n, m = struct.unpack("<HH", raw[off + 26:off + 30])
        data = raw[off + 30 + n + m:off + 30 + n + m + info.compress_size]
        size = min(info.file_size, 0xFFFF * 16) // 16
        head = struct.pack("<H", size)
        s = None
        if info.compress_type == 8:
            s = ("inflate", data)
        elif info.compress_type == 6:
            s = ("explode", head + bytes([info.flag_bits & 6]) + data)
        elif info.compress_type == 1:
            s = ("unshrink", head + b"\0" + data)
        elif 2 <= info.compress_type <= 5:
            s = ("unreduce", head + bytes([info.compress_type - 2]) + data)
        if s:
            seed(s[0], "%s_%d" % (name, i), s[1])
demos = os.path.join(fixtures, "demos")
for name in listdir("demos"):
    if name.endswith(".md"):
        continue
    raw = open(os.path.join(demos, name), "rb").read()
    seed("demo", name, raw)
    last = raw.rfind(b"scores ")
    if last > 65536:
        seed("demo", name + "_scores", raw[max(0, last - 32768):])
# The later formats: each file behind its mode byte (0 Huffman-coded, 1 plain), and the
# plain .dm_48 messages as contents for the fuzzer's own coding (mode 2).
for name in listdir("demos"):
    if ".dm_" not in name:
        continue
    raw = open(os.path.join(demos, name), "rb").read()
    seed("modern_demo", name, (b"\1" if name.endswith(".dm_48") else b"\0") + raw)
    if name.endswith(".dm_48"):
        contents, at = b"\2", 0
        while at + 8 <= len(raw) and len(contents) < 65536:
            n = struct.unpack("<i", raw[at + 4:at + 8])[0]
            if n <= 0:
                break
            contents += struct.pack("<H", n) + raw[at + 8:at + 8 + n]
            at += 8 + n
        seed("modern_demo", name + "_contents", contents)
# The full read: every recording behind its format byte (0 .dm3, 1 .dm_48, 2 .dm_68), its
# first 64 KB (the game state and the first messages).
for name in listdir("demos"):
    raw = open(os.path.join(demos, name), "rb").read()
    if name.endswith(".dm3"):
        seed("demo_content", name, b"\0" + raw)
    elif name.endswith(".dm_48"):
        seed("demo_content", name, b"\1" + raw)
    elif ".dm_6" in name:
        seed("demo_content", name, b"\2" + raw)
# The complete decoder: each recording behind its mode byte (0 .dm_68, 1 .dm_71, 3 .dm3,
# 4 .dm_48), its first 64 KB; OpenArena's own small pak demos when it is installed.
for name in listdir("demos"):
    mode = b"\0" if ".dm_6" in name else b"\3" if name.endswith(".dm3") else b"\4" if name.endswith(".dm_48") else None
    if mode is not None:
        seed("demo_decode", name, mode + open(os.path.join(demos, name), "rb").read())
oa = "/usr/share/games/openarena/baseoa/pak6-misc.pk3"
if os.path.isfile(oa):
    with zipfile.ZipFile(oa) as z:
        for info in z.infolist():
            if info.filename.startswith("demos/flyby_") and info.filename.endswith(".dm_70"):
                seed("demo_decode", os.path.basename(info.filename), b"\1" + z.read(info))
# Cutting: each recording behind its mode byte (0 .dm_68, 3 .dm3, 4 .dm_48) and a range
# (start, length in tens of milliseconds): the whole of it, and from 2 s on for 3 s.
for name in listdir("demos"):
    mode = b"\0" if ".dm_6" in name else b"\3" if name.endswith(".dm3") else b"\4" if name.endswith(".dm_48") else None
    if mode is not None:
        raw = open(os.path.join(demos, name), "rb").read()
        seed("demo_cut", name, mode + struct.pack("<HH", 0, 0xFFFF) + raw)
        seed("demo_cut", name + "_middle", mode + struct.pack("<HH", 200, 300) + raw)
if os.path.isfile(oa):
    with zipfile.ZipFile(oa) as z:
        for info in z.infolist():
            if info.filename.startswith("demos/flyby_") and info.filename.endswith(".dm_70"):
                seed("demo_cut", os.path.basename(info.filename), b"\1" + struct.pack("<HH", 100, 500) + z.read(info))
seed("demo", "generated", b"\0".join([
    b"\x03\x03\0\0\\Title", b"\x03\x02\0\0music", b"cs 0 \"\\gamename\\baseq3\\mapname\\q3dm17\\g_gametype\\1\"",
    b"\x03\x01\0\\sv_hostname\\host\\", b"xx\x02n\\Alice\\model\\sarge", b"xx\x02n\\Bob\\model\\visor",
    b"scores 2 12 0 15 30 0 0 0 1 10 40 0 0 0", b"cs 14 \"1\"\n", b"scores 2 12 0 17 30 0 0 0 1 11 40 0 0 0", b""]))
def tga(kind, depth, descriptor, pixels, w, h):
    head = struct.pack("<BBBHHBHHHHBB", 0, 0, kind, 0, 0, 0, 0, 0, w, h, depth, descriptor)
    return head + pixels
seed("tga", "raw24", tga(2, 24, 0, bytes(range(4 * 3 * 3)), 4, 3))
seed("tga", "raw32_top", tga(2, 32, 0x28, bytes(range(4 * 3 * 4)), 4, 3))
seed("tga", "grey", tga(3, 8, 0, bytes(range(12)), 4, 3))
seed("tga", "rle24_footer", tga(10, 24, 0, b"\x85\x10\x20\x30\x05" + bytes(18) + b"\x80\1\2\3", 4, 3)
     + bytes(8) + b"TRUEVISION-XFILE.\0")
seed("tga", "rle32_rtl", tga(10, 32, 0x18, b"\x8b\1\2\3\4", 4, 3))
seed("tga", "rle_grey", tga(11, 8, 0x20, b"\x84\x7f\x06" + bytes(7), 4, 3))
for name in listdir("pk3"):
    if name.endswith(".pk3"):
        for info in zipfile.ZipFile(os.path.join(fixtures, "pk3", name)).infolist():
            kind = info.filename.lower().rsplit(".", 1)[-1]
            if kind in ("tga", "jpg") and info.file_size <= 65536:
                seed(kind.replace("jpg", "jpeg"), os.path.basename(info.filename),
                     zipfile.ZipFile(os.path.join(fixtures, "pk3", name)).read(info))
seed("tree", "generated", b"ROOT\r\n\tduels\r\n\t\tfinals\r\n\tctf\r\n")
seed("tree", "faulty", b"ROOT\r\n\t\t\tdeep\r\n..\r\n")
seed("node", "generated", b"duel\r\nsub\\ctf\r\nDUEL\ngone\r\r\n")
seed("settings", "generated", b"\xef\xbb\xbf; settings\r\n[Directories]\r\nq3a_dir=/games/q3\r\ndemos_dir = /d \r\n"
     b"[Demo List]\r\nColor=$FFFDE6\r\nViewStyle=2\r\nColumn3_Order=0x11\r\nColumn4_Width=-5\r\n"
     b"[MainWindow]\r\nleft=10\r\nwidth=99999999999\r\n[Global]\r\nno_splash=0\r\n[Directories]\r\nq3a_dir=second\r\n")
