#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""A PO file as Qt's lconvert reads contexts: msgctxt "Unit1/Button5" stays
what translators see, and becomes the context QTranslator looks a text up by
(lconvert takes it so only as "context|" under an X-Qt-Contexts header).

usage: po_for_qt.py IN.po OUT.po
"""

import re
import sys
from pathlib import Path

text = Path(sys.argv[1]).read_text(encoding='utf-8')
text = re.sub(r'^msgctxt "((?:[^"\\]|\\.)*)"$', r'msgctxt "\1|"', text, flags=re.M)
text = re.sub(r'^("Content-Type: [^"]*")$', r'\1\n"X-Qt-Contexts: true\\n"', text, count=1, flags=re.M)
Path(sys.argv[2]).write_text(text, encoding='utf-8')
