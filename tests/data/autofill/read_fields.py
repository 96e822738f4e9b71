#!/usr/bin/env python3
"""Prints, as one JSON line, the text fields of the application with the given process id as
the accessibility bus shows them: [{"name", "role", "text", "focused"}], or null when the
application is not (yet) on the bus. An independent reader for the auto-fill tests."""
import json
import sys

import pyatspi

FIELD_ROLES = (pyatspi.ROLE_TEXT, pyatspi.ROLE_PASSWORD_TEXT, pyatspi.ROLE_ENTRY)


def fields_of(node, depth, out):
    if depth > 25:
        return
    for child in node:
        if child is None:
            continue
        if child.getRole() in FIELD_ROLES:
            try:
                text = child.queryText().getText(0, -1)
            except NotImplementedError:
                text = None
            out.append({"name": child.name, "role": child.getRoleName(), "text": text,
                        "focused": child.getState().contains(pyatspi.STATE_FOCUSED)})
        else:
            fields_of(child, depth + 1, out)


def main():
    pid = int(sys.argv[1])
    for app in pyatspi.Registry.getDesktop(0):
        if app is None:
            continue
        try:
            if app.get_process_id() != pid:
                continue
        except Exception:
            continue
        found = []
        fields_of(app, 0, found)
        if found:
            print(json.dumps(found))
            return 0
    print("null")
    return 1


if __name__ == "__main__":
    sys.exit(main())
