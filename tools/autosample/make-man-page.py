#!/usr/bin/env python3
"""Writes autosample's manual page from the tool's own `--help` and `--version`, so the two never drift:
    make-man-page.py AUTOSAMPLE SUMMARY OUTPUT
AUTOSAMPLE is the built tool, SUMMARY the one line for the page's NAME section; OUTPUT ends in .gz for a
compressed page (as Debian installs them), otherwise it is written as plain roff.

The help text is read in its sections: the "Usage:" lines (SYNOPSIS), the paragraphs up to "Options:"
(DESCRIPTION), the option lines with their indented continuations (OPTIONS) and the closing
"Exit status:" paragraph (EXIT STATUS). A help text that no longer has that shape stops the build rather
than giving a page that misses a part of it.
"""

import gzip
import re
import subprocess
import sys


def roff_text(text):
    """Escapes text for roff: backslashes, minus signs (so that they copy and search as '-'), and a
    control character at the start of a line."""
    text = text.replace("\\", "\\e").replace("-", "\\-")
    return "\\&" + text if text[:1] in (".", "'") else text


def split_sections(help_text):
    lines = help_text.rstrip("\n").split("\n")
    usage, description, options, exit_status = [], [], [], []
    part = None
    for line in lines:
        if line.startswith("Usage: "):
            part = usage
            line = line[len("Usage: "):]
        elif line == "Options:":
            part = options
            continue
        elif line.startswith("Exit status:"):
            part = exit_status
            line = line[len("Exit status:"):].strip()
        elif part is usage and line.strip() == "":
            part = description
            continue
        if part is None:
            raise SystemExit(f"make-man-page: unexpected help line before Usage: {line!r}")
        part.append(line)
    for name, part in (("Usage", usage), ("description", description), ("Options", options),
                       ("Exit status", exit_status)):
        if not any(l.strip() for l in part):
            raise SystemExit(f"make-man-page: the help text has no {name} part")
    return usage, description, options, exit_status


def paragraphs(lines):
    out, current = [], []
    for line in lines + [""]:
        if line.strip():
            current.append(line.strip())
        elif current:
            out.append(" ".join(current))
            current = []
    return out


def option_entries(lines):
    """(flags, text) for every option: an option line is indented by two spaces, its description
    starts after a run of at least two spaces and goes on in deeper-indented lines."""
    entries = []
    for line in lines:
        if not line.strip():
            continue
        match = re.match(r"^  (\S.*?)(?:\s{2,}(.*))?$", line)
        if match and not line.startswith("   "):
            entries.append([match.group(1), [match.group(2) or ""]])
        elif entries:
            entries[-1][1].append(line.strip())
        else:
            raise SystemExit(f"make-man-page: option text without an option: {line!r}")
    return [(flags, " ".join(t for t in text if t)) for flags, text in entries]


def option_flags(flags):
    """'-o, --output DIR' -> bold option names, italic value names."""
    words = []
    for word in flags.split(" "):
        name, comma = (word[:-1], ",") if word.endswith(",") else (word, "")
        style = "\\fB" if name.startswith("-") else "\\fI"
        words.append(f"{style}{roff_text(name)}\\fR{comma}")
    return " ".join(words)


def main():
    tool, summary, output = sys.argv[1:4]
    help_text = subprocess.run([tool, "--help"], capture_output=True, text=True, check=True).stdout
    version_line = subprocess.run([tool, "--version"], capture_output=True, text=True, check=True).stdout.strip()
    usage, description, options, exit_status = split_sections(help_text)

    page = [f'.TH AUTOSAMPLE 1 "" "{roff_text(version_line)}" "User Commands"',
            ".SH NAME", f"autosample \\- {roff_text(summary)}",
            ".SH SYNOPSIS"]
    for i, line in enumerate(l.strip() for l in usage):
        program, _, arguments = line.partition(" ")
        page += ([".br"] if i else []) + [f".B {program}", roff_text(arguments)]
    page.append(".SH DESCRIPTION")
    for i, paragraph in enumerate(paragraphs(description)):
        page += ([".PP"] if i else []) + [roff_text(paragraph)]
    page.append(".SH OPTIONS")
    for flags, text in option_entries(options):
        page += [".TP", option_flags(flags), roff_text(text)]
    page += [".SH EXIT STATUS", roff_text(" ".join(paragraphs(exit_status)))]
    text = "\n".join(page) + "\n"

    if output.endswith(".gz"):
        # No name or time stamp in the header, so the same help text gives the same bytes.
        with open(output, "wb") as f, gzip.GzipFile(filename="", mode="wb", fileobj=f, mtime=0,
                                                   compresslevel=9) as z:
            z.write(text.encode())
    else:
        with open(output, "w") as f:
            f.write(text)


if __name__ == "__main__":
    main()
