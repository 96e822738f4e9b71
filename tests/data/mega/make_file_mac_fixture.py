#!/usr/bin/env python3
"""An independent MEGA file MAC for the download tests, made with pyca/cryptography.

Writes file_mac.json next to this script: a file key, a nonce, the length of a content whose
byte i is (7 * i) % 251, and the condensed MAC MEGA keeps for that content: a CBC-MAC of each
chunk (128 KiB, 256 KiB, ... up to 1 MiB, then 1 MiB each; IV the nonce twice; the last block
zero-filled), the chunk MACs chained through AES-ECB from zero, and the two halves of the result
folded by XOR. Run again only to replace the fixture:
    python3 tests/data/mega/make_file_mac_fixture.py
"""
import json
import os

from cryptography.hazmat.primitives.ciphers import Cipher, algorithms, modes

LENGTH = 400005  # two whole chunks and part of a third, ending inside a block


def content(length):
    return bytes((7 * i) % 251 for i in range(length))


def ecb(key, block):
    enc = Cipher(algorithms.AES(key), modes.ECB()).encryptor()
    return enc.update(block) + enc.finalize()


def xor(a, b):
    return bytes(x ^ y for x, y in zip(a, b))


def chunks(data):
    position, size = 0, 128 * 1024
    while position < len(data):
        yield data[position:position + size]
        position += size
        size = min(size + 128 * 1024, 1024 * 1024)


def condensed_mac(key, nonce, data):
    file_mac = bytes(16)
    for chunk in chunks(data):
        mac = nonce + nonce
        for i in range(0, len(chunk), 16):
            block = chunk[i:i + 16].ljust(16, b"\0")
            mac = ecb(key, xor(mac, block))
        file_mac = ecb(key, xor(file_mac, mac))
    return xor(file_mac[0:4], file_mac[4:8]) + xor(file_mac[8:12], file_mac[12:16])


def main():
    key, nonce = os.urandom(16), os.urandom(8)
    out = {"key_hex": key.hex(), "nonce_hex": nonce.hex(), "length": LENGTH,
           "mac_hex": condensed_mac(key, nonce, content(LENGTH)).hex()}
    path = os.path.join(os.path.dirname(os.path.abspath(__file__)), "file_mac.json")
    with open(path, "w") as f:
        json.dump(out, f, indent=1)
        f.write("\n")


if __name__ == "__main__":
    main()
