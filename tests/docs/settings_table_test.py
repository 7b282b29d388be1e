#!/usr/bin/python3
"""settings_table_test.py GUIDE DEFAULTS_REG

The settings table of the guide against the defaults the utility imports:
every value of the settings key in the REGEDIT4 file has exactly one row
with its type and its default, and every row of that key names a value of
the file. Rows of other keys are not in the file and are not checked."""
import re
import sys

SETTINGS_KEY = r"HKEY_LOCAL_MACHINE\SOFTWARE\KestroWorks\VELTPatch"
TABLE_KEY = "`VELTPatch`"


def unescape(text):
    return re.sub(r"\\(.)", r"\1", text)


def parse_defaults(path):
    """{name: (type, shown default)} of the settings key, in the table's words."""
    values = {}
    section = None
    lines = open(path, encoding="cp1252").read().replace("\\\r\n", "").replace("\\\n", "").splitlines()
    for line in lines:
        line = line.strip()
        if not line or line.startswith(";") or line == "REGEDIT4":
            continue
        if line.startswith("["):
            section = line[1:-1]
            continue
        if section != SETTINGS_KEY:
            continue
        m = re.fullmatch(r'"((?:[^"\\]|\\.)*)"=(.*)', line)
        if not m:
            raise SystemExit(f"{path}: cannot read the line {line!r}")
        name, data = unescape(m.group(1)), m.group(2)
        if data.startswith('"'):
            text = unescape(data[1:-1])
            values[name] = ("REG_SZ", f"`{text}`" if text else "(empty)")
        elif data.startswith("dword:"):
            values[name] = ("REG_DWORD", str(int(data[6:], 16)))
        elif data.startswith("hex(7):"):
            raw = bytes(int(b, 16) for b in data[7:].split(",") if b.strip())
            items = [i.decode("cp1252") for i in raw.split(b"\0") if i]
            values[name] = ("REG_MULTI_SZ", ", ".join(f"`{i}`" for i in items) if items else "(empty)")
        elif data.startswith("hex(2):"):
            raw = bytes(int(b, 16) for b in data[7:].split(",") if b.strip()).rstrip(b"\0")
            values[name] = ("REG_EXPAND_SZ", f"`{raw.decode('cp1252')}`" if raw else "(empty)")
        else:
            values[name] = ("REG_BINARY", data)
    return values


def parse_table(path):
    """[(value, key, type, default)] of the settings table (the table after its marker)."""
    text = open(path, encoding="utf-8").read()
    marker = text.find("<!-- settings-table")
    if marker < 0:
        raise SystemExit(f"{path}: no settings table marker")
    rows = []
    for line in text[marker:].splitlines()[1:]:
        if not line.startswith("|"):
            if rows:
                break
            continue
        cells = [c.strip() for c in line.strip().strip("|").split("|")]
        if cells[0] in ("value", "---") or set(cells[0]) <= {"-"}:
            continue
        rows.append(cells[:4])
    return rows


def main():
    guide, defaults_reg = sys.argv[1], sys.argv[2]
    defaults = parse_defaults(defaults_reg)
    rows = parse_table(guide)
    problems = []
    seen = {}
    for value, key, kind, default in rows:
        if key != TABLE_KEY:
            continue
        name = value.strip("`")
        if name in seen:
            problems.append(f"{name}: two rows")
        seen[name] = (kind, default)
        if name not in defaults:
            problems.append(f"{name}: has a row but is not in {defaults_reg}")
        elif defaults[name] != (kind, default):
            want = defaults[name]
            problems.append(f"{name}: the row says {kind} {default}, {defaults_reg} says {want[0]} {want[1]}")
    for name, (kind, default) in defaults.items():
        if name not in seen:
            problems.append(f"{name}: no row; add | `{name}` | {TABLE_KEY} | {kind} | {default} | meaning |")
    for p in problems:
        print(f"FAIL: {p}")
    if not defaults:
        problems.append("no settings read")
        print(f"FAIL: no settings in {defaults_reg}")
    print(f"{len(seen)} rows checked against {len(defaults)} defaults")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
