#!/usr/bin/python3
"""Writes the editor's three typefaces into resources/fonts/ as TrueType files.

- Science Gothic Regular (display): the latin regular 400 WOFF of npm's @fontsource/science-gothic,
  unpacked from `npm pack` into a temporary folder and rewritten as plain TrueType.
- JetBrains Mono Regular (mono): Debian's fonts-jetbrains-mono, copied as it is.
- Inter Bold (bold): Debian's fonts-inter ships CFF outlines (OTF); they are converted to quadratic
  TrueType outlines so every embedded face is a glyf-based TTF.

Each face's licence text from its package is written beside it. Runs with Debian's python3-fonttools;
no time stamp is recalculated, so the same inputs give the same bytes.

Usage: tools/fonts/make-fonts.py [output folder]   (default: resources/fonts)
"""

import shutil
import subprocess
import sys
import tarfile
import tempfile
from pathlib import Path

from fontTools.pens.cu2quPen import Cu2QuPen
from fontTools.pens.ttGlyphPen import TTGlyphPen
from fontTools.ttLib import TTFont, newTable

SCIENCE_GOTHIC_PACKAGE = "@fontsource/science-gothic@5.3.0"
SCIENCE_GOTHIC_WOFF = "package/files/science-gothic-latin-400-normal.woff"
INTER_BOLD_OTF = Path("/usr/share/fonts/opentype/inter/Inter-Bold.otf")
JETBRAINS_MONO_TTF = Path("/usr/share/fonts/truetype/jetbrains-mono/JetBrainsMono-Regular.ttf")
INTER_COPYRIGHT = Path("/usr/share/doc/fonts-inter/copyright")
JETBRAINS_COPYRIGHT = Path("/usr/share/doc/fonts-jetbrains-mono/copyright")

# Largest distance, in font units, between a cubic curve and its quadratic replacement.
MAX_CURVE_ERROR = 1.0


def save_plain_ttf(font, path):
    font.flavor = None
    font.save(str(path), reorderTables=True)


def fetch_science_gothic(workdir):
    """Returns the WOFF file and the licence text of the npm package."""
    subprocess.run(["npm", "pack", "--silent", SCIENCE_GOTHIC_PACKAGE], cwd=workdir, check=True,
                   stdout=subprocess.DEVNULL)
    tarballs = sorted(Path(workdir).glob("fontsource-science-gothic-*.tgz"))
    if not tarballs:
        sys.exit("npm pack produced no tarball")
    with tarfile.open(tarballs[0]) as tar:
        members = {m.name: m for m in tar.getmembers()}
        for name in (SCIENCE_GOTHIC_WOFF, "package/LICENSE"):
            member = members.get(name)
            if member is None or not member.isfile():
                sys.exit(f"{name} is missing from {tarballs[0].name}")
            tar.extract(member, workdir, set_attrs=False)
    return Path(workdir) / SCIENCE_GOTHIC_WOFF, Path(workdir) / "package/LICENSE"


def quadratic_glyphs(glyph_set):
    glyphs = {}
    for name in glyph_set.keys():
        tt_pen = TTGlyphPen(glyph_set)
        glyph_set[name].draw(Cu2QuPen(tt_pen, MAX_CURVE_ERROR, reverse_direction=True))
        glyphs[name] = tt_pen.glyph()
    return glyphs


def cff_to_truetype(font):
    """Replaces the CFF outlines of an OTF font with TrueType glyf outlines, in place."""
    if font.sfntVersion != "OTTO" or "CFF " not in font:
        sys.exit("expected an OpenType font with CFF outlines")
    order = font.getGlyphOrder()
    font["loca"] = newTable("loca")
    glyf = font["glyf"] = newTable("glyf")
    glyf.glyphOrder = order
    glyf.glyphs = quadratic_glyphs(font.getGlyphSet())
    del font["CFF "]
    for table in ("VORG",):
        if table in font:
            del font[table]
    glyf.compile(font)

    hmtx = font["hmtx"]
    for name, glyph in glyf.glyphs.items():
        if hasattr(glyph, "xMin"):
            hmtx[name] = (hmtx[name][0], glyph.xMin)

    maxp = font["maxp"] = newTable("maxp")
    maxp.tableVersion = 0x00010000
    maxp.maxZones = 1
    for field in ("maxTwilightPoints", "maxStorage", "maxFunctionDefs", "maxInstructionDefs",
                  "maxStackElements", "maxSizeOfInstructions"):
        setattr(maxp, field, 0)
    maxp.maxComponentElements = max((len(getattr(g, "components", []) or []) for g in glyf.glyphs.values()),
                                    default=0)
    maxp.compile(font)

    post = font["post"]
    post.formatType = 2.0
    post.extraNames = []
    post.mapping = {}
    post.glyphOrder = order
    font.sfntVersion = "\000\001\000\000"


def main():
    root = Path(__file__).resolve().parents[2]
    out = Path(sys.argv[1]) if len(sys.argv) > 1 else root / "resources" / "fonts"
    out.mkdir(parents=True, exist_ok=True)

    with tempfile.TemporaryDirectory() as workdir:
        woff, licence = fetch_science_gothic(workdir)
        display = TTFont(str(woff), recalcTimestamp=False)
        save_plain_ttf(display, out / "ScienceGothic-Regular.ttf")
        shutil.copyfile(licence, out / "ScienceGothic-LICENSE.txt")

    bold = TTFont(str(INTER_BOLD_OTF), recalcTimestamp=False)
    cff_to_truetype(bold)
    save_plain_ttf(bold, out / "Inter-Bold.ttf")
    shutil.copyfile(INTER_COPYRIGHT, out / "Inter-LICENSE.txt")

    shutil.copyfile(JETBRAINS_MONO_TTF, out / "JetBrainsMono-Regular.ttf")
    shutil.copyfile(JETBRAINS_COPYRIGHT, out / "JetBrainsMono-LICENSE.txt")


if __name__ == "__main__":
    main()
