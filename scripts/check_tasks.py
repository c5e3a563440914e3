#!/usr/bin/env python3
"""Fails when a coroutine start can be dropped without a word from the compiler.

A QCoro task runs from the moment it is called; whoever drops it loses what it raises, and with
that the one trace of a failure. QCoro's Task is not [[nodiscard]], so the tree carries the
attribute itself, and this check makes sure it always does:

1. every function declared to return `QCoro::Task`, and every lambda with that return type, is
   declared `[[nodiscard]]` (an out-of-class definition, `Class::name(...)`, inherits it from the
   declaration inside the class); with warnings as errors, a call whose task is dropped on the
   floor then stops the build;
2. no task is silenced: `Q_UNUSED(task)`, `(void)start()`, `std::ignore = start()` or
   `[[maybe_unused]]` on a task is refused;
3. no task is parked in a variable that is never named again, which drops it as surely.

A job meant to run on its own goes to `detached()`, which awaits it and logs what it raises. The
file that implements `detached()` (`--facility`) is the one place that lets a task go; rules 2 and
3 do not apply to it.
"""

import argparse
import os
import re
import sys

from check_report import finish

TASK = re.compile(r"(?<![\w:])(?:::)?QCoro::Task\b")
NAME = re.compile(r"\s*((?:::)?[A-Za-z_]\w*(?:\s*::\s*~?[A-Za-z_]\w*)*)\s*\(")
NODISCARD = re.compile(r"\[\[\s*nodiscard\s*(?:\([^)]*\))?\s*\]\]")
LAMBDA_TAIL = re.compile(r"(?:\s+(?:mutable|noexcept|constexpr|consteval))*\s*->\s*$")
SUFFIXES = (".h", ".hpp", ".cpp", ".cc", ".cxx")


HIDDEN = re.compile(r"""//[^\n]*|/\*.*?(?:\*/|\Z)|(?<![\w])R"([^(\s"]*)\(.*?\)\1"|"(?:[^"\\\n]|\\.)*"?|(?<![\w])'(?:[^'\\\n]|\\.)*'?""",
                    re.S)


def blank(text):
    """The text with comments and string and character literals turned into spaces (newlines
    kept), so that neither a comment nor a string can satisfy or trip a rule."""
    return HIDDEN.sub(lambda m: re.sub(r"[^\n]", " ", m.group(0)), text)


def skip_angles(text, i):
    """The position after the template argument list starting at text[i] ('<'), or i."""
    if i >= len(text) or text[i] != "<":
        return i
    depth = 0
    for j in range(i, len(text)):
        if text[j] == "<":
            depth += 1
        elif text[j] == ">":
            depth -= 1
            if depth == 0:
                return j + 1
        elif text[j] in ";{}":
            break
    return i


def matching_open(text, close_at, opening, closing):
    """The position of the bracket that opens the one closing at close_at, or -1."""
    depth = 0
    for j in range(close_at, -1, -1):
        if text[j] == closing:
            depth += 1
        elif text[j] == opening:
            depth -= 1
            if depth == 0:
                return j
    return -1


def statement_head(text, at):
    """What stands before `at` in the same declaration: back to the last ; { or }."""
    return text[max(text.rfind(c, 0, at) for c in ";{}") + 1:at]


def scope_end(text, at):
    """The end of the block that encloses `at`."""
    depth = 0
    for j in range(at, len(text)):
        if text[j] == "{":
            depth += 1
        elif text[j] == "}":
            depth -= 1
            if depth < 0:
                return j
    return len(text)


def line_of(text, at):
    return text.count("\n", 0, at) + 1


class Unit:
    def __init__(self, root, rel):
        self.rel = rel
        with open(os.path.join(root, rel), encoding="utf-8", errors="replace") as f:
            self.text = blank(f.read())


def declarations(unit):
    """(position, kind, name, nodiscard) of every function or lambda declared to return a task.
    kind is 'function', 'definition' (qualified: defines a declared member) or 'lambda'."""
    text = unit.text
    found = []
    for m in TASK.finditer(text):
        after = skip_angles(text, m.end())
        window = max(0, m.start() - 200)
        tail = LAMBDA_TAIL.search(text, window, m.start())
        if tail:
            head = text[:tail.start()].rstrip()
            if not head.endswith(")"):
                continue
            ahead = text[:matching_open(text, len(head) - 1, "(", ")")].rstrip()
            if ahead.endswith("]"):
                found.append((m.start(), "lambda", "", re.search(r"\[\[\s*nodiscard\s*(?:\([^)]*\))?\s*\]\]$", ahead) is not None))
                continue
            word = re.search(r"((?:[A-Za-z_]\w*\s*::\s*)*~?[A-Za-z_]\w*)$", ahead)
            name = re.sub(r"\s+", "", word.group(1)) if word else ""
        else:
            named = NAME.match(text, after)
            if not named or named.group(1).startswith("::"):
                continue
            name = re.sub(r"\s+", "", named.group(1))
        kind = "definition" if "::" in name else "function"
        found.append((m.start(), kind, name.split("::")[-1],
                      NODISCARD.search(statement_head(text, m.start())) is not None))
    return found


