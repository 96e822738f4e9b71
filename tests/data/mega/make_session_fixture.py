#!/usr/bin/env python3
"""An independent MEGA account key set for the session tests, made with pyca/cryptography.

Writes session.json next to this script: a master key, the RSA private key in MEGA's
length-prefixed number form encrypted under it ("privk"), the public key in the same form
("pubk": n, then e), a session challenge ("csid") and the session id the challenge carries. Run again only to replace the fixture:
    python3 tests/data/mega/make_session_fixture.py
"""
import base64
import json
import os

from cryptography.hazmat.primitives.asymmetric import rsa
from cryptography.hazmat.primitives.ciphers import Cipher, algorithms, modes


def mega_b64(data):
    return base64.urlsafe_b64encode(data).decode().rstrip("=")


def int_bytes(n):
    return n.to_bytes((n.bit_length() + 7) // 8, "big")


def mpi(n):
    return n.bit_length().to_bytes(2, "big") + int_bytes(n)


def ecb_encrypt(key, data):
    enc = Cipher(algorithms.AES(key), modes.ECB()).encryptor()
    return enc.update(data) + enc.finalize()


def main():
    key = rsa.generate_private_key(public_exponent=65537, key_size=2048)
    numbers = key.private_numbers()
    p, q, d = numbers.p, numbers.q, numbers.d
    u = pow(p, -1, q)
    n = p * q
    e = numbers.public_numbers.e

    master_key = os.urandom(16)
    plain_privk = mpi(p) + mpi(q) + mpi(d) + mpi(u)
    plain_privk += os.urandom((16 - len(plain_privk) % 16) % 16)
    privk = ecb_encrypt(master_key, plain_privk)

    # The challenge: the session id at the start of a frame as long as p and q together less two
    # bytes, raised to e. The first byte is kept non-zero so that any reader gets the same frame.
    frame_size = len(int_bytes(p)) + len(int_bytes(q)) - 2
    frame = b"\x01" + os.urandom(frame_size - 1)
    m = int.from_bytes(frame, "big")
    assert m < n
    c = pow(m, e, n)
    csid = mpi(c)

    out = {
        "master_key": mega_b64(master_key),
        "privk": mega_b64(privk),
        "csid": mega_b64(csid),
        "session_id": mega_b64(frame[:43]),
        "pubk": mega_b64(mpi(n) + mpi(e)),
        "p_hex": int_bytes(p).hex(),
        "q_hex": int_bytes(q).hex(),
        "d_hex": int_bytes(d).hex(),
    }
    path = os.path.join(os.path.dirname(os.path.abspath(__file__)), "session.json")
    with open(path, "w") as f:
        json.dump(out, f, indent=1)
        f.write("\n")


if __name__ == "__main__":
    main()
