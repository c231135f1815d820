#!/usr/bin/env python3
"""Namespaces follow folders: what a file under src/<area>/ declares lives in velmora::<area> or a
namespace nested in it. A block that only names another area's classes ahead (forward
declarations) may open that area's namespace. Prints each offending block; exits 1 if any."""
import pathlib, re, sys

root = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else ".")
OPEN = re.compile(r'^namespace (velmora(?:::[\w:]+)?) \{', re.M)
FORWARD = re.compile(r'^\s*((class|struct|union) \w+|enum class \w+( : [\w:]+)?|using \w+ = [^;]+|template <[^>]*> (class|struct) \w+);\s*(//.*)?$')

def block(text, start):
    """The text of the braces opened at start (the index of '{')."""
    depth = 0
    for i in range(start, len(text)):
        if text[i] == '{':
            depth += 1
        elif text[i] == '}':
            depth -= 1
            if depth == 0:
                return text[start + 1:i]
    return text[start + 1:]

def forward_only(body):
    lines = [l for l in body.splitlines() if l.strip() and not l.strip().startswith('//')]
    return all(FORWARD.match(l) for l in lines)

bad = 0
for path in sorted((root / "src").rglob("*")):
    if path.suffix not in (".h", ".cpp") or len(path.relative_to(root / "src").parts) < 2:
        continue
    area = path.relative_to(root / "src").parts[0]
    text = path.read_text(encoding="utf-8")
    for m in OPEN.finditer(text):
        ns = m.group(1)
        if ns == "velmora::" + area or ns.startswith("velmora::" + area + "::"):
            continue
        if forward_only(block(text, m.end() - 1)):
            continue
        line = text.count("\n", 0, m.start()) + 1
        print(f"{path.relative_to(root)}:{line}: namespace {ns} in src/{area}/ (expected velmora::{area}[::...])")
        bad += 1
sys.exit(1 if bad else 0)
