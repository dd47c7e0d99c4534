"""The status line that Tolvane should show for a screen, from the test's settings file.

The settings file of the test is small and plain (one file, no additional file), so a few lines
read it: section [App's] for the line's layout, section [City] for the place table. From the
child's rows 2 and 3 (as a snapshot shows them) this gives the text, colors and cells of the line
on row 5, which are the only cells where the two panes may differ.
"""

NODE_ROWS = (2, 3)
STATUS_ROW = 5
READ_LENGTH = 16
ANSI = [0, 4, 2, 6, 1, 5, 3, 7]  # console color bits -> ANSI color number


def read_settings(path):
    sections = {}
    current = None
    with open(path, encoding="utf-8") as f:
        for line in f:
            line = line.strip()
            if not line or line.startswith(";"):
                continue
            if line.startswith("[") and line.endswith("]"):
                current = sections.setdefault(line[1:-1].lower(), {})
                continue
            if "=" in line and current is not None:
                key, value = line.split("=", 1)
                value = value.strip()
                if len(value) >= 2 and value[0] == value[-1] == '"':
                    value = value[1:-1]
                current[key.strip().lower()] = value
    return sections


def split_tag(value, default):
    at = value.find(";C:")
    if at < 0 or len(value) <= 2:
        return value, default
    digits = "".join(ch for ch in value[at:] if ch.isdigit())
    return value[:at], int(digits or "0") & 0xFFFF


def attribute_pen(attribute):
    """The pen that a tmux capture shows for a console attribute drawn by Tolvane."""
    fg = ANSI[attribute & 7] + (8 if attribute & 8 else 0)
    bg = ANSI[(attribute >> 4) & 7] + (8 if attribute & 0x80 else 0)
    flags = frozenset(["reverse"]) if attribute & 0x4000 else frozenset()
    underline = 1 if attribute & 0x8000 else 0
    return (("i", fg), ("i", bg), None, underline, flags)


class StatusLayout:
    def __init__(self, path):
        settings = read_settings(path)
        app = settings.get("app's", {})
        self.places = settings.get("city", {})
        self.color = int(app.get("color", "14")) & 0xFFFF
        self.column = int(app.get("disphdrnodex", "44")) & 0xFFFF
        self.x_center = int(app.get("xcenter", "35"))
        self.center_mode = int(app.get("centermode", "2"))
        self.divider = app.get("divider", "->")
        self.margin_l, self.margin_l_color = split_tag(app.get("marginl", ""), self.color)
        self.margin_r, self.margin_r_color = split_tag(app.get("marginr", ""), self.color)
        self.caption = app.get("caption", "")
        self.caption_mode = int(app.get("captionmode", "0")) if self.caption else 0

    def _lookup(self, key):
        value = self.places.get(key.lower(), "")
        return value if value else None

    def place(self, screen_text):
        """The (place, color) for the 16 characters read at the node column, or None."""
        digit = next((i for i, ch in enumerate(screen_text) if ch.isdigit()), None)
        if digit is None or (digit > 0 and screen_text[digit - 1] == "("):
            return None
        token = screen_text[digit:].split(" ")[0]
        colon = token.find(":")
        slash = token.find("/")
        if slash < 0 or colon < 0 or colon > slash:
            return None
        key = token
        found = self._lookup(key)
        while found is None:
            cut = max(key.rfind("."), key.rfind("/"), key.rfind(":"))
            if cut < 0:
                found = self._lookup("*")
                if found is None:
                    return None
                break
            found = self._lookup(key[:cut + 1] + "*")
            if found is None:
                key = key[:cut]
                found = self._lookup(key)
        return split_tag(found, self.color)

    def expected(self, grid):
        """(column, [(char, pen), ...]) of the line for a screen, or None when row 2 gives none."""
        def read(row):
            cells = grid[row][self.column:self.column + READ_LENGTH]
            return "".join(text if text else "?" for text, _ in cells)

        first = self.place(read(NODE_ROWS[0]))
        if first is None:
            return None
        runs = [(self.margin_l, self.margin_l_color), (first[0], first[1])]
        second = self.place(read(NODE_ROWS[1]))
        if second is not None:
            runs += [(self.divider, first[1]), (second[0], second[1])]
        runs.append((self.margin_r, self.margin_r_color))
        cells = [(ch, attribute_pen(color)) for text, color in runs for ch in text]
        length = len(cells)
        if self.center_mode == 1:
            column = self.x_center
        elif self.center_mode == 3:
            column = self.x_center - length
        else:
            column = self.x_center - int(length / 2)
        return column, cells

    def title_under(self, title):
        """The child's title inside Tolvane's title, or None when the caption is not in place."""
        if self.caption_mode == 1:
            return title[len(self.caption):] if title.startswith(self.caption) else None
        if self.caption_mode == 3:
            return title[:-len(self.caption)] if title.endswith(self.caption) else None
        if self.caption_mode == 2:
            return None
        return title
