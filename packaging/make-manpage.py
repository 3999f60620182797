#!/usr/bin/env python3
"""Writes the manual page zendrak.6 from the usage text of `zendrak --help`.

The usage text is the one string LauncherUsage() returns in
src/Launcher/LauncherOptions.cpp; the page's synopsis, description, options
and exit status are that text, so the two never say different things.

    make-manpage.py LauncherOptions.cpp VERSION OUT
"""
import os
import re
import sys


def usage_text(source):
    body = source.split("LauncherUsage()", 1)[1]
    body = body.split("return", 1)[1].split(";\n", 1)[0]
    literals = re.findall(r'"((?:[^"\\]|\\.)*)"', body)
    text = "".join(literals)
    return re.sub(r"\\(.)", lambda m: {"n": "\n", "t": "\t"}.get(m.group(1), m.group(1)), text)


def roff(text):
    text = text.replace("\\", "\\e").replace("-", "\\-")
    return "\\&" + text if text[:1] in (".", "'") else text


def parse(text):
    """(synopsis, description lines, [(option, [text lines])], closing lines)."""
    lines = text.rstrip("\n").split("\n")
    synopsis = lines[0].split("Usage: ", 1)[1]
    description, options, closing = [], [], []
    part = "description"
    for line in lines[1:]:
        if line == "Options:":
            part = "options"
            continue
        if part == "options" and line and not line.startswith(" "):
            part = "closing"
        if part == "description":
            description.append(line)
        elif part == "closing":
            closing.append(line)
        elif line.startswith("  --") or line.startswith("  -"):
            name, _, rest = line.strip().partition("  ")
            options.append((name.strip(), [rest.strip()] if rest.strip() else []))
        elif line.strip():
            options[-1][1].append(line.strip())
    return synopsis, description, options, closing


def paragraphs(lines):
    out = []
    for line in lines:
        out.append(".PP" if not line.strip() else roff(line.strip()))
    while out and out[0] == ".PP":
        out.pop(0)
    while out and out[-1] == ".PP":
        out.pop()
    return out


def option_head(name):
    words = name.split()
    head = "\\fB" + roff(words[0]) + "\\fR"
    if len(words) > 1:
        head += " \\fI" + roff(" ".join(words[1:])) + "\\fR"
    return head


def page(text, version):
    synopsis, description, options, closing = parse(text)
    program, _, arguments = synopsis.partition(" ")
    out = [
        '.TH ZENDRAK 6 "" "Zendrak %s" "Games"' % version,
        ".SH NAME",
        "zendrak, zendrak\\-server \\- 3D space combat game and its dedicated server",
        ".SH SYNOPSIS",
        "\\fB%s\\fR %s" % (program, roff(arguments)),
        ".br",
        "\\fBzendrak\\-server\\fR \\fILEVEL\\fR [options]",
        ".SH DESCRIPTION",
    ]
    out += paragraphs(description)
    out += [".PP", "\\fBzendrak\\-server\\fR \\fILEVEL\\fR is \\fBzendrak \\-\\-dedicated\\fR \\fILEVEL\\fR"
            " on a program that has no window, sound or GL."]
    out.append(".SH OPTIONS")
    for name, lines in options:
        out += [".TP", option_head(name)]
        out += [roff(line) for line in lines]
    out.append(".SH EXIT STATUS")
    out += paragraphs([line.split("Exit status: ", 1)[-1] for line in closing])
    out += [
        ".SH FILES",
        ".TP",
        "\\fI../share/zendrak\\fR beside the program (e.g. \\fI/usr/share/zendrak\\fR)",
        "the game's data, searched after the working directory and the \\fB\\-\\-data\\fR directories",
        ".TP",
        "\\fI$XDG_DATA_HOME/zendrak\\fR or \\fI~/.local/share/zendrak\\fR",
        "the default home: settings (\\fIConfig.lua\\fR), \\fIVexo.log\\fR, \\fIScreens/\\fR, \\fISamples/\\fR",
        ".TP",
        "\\fI/usr/share/doc/zendrak/zendrak\\-server.service\\fR",
        "a sample systemd unit for the dedicated server",
        ".SH ENVIRONMENT",
        ".TP",
        "\\fBZENDRAK_DATA\\fR",
        "more data directories, separated by ':', searched after the \\fB\\-\\-data\\fR directories",
    ]
    return "\n".join(out) + "\n"


def main(argv):
    if len(argv) != 4:
        sys.exit("usage: make-manpage.py LauncherOptions.cpp VERSION OUT")
    with open(argv[1], encoding="utf-8") as source:
        text = usage_text(source.read())
    os.makedirs(os.path.dirname(os.path.abspath(argv[3])), exist_ok=True)
    with open(argv[3], "w", encoding="utf-8") as out:
        out.write(page(text, argv[2]))


if __name__ == "__main__":
    main(sys.argv)
