# Writes copies of an installed font under new family names, for the font
# import checks: makeFonts.py SOURCE OUT FAMILY [OUT FAMILY ...]
import sys
from fontTools.ttLib import TTFont

source = sys.argv[1]
pairs = sys.argv[2:]
for out, family in zip(pairs[::2], pairs[1::2]):
    font = TTFont(source)
    names = font["name"]
    for record in list(names.names):
        if record.nameID in (1, 16):
            names.setName(family, record.nameID, record.platformID, record.platEncID, record.langID)
        elif record.nameID == 4:
            names.setName(family, 4, record.platformID, record.platEncID, record.langID)
        elif record.nameID == 6:
            names.setName(family.replace(" ", ""), 6, record.platformID, record.platEncID, record.langID)
        elif record.nameID in (2, 17):
            names.setName("Regular", record.nameID, record.platformID, record.platEncID, record.langID)
    font.save(out)
