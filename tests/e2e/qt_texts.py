#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""What the toolkit's own texts read in a language, from Qt's translations of itself.

    qt_texts.py FOLDER LANGUAGE   prints the message box's button "OK" on one line, and the
                                  memo's context menu on the next: its items' names as a
                                  screen reader reads them, each with its shortcut after a
                                  tab, joined by "|"

The texts come from FOLDER/qtbase_LANGUAGE.qm, read here on its own, so that what Qt's
translations say in each Debian release is what the window is checked against; without that
file, or for a text it does not translate, the English source text.
"""

import struct
import sys

# A .qm file: a 16-byte magic number, then blocks of a tag byte and a 32-bit big-endian
# length; in the messages block each message is a run of fields, a tag byte each, most with a
# 32-bit length, the translation in UTF-16 big-endian, the rest in UTF-8; tag 1 ends it.
MAGIC = bytes.fromhex("3cb86418caef9c95cd211cbf60a1bddd")
MESSAGES_BLOCK = 0x69
END, TRANSLATION, SOURCE_TEXT, CONTEXT, COMMENT = 1, 3, 6, 7, 8
NO_TEXT = 0xFFFFFFFF

# The memo's context menu, as the toolkit builds it, in English: each item's source text in
# the "QWidgetTextControl" context and its shortcut on X11; an item's '&' marks the
# mnemonic, which a screen reader's name leaves out.
MENU = [("&Undo", "Ctrl+Z"), ("&Redo", "Ctrl+Shift+Z"), ("Cu&t", "Ctrl+X"), ("&Copy", "Ctrl+C"),
        ("&Paste", "Ctrl+V"), ("Delete", ""), ("Select All", "Ctrl+A")]


def read_translations(path):
    """{(context, source text): translation} of a .qm file; empty when there is none."""
    try:
        with open(path, "rb") as qm:
            data = qm.read()
    except FileNotFoundError:
        return {}
    if not data.startswith(MAGIC):
        raise SystemExit(f"qt_texts.py: {path} is not a Qt translation file")
    messages = b""
    at = len(MAGIC)
    while at < len(data):
        tag, length = data[at], struct.unpack(">I", data[at + 1:at + 5])[0]
        if tag == MESSAGES_BLOCK:
            messages = data[at + 5:at + 5 + length]
        at += 5 + length
    translations, fields, at = {}, {}, 0
    while at < len(messages):
        tag = messages[at]
        at += 1
        if tag == END:
            if fields.get(TRANSLATION) and not fields.get(COMMENT):
                key = (fields.get(CONTEXT, b"").decode(), fields.get(SOURCE_TEXT, b"").decode())
                translations[key] = fields[TRANSLATION].decode("utf-16-be")
            fields = {}
            continue
        length = struct.unpack(">I", messages[at:at + 4])[0]
        at += 4
        if length == NO_TEXT:
            length = 0
        fields[tag] = messages[at:at + length]
        at += length
    return translations


def main(argv):
    if len(argv) != 3:
        print(__doc__, file=sys.stderr)
        return 2
    translations = read_translations(f"{argv[1]}/qtbase_{argv[2]}.qm")

    def tr(context, text):
        return translations.get((context, text), text)

    def shortcut(keys):
        # The modifiers' names are the toolkit's own texts too; the key's letter is not.
        *modifiers, key = keys.split("+")
        return "+".join([tr("QShortcut", modifier) for modifier in modifiers] + [key])

    items = []
    for text, keys in MENU:
        name = tr("QWidgetTextControl", text).replace("&", "")
        items.append(f"{name}\t{shortcut(keys)}" if keys else name)
    print(tr("QPlatformTheme", "OK"))
    print("|".join(items))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
