#!/usr/bin/env python3
"""Decrypts type-2 cipher strings under a user key, independently of the C++ side.

Input (file argv[1]): {"userKey": base64 of 64 bytes, "strings": [cipher strings]}.
Prints the JSON list of the plain texts. Exit code 3: pyca/cryptography is not installed.
"""
import base64
import json
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "crypto"))
from decrypt_cpp_output import decrypt_cipher_string  # noqa: E402  (exits 3 without cryptography)


def main():
    given = json.loads(Path(sys.argv[1]).read_text())
    key = base64.b64decode(given["userKey"])
    json.dump([decrypt_cipher_string(s, key).decode("utf-8") for s in given["strings"]], sys.stdout)


if __name__ == "__main__":
    main()
