#!/usr/bin/env python3
"""Writes small TrueType fonts with chosen naming-table records for the
caption-font tests: make_fonts.py OUT_DIR, one font per line of the table."""
import sys
from pathlib import Path

from fontTools.fontBuilder import FontBuilder
from fontTools.pens.ttGlyphPen import TTGlyphPen


def build(path, names, variable=False):
    fb = FontBuilder(1000, isTTF=True)
    fb.setupGlyphOrder([".notdef", "A"])
    fb.setupCharacterMap({ord("A"): "A"})
    glyphs = {}
    for g in (".notdef", "A"):
        pen = TTGlyphPen(None)
        pen.moveTo((0, 0))
        pen.lineTo((0, 700))
        pen.lineTo((500, 0))
        pen.closePath()
        glyphs[g] = pen.glyph()
    fb.setupGlyf(glyphs)
    fb.setupHorizontalMetrics({g: (600, 0) for g in glyphs})
    fb.setupHorizontalHeader(ascent=800, descent=-200)
    fb.setupNameTable(names, mac=False)
    fb.setupOS2()
    fb.setupPost()
    if variable:
        fb.setupFvar(axes=[("wght", 100, 400, 900, "Weight")], instances=[])
    fb.save(str(path))


def main():
    out = Path(sys.argv[1])
    out.mkdir(parents=True, exist_ok=True)
    build(out / "ZetaTest-Regular.ttf", {"familyName": "Zeta Test", "styleName": "REGULAR"})
    build(out / "ZetaTest-Bold.ttf", {"familyName": "Zeta Test", "styleName": "Bold", "fullName": "Zeta Test Bold Full"})
    build(out / "ZetaTest-Italic.ttf", {"familyName": "Zeta Test", "styleName": "Italic"}, False)
    build(out / "VariTest.ttf", {"familyName": "Vari Base", "styleName": "Bold",
                                 "typographicFamily": "Vari Typo"}, variable=True)
    build(out / "StaticTypo.ttf", {"familyName": "Static Fam", "styleName": "Regular",
                                   "typographicFamily": "Static Typo"})
    build(out / "lowerfam.ttf", {"familyName": "lower fam", "styleName": "Regular"})
    build(out / "Cafe.otf", {"familyName": "Café Noir, 東京 & Co.", "styleName": "Regular"})
    build(out / "LowerCaps.ttf", {"familyName": "LOWER FAM", "styleName": "Regular"})
    build(out / "Upper.TTF", {"familyName": "Upper Ext", "styleName": "Regular"})


if __name__ == "__main__":
    main()
