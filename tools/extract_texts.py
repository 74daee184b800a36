#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""The player's texts, from where they are written, into a gettext template.

Layout captions and text boxes come from the layout files, which no gettext
tool reads; the code's texts, marked platform::mark("context", "text"), from
CODE_POT, which xgettext made of them. Each text's context is its screen and
element; po/rooms.json tells translators what the element is and how many
pixels it has. Also writes a table of the texts for the fit and glyph tests.

usage: extract_texts.py ROOMS CODE_POT POT TABLE ROOT LAYOUT...
"""

import json
import re
import sys
from pathlib import Path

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


def code_texts(pot_path):
    """(context, text, places) of each entry of a template xgettext wrote."""
    found = []
    entry = {}
    field = None
    lines = Path(pot_path).read_text(encoding='utf-8').split('\n') + ['']
    for line in lines:
        if line.startswith('#:'):
            entry.setdefault('places', []).extend(line[2:].split())
        elif line.startswith(('msgctxt ', 'msgid ', 'msgstr ')):
            field, _, rest = line.partition(' ')
            entry[field] = unescape(rest[1:-1])
        elif line.startswith('"') and field:
            entry[field] += unescape(line[1:-1])
        elif not line.strip():
            if entry.get('msgid'):
                places = [p.split(':')[0] for p in entry.get('places', [])]
                found.append((entry.get('msgctxt', ''), entry['msgid'], places))
            entry, field = {}, None
    return found


def main():
    rooms_path, code_pot, pot_path, table_path, root = sys.argv[1:6]
    rooms = json.loads(Path(rooms_path).read_text(encoding='utf-8'))
    keep = set(rooms['names'])
    texts = {}
    for context, text, places in code_texts(code_pot):
        texts.setdefault((context, text), []).extend(places)
    for name in sys.argv[6:]:
        path = Path(name)
        for context, text in layout_texts(path, keep):
            texts.setdefault((context, text), []).append(str(path.relative_to(root)))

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
