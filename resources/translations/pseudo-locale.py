#!/usr/bin/env python3
"""Fills a .ts file of the source texts with the pseudo-locale en_XA: every text about 40 % longer,
its letters accented and the whole in brackets, so a screen shows at a glance what is not
translated, what is cut and what does not fit. Placeholders (%1, %n, %L1) stay as they are; a
mnemonic key becomes its letter's accented form, and a date format stays as given.

usage: pseudo-locale.py SOURCE.ts OUT.ts
"""
import re
import sys
import xml.etree.ElementTree as ET

ACCENTED = dict(zip(
    "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ",
    "áƀçďéƒĝĥïĵķļɱñöþʠŕšţüṽŵẋýžÁɃÇĎÉƑĜĤÏĴĶĻⱮÑÖÞǪŔŠŢÜṼŴẊÝŽ"))
PLACEHOLDER = re.compile(r"%(?:L?\d+|n)")
GROWTH = 0.4


def accented(text):
    out, at = [], 0
    for m in PLACEHOLDER.finditer(text):
        out.append("".join(ACCENTED.get(c, c) for c in text[at:m.start()]))
        out.append(m.group())
        at = m.end()
    out.append("".join(ACCENTED.get(c, c) for c in text[at:]))
    return "".join(out)


def pseudo(text):
    # Words of filler, so a longer text can wrap where a translation's would.
    room = max(1, round(len(text) * GROWTH) - 2)
    filler = []
    while room > 0:
        word = "ẋ" * min(room, 5)
        filler.append(word)
        room -= len(word) + 1
    return "[" + accented(text) + " " + " ".join(filler) + "]"


def translated(message):
    source = message.findtext("source")
    comment = message.findtext("comment") or ""
    if comment.startswith("mnemonic"):
        return accented(source)
    if comment == "date format":
        return source
    return pseudo(source)


def main(source_ts, out_ts):
    tree = ET.parse(source_ts)
    root = tree.getroot()
    root.set("language", "en_XA")
    for message in root.iter("message"):
        translation = message.find("translation")
        translation.attrib.pop("type", None)
        text = translated(message)
        if message.get("numerus") == "yes":
            for form in list(translation):
                translation.remove(form)
            for _ in range(2):  # English's two forms
                ET.SubElement(translation, "numerusform").text = text
        else:
            translation.text = text
    tree.write(out_ts, encoding="utf-8", xml_declaration=True)


if __name__ == "__main__":
    main(*sys.argv[1:3])
