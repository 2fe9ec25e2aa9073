"""The keys and values of a registry branch as the cleaners' script compares
them: every key as "KEY\\" and every value as "KEY|name" ("KEY|" for the
default value), upper-cased, KEY spelt from its root in full.

exported(PATH) reads a reg.exe export; saved(PATH, ROOT) reads a branch that
RegSaveKey wrote in Wine's own format (relative paths, C escapes, a key
written only where it has values or no subkeys, links kept as links and
volatile keys left out). Run as a program,
  reg_items.py volatile EXPORT SAVE ROOT
prints the topmost keys the export shows and the save leaves out (the
volatile ones), one a line, and fails if the save shows anything the export
does not."""
import bisect
import re
import sys


def exported(path):
    items = set()
    text = open(path, "rb").read().decode("utf-16")
    key = None
    for line in re.sub(r"\\\r?\n\s*", "", text).splitlines():
        if line.startswith("[") and line.endswith("]"):
            key = line[1:-1].upper()
            items.add(key + "\\")
        elif key and line.startswith("@="):
            items.add(key + "|")
        elif key and line.startswith('"'):
            m = re.match(r'"((?:[^"\\]|\\.)*)"=', line)
            if m:
                items.add(key + "|" + re.sub(r"\\(.)", r"\1", m.group(1)).upper())
    return items


_ESCAPES = {"a": "\a", "b": "\b", "t": "\t", "n": "\n", "v": "\v", "f": "\f", "r": "\r", "e": "\x1b"}


def _unescape(s):
    if "\\" not in s:
        return s
    out, i = [], 0
    while i < len(s):
        if s[i] != "\\" or i + 1 == len(s):
            out.append(s[i])
            i += 1
        elif s[i + 1] == "x":
            digits = re.match(r"[0-9a-fA-F]{1,4}", s[i + 2:]).group(0)
            out.append(chr(int(digits, 16)))
            i += 2 + len(digits)
        elif s[i + 1] in "01234567":
            digits = re.match(r"[0-7]{1,3}", s[i + 1:]).group(0)
            out.append(chr(int(digits, 8)))
            i += 1 + len(digits)
        else:
            out.append(_ESCAPES.get(s[i + 1], s[i + 1]))
            i += 2
    # Characters past U+FFFF come as two escaped halves.
    return "".join(out).encode("utf-16-le", "surrogatepass").decode("utf-16-le")


def saved(path, root):
    text = re.sub(r"\\\n\s*", "", open(path, encoding="utf-8").read())
    base = re.search(r"^;; All keys relative to (.*)$", text, re.M).group(1).replace("\\\\", "\\").upper()
    root = root.upper()
    depth = len(root.split("\\"))
    items, links, key, is_link = {root + "\\"}, {}, None, False
    for line in text.splitlines():
        if line.startswith("["):
            rel = _unescape(re.match(r"\[((?:[^\]\\]|\\.)*)\]", line).group(1)).upper()
            key = root + ("\\" + rel if rel else "")
            is_link = False
            parts = key.split("\\")
            items.update("\\".join(parts[:n]) + "\\" for n in range(depth, len(parts) + 1))
        elif line == "#link":
            is_link = True
        elif key and is_link and line.startswith('"SymbolicLinkValue"=hex(6):'):
            target = bytes(int(x, 16) for x in line.split(":", 1)[1].split(","))
            target = target.decode("utf-16-le").rstrip("\0").lstrip("\\").upper()
            if target.startswith(base + "\\"):
                links[key] = root + target[len(base):]
        elif key and line.startswith("@="):
            items.add(key + "|")
        elif key and line.startswith('"'):
            m = re.match(r'"((?:[^"\\]|\\.)*)"=', line)
            if m:
                items.add(key + "|" + _unescape(m.group(1)).upper())
    # An export shows what a link leads to, under the link's name; a link
    # may lead into another.
    items = {s for s in items if "|" not in s or s.split("|", 1)[0] not in links}
    while True:
        ordered = sorted(items)
        more = set()
        for link, target in links.items():
            for head in (target + "\\", target + "|"):
                at = bisect.bisect_left(ordered, head)
                while at < len(ordered) and ordered[at].startswith(head):
                    more.add(link + ordered[at][len(target):])
                    at += 1
        more -= items
        if not more:
            return items
        items |= more


if __name__ == "__main__" and sys.argv[1:2] == ["volatile"]:
    export, save = exported(sys.argv[2]), saved(sys.argv[3], sys.argv[4])
    extra = sorted(save - export)
    if extra:
        sys.exit("the save shows what the export does not: %s" % extra[:5])
    left_out = export - save
    tops = sorted(k[:-1] for k in left_out if k.endswith("\\") and k[:-1].rsplit("\\", 1)[0] + "\\" not in left_out)
    values = sorted(v for v in left_out if "|" in v and v.split("|", 1)[0] + "\\" not in left_out)
    if values:
        sys.exit("values the save left out of keys it kept: %s" % values[:5])
    print("\n".join(tops))
