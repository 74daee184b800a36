#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""The player's texts, from where they are written, into a gettext template.

Layout captions and text boxes come from the layout files, the code's texts
from their marks: platform::mark("context", "text") and Qt's
QT_TRANSLATE_NOOP("context", "text"). Each text's context is its screen and
element; po/rooms.json tells translators what the element is and how many
pixels it has. Also writes a table of the texts for the fit and glyph tests.

usage: extract_texts.py ROOMS POT TABLE ROOT FILE...
"""

import json
import re
import sys
from pathlib import Path

MARK = re.compile(
    r'\b(?:mark|QT_TRANSLATE_NOOP)\(\s*"((?:[^"\\]|\\.)*)"\s*,\s*((?:"(?:[^"\\]|\\.)*"\s*)+)\)')
LITERAL = re.compile(r'"((?:[^"\\]|\\.)*)"')
ESCAPES = {'n': '\n', 't': '\t', '"': '"', '\\': '\\'}


def unescape(text):
    return re.sub(r'\\(.)', lambda m: ESCAPES.get(m.group(1), m.group(1)), text)


def po_string(text):
    quoted = text.replace('\\', '\\\\').replace('"', '\\"')
    lines = quoted.split('\n')
    if len(lines) == 1:
        return f'"{quoted}"'
    parts = [f'"{line}\\n"' for line in lines[:-1]]
    if lines[-1]:
        parts.append(f'"{lines[-1]}"')
    return '""\n' + '\n'.join(parts)


def layout_texts(path, keep):
    unit = path.stem
    root = json.loads(path.read_text(encoding='utf-8'))
    found = []
    if root.get('Caption'):
        found.append((f'{unit}/window', root['Caption']))
    for element in root.get('elements', []):
        where = f"{unit}/{element['name']}"
        if element.get('Caption'):
            found.append((where, element['Caption']))
        if 'Lines' in element:
            found.append((where, '\n'.join(element['Lines'])))
    # Numbers and proper names stay as they are in every language.
    return [(c, t) for c, t in found if re.search(r'[^\W\d_]', t) and t not in keep]


def code_texts(path):
    found = []
    for match in MARK.finditer(path.read_text(encoding='utf-8')):
        text = ''.join(LITERAL.findall(match.group(2)))
        found.append((unescape(match.group(1)), unescape(text)))
    return found


def main():
    rooms_path, pot_path, table_path, root = sys.argv[1:5]
    rooms = json.loads(Path(rooms_path).read_text(encoding='utf-8'))
    keep = set(rooms['names'])
    texts = {}
    for name in sys.argv[5:]:
        path = Path(name)
        found = layout_texts(path, keep) if path.suffix == '.json' else code_texts(path)
        for context, text in found:
            where = str(path.relative_to(root))
            if (context, text) in texts:
                texts[(context, text)].append(where)
            else:
                texts[(context, text)] = [where]

    out = ['# The texts of Z-VORTAN 99.',
           '# msgctxt is the screen and element; the comment says what it is and',
           '# how many pixels wide its room is (tests/TranslationTest.cpp measures it).',
           'msgid ""', 'msgstr ""',
           '"Content-Type: text/plain; charset=UTF-8\\n"', '']
    table = []
    for (context, text), places in sorted(texts.items()):
        room = rooms['rooms'].get(context, {})
        note = room.get('what', '')
        if 'room' in room:
            note += f"; room {room['room']} px"
        if 'lines' in room:
            note += f"; {room['lines']} lines of {room['width']} px"
        if note:
            out.append(f'#. {note.lstrip("; ")}')
        out.append('#: ' + ' '.join(sorted(set(places))))
        if '%1' in text:
            out.append('#, qt-format')
        out += [f'msgctxt {po_string(context)}', f'msgid {po_string(text)}', 'msgstr ""', '']
        table.append({'context': context, 'source': text, **room})
    Path(pot_path).write_text('\n'.join(out), encoding='utf-8')
    Path(table_path).write_text(json.dumps(table, ensure_ascii=False, indent=1), encoding='utf-8')


if __name__ == '__main__':
    main()
