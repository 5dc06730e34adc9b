#!/usr/bin/python3
"""Seeds for fuzz_commands and fuzz_script_parser from the window script.

fuzz_commands: one seed per menu of the script (menu bar and pop-up menu),
its items' calls in order, each a line naming its command (0xF0, the name,
a tab, the argument); where an item asks the user (a file dialog, a
question, a control's value) the line carries an answer a user would give.
And one seed of a whole session through the menus. fuzz_script_parser: the
script itself and its three parts (menu bar, controls, pop-up menu) as
scripts of their own.

Usage: seeds_from_script.py ui/dendogram.qsl tests/fuzz/corpus
"""
import os
import re
import sys

CALL = re.compile(r'call\s+(\w+)(?:\s+(openfile|savefile|ask|value)\s*("[^"]*"|\w+)?|\s+"([^"]*)")?')


def answer(command, kind, text):
    """What a user gives where an item asks."""
    if kind == "openfile":
        return "\x03"  # fuzz_commands: the prepared readable file
    if kind == "savefile":
        extension = re.search(r"\*\.(\w+)", text or "")
        return "out." + (extension.group(1) if extension else "txt")
    if kind == "ask":
        return "2" if command == "cutintoclusters" else "25"
    if kind == "value":
        return "1" if text == "classcolours" else "8"
    return None


def calls(lines):
    out = []
    for line in lines:
        match = CALL.search(line)
        if not match:
            continue
        command, kind, asked, plain = match.groups()
        argument = plain if plain is not None else answer(command, kind, asked.strip('"') if asked else None)
        out.append(b"\xf0" + command.encode() + (b"" if argument is None else b"\t" + argument.encode()))
    return out


def block(lines, start):
    """The lines from start to the line that closes the brace opened there."""
    depth = 0
    for end in range(start, len(lines)):
        depth += lines[end].count("{") - lines[end].count("}")
        if depth == 0:
            return lines[start:end + 1]
    raise ValueError("unbalanced braces from line %d" % (start + 1))


def menus(lines):
    """(name, lines) of every menu with items of its own, without the lines
    of the menus inside it."""
    found = []
    for i, line in enumerate(lines):
        match = re.match(r"\s*menu\s+(\w+)", line)
        if not (match and line.rstrip().endswith("{")):
            continue
        body = block(lines, i)
        own, k = [], 1
        while k < len(body) - 1:
            if re.match(r"\s*menu\s", body[k]):
                k += len(block(body, k))
            else:
                own.append(body[k])
                k += 1
        if any(CALL.search(l) for l in own):
            found.append((match.group(1), own))
    return found


def write(path, data):
    with open(path, "wb") as f:
        f.write(data)


def main():
    script, corpus = sys.argv[1], sys.argv[2]
    text = open(script).read()
    lines = text.splitlines()
    commands = os.path.join(corpus, "fuzz_commands")
    for name, body in menus(lines):
        sequence = calls(body)
        for part in range(0, len(sequence), 12):  # the target plays at most 12 lines
            suffix = "" if len(sequence) <= 12 else "_%d" % (part // 12 + 1)
            write(os.path.join(commands, "script_menu_%s%s" % (name, suffix)), b"\n".join(sequence[part:part + 12]))
    session = [b"\xf0opensignaturefile\t\x03", b"\xf0setdistance\tdistnormalmean", b"\xf0setagglomeration\tagglomwards",
               b"\xf0setorigin\toriginminimum", b"\xf0cutintoclusters\t2", b"\xf0setclasscolours\t1",
               b"\xf0savememberships\tout.csv", b"\xf0savemergedsignatures\tout.qsig", b"\xf0setpaper\ta4",
               b"\xf0savetopostscript\tout.ps", b"\xf0findleaf\tforest", b"\xf0closedendogramtool"]
    write(os.path.join(commands, "script_session"), b"\n".join(session))

    parser = os.path.join(corpus, "fuzz_script_parser")
    write(os.path.join(parser, "dendogram.qsl"), text.encode())
    frame = next(i for i, l in enumerate(lines) if l.startswith("frame "))
    frame_body = block(lines, frame)
    bar = next(i for i, l in enumerate(frame_body) if l.strip().startswith("menubar"))
    bar_body = block(frame_body, bar)
    head = frame_body[:bar]
    rest = frame_body[bar + len(bar_body):-1]
    write(os.path.join(parser, "dendogram_menubar.qsl"), "\n".join(head + bar_body + ["}"]).encode() + b"\n")
    write(os.path.join(parser, "dendogram_controls.qsl"), "\n".join(head + rest + ["}"]).encode() + b"\n")
    popup = next(i for i, l in enumerate(lines) if l.startswith("menu popupmenu"))
    write(os.path.join(parser, "dendogram_popupmenu.qsl"), "\n".join(block(lines, popup)).encode() + b"\n")


if __name__ == "__main__":
    main()
