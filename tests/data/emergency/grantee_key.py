#!/usr/bin/env python3
"""The trusted contact's side, made independently with pyca/cryptography.

  grantee_key.py make DIR          writes DIR/grantee.pem, prints base64 of the SubjectPublicKeyInfo
  grantee_key.py open DIR ENVELOPE prints hex of the RSA-OAEP (SHA-1, MGF1-SHA-1) decryption
"""
import base64
import sys
from pathlib import Path

from cryptography.hazmat.primitives import hashes, serialization
from cryptography.hazmat.primitives.asymmetric import padding, rsa


def main(argv):
    mode, folder = argv[1], Path(argv[2])
    pem = folder / "grantee.pem"
    if mode == "make":
        key = rsa.generate_private_key(public_exponent=65537, key_size=2048)
        pem.write_bytes(key.private_bytes(serialization.Encoding.PEM, serialization.PrivateFormat.PKCS8,
                                          serialization.NoEncryption()))
        spki = key.public_key().public_bytes(serialization.Encoding.DER,
                                             serialization.PublicFormat.SubjectPublicKeyInfo)
        print(base64.b64encode(spki).decode())
    elif mode == "open":
        key = serialization.load_pem_private_key(pem.read_bytes(), password=None)
        plain = key.decrypt(base64.b64decode(argv[3]),
                            padding.OAEP(mgf=padding.MGF1(algorithm=hashes.SHA1()), algorithm=hashes.SHA1(), label=None))
        print(plain.hex())
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
