#!/usr/bin/env python3
"""Cuts the window's two faces out of the Noto CJK SC collections.

The window draws a few hundred distinct characters, but the full CJK collections it would
otherwise open hold 65,535 glyphs each: opening them, checking their character maps and
preparing their layout tables for shaping is most of the program's start-up and memory. The
faces cut here hold only the characters of Vantrel's own texts, with their hints and the layout
features horizontal text uses, so what they draw is what the full faces draw. Anything else (pasted text, a changed
setting, Qt's own texts) falls back to the installed faces.

Run from anywhere after changing a text of the window, its menus or its messages; it rewrites
fonts/vantrel-sans.otf (from Noto Sans CJK SC Regular) and fonts/vantrel-serif-bold.otf (from
Noto Serif CJK SC Bold). Needs Debian's python3-fonttools and fonts-noto-cjk.
"""
import pathlib

from fontTools import subset
from fontTools.ttLib import TTCollection, TTFont

HERE = pathlib.Path(__file__).resolve().parent
ROOT = HERE.parent
NOTO = pathlib.Path("/usr/share/fonts/opentype/noto")

# Every character in these sources is kept: captions, menus, messages and results.
SOURCES = ["calc", "window", "menus", "platform", "app", "settings"]
# Qt's own Chinese texts on the boxes and the fields' context menu.
QT_TEXTS = "确定是否取消撤销重做剪切复制粘贴删除全选"

# What a shaper applies to horizontal text unless asked otherwise. Vertical forms, width
# variants and the like never take part in the window's drawing; leaving them out keeps their
# alternate glyphs out too, and shaping sets up fewer lookups.
HORIZONTAL_FEATURES = ["abvm", "blwm", "calt", "ccmp", "clig", "curs", "dist", "kern", "liga",
                       "locl", "mark", "mkmk", "rclt", "rlig"]

FACES = [
    ("NotoSansCJK-Regular.ttc", "Noto Sans CJK SC", "vantrel-sans.otf", "Vantrel Sans", "Regular"),
    ("NotoSerifCJK-Bold.ttc", "Noto Serif CJK SC", "vantrel-serif-bold.otf", "Vantrel Serif", "Bold"),
]


def characters():
    text = set(chr(c) for c in range(0x20, 0x7F)) | set(QT_TEXTS)
    for folder in SOURCES:
        for path in sorted((ROOT / folder).rglob("*")):
            if path.suffix in (".h", ".cpp", ".txt") and path.is_file():
                text |= {c for c in path.read_text(encoding="utf-8") if ord(c) > 0x7F}
    return "".join(sorted(text))


def face_number(collection, family):
    for number, font in enumerate(TTCollection(collection).fonts):
        if font["name"].getDebugName(1) == family:
            return number
    raise SystemExit(f"{collection} holds no face named {family}")


def cut(source, family, target, name, style, text):
    collection = NOTO / source
    font = TTFont(collection, fontNumber=face_number(collection, family), recalcTimestamp=False)
    options = subset.Options()
    options.layout_features = HORIZONTAL_FEATURES
    options.name_IDs = ["*"]  # keeps the copyright and the licence with the face
    options.name_languages = ["*"]
    options.notdef_outline = True
    subsetter = subset.Subsetter(options)
    subsetter.populate(text=text)
    subsetter.subset(font)
    # A name of its own, so it never stands in for the installed face of that name.
    names = font["name"]
    for record in list(names.names):
        if record.nameID in (1, 16):
            record.string = name
        elif record.nameID == 4:
            record.string = f"{name} {style}"
        elif record.nameID == 6:
            record.string = f"{name.replace(' ', '')}-{style}"
        elif record.nameID == 3:
            record.string = f"{name.replace(' ', '')}-{style};subset"
    font.save(HERE / "fonts" / target)
    cmap = font.getBestCmap()
    missing = [c for c in text if ord(c) not in cmap]
    if missing:
        raise SystemExit(f"{family} has no glyph for {''.join(missing)!r}")


def main():
    text = characters()
    for face in FACES:
        cut(*face, text)
    print(f"{len(text)} characters")


if __name__ == "__main__":
    main()