def held_tasks(unit, starts):
    """(position, end of the name, variable) of every local that holds a task: declared with the
    task type, or `auto x = start(...)` where start is a function the tree declares to return one."""
    text = unit.text
    found = []
    for m in TASK.finditer(text):
        held = re.compile(r"\s*([A-Za-z_]\w*)\s*(?:=|\{)").match(text, skip_angles(text, m.end()))
        if held:
            found.append((m.start(), held.end(1), held.group(1)))
    for m in re.finditer(r"\bauto\s*&{0,2}\s*([A-Za-z_]\w*)\s*=\s*(?!co_await\b)((?:[A-Za-z_]\w*\s*(?:::|\.|->)\s*)*"
                         r"([A-Za-z_]\w*))\s*(?:<[^;()]*>)?\s*\(", text):
        if m.group(3) in starts:
            found.append((m.start(), m.end(1), m.group(1)))
    return found


def check(root, files, facility):
    units = [Unit(root, rel) for rel in files]
    errors, starts = [], set()
    found = {}
    for unit in units:
        found[unit.rel] = declarations(unit)
        starts.update(name for _, kind, name, _ in found[unit.rel] if name)

    for unit in units:
        text = unit.text
        for at, kind, name, marked in found[unit.rel]:
            if kind == "definition" or marked:
                continue
            what = f"lambda returning a task" if kind == "lambda" else f"'{name}' returns a task"
            hint = ("write it `[captures] [[nodiscard]] (parameters) -> QCoro::Task<...>`"
                    if kind == "lambda" else "declare it [[nodiscard]]")
            errors.append(f"{root}/{unit.rel}:{line_of(text, at)}: error: {what} but is not "
                          f"[[nodiscard]]; {hint}, so that a dropped start does not build")
        if unit.rel == facility:
            continue
        where = lambda at: f"{root}/{unit.rel}:{line_of(text, at)}"
        held = held_tasks(unit, starts)
        names = {variable for _, _, variable in held}
        for m in re.finditer(r"\bQ_UNUSED\s*\(\s*([A-Za-z_]\w*)\s*\)", text):
            if m.group(1) in names:
                errors.append(f"{where(m.start())}: error: Q_UNUSED({m.group(1)}) drops a started task; "
                              f"hand it to detached() instead")
        call = r"((?:[A-Za-z_]\w*\s*(?:::|\.|->)\s*)*([A-Za-z_]\w*))\s*\("
        for pattern, form in ((r"\(\s*void\s*\)\s*" + call, "(void)"),
                              (r"\bstatic_cast\s*<\s*void\s*>\s*\(\s*" + call, "static_cast<void>"),
                              (r"\bstd::ignore\s*=\s*" + call, "std::ignore =")):
            for m in re.finditer(pattern, text):
                if m.group(2) in starts:
                    errors.append(f"{where(m.start())}: error: {form} drops the task of "
                                  f"{m.group(2)}(); hand it to detached() instead")
        for at, end, variable in held:
            head = statement_head(text, at)
            if re.search(r"\[\[\s*maybe_unused\s*\]\]", head):
                errors.append(f"{where(at)}: error: [[maybe_unused]] on the task '{variable}' drops it; "
                              f"hand it to detached() instead")
                continue
            rest = text[end:scope_end(text, end)]
            if re.search(r"\bQ_UNUSED\s*\(\s*" + re.escape(variable) + r"\s*\)", rest):
                continue  # already refused above
            rest = re.sub(r"\bQ_UNUSED\s*\(\s*" + re.escape(variable) + r"\s*\)", "", rest)
            if not re.search(r"\b" + re.escape(variable) + r"\b", rest):
                errors.append(f"{where(at)}: error: the task '{variable}' is held and never awaited, "
                              f"which drops it; hand it to detached() instead")
    return errors


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--root", required=True, help="the source root")
    parser.add_argument("--facility", default="base/common/detached.h",
                        help="the file under the root that implements detached()")
    parser.add_argument("--stamp", help="touched when every check passed")
    args = parser.parse_args()

    files = []
    for base, dirs, names in os.walk(args.root):
        dirs.sort()
        for name in sorted(names):
            if name.endswith(SUFFIXES):
                files.append(os.path.relpath(os.path.join(base, name), args.root).replace(os.sep, "/"))
    errors = check(args.root, files, args.facility)
    return finish(errors, args.stamp, f"check_tasks: {len(errors)} problem(s)")

if __name__ == "__main__":
    sys.exit(main())
