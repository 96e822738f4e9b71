#!/usr/bin/env python3
"""Makes the sync-answer fixtures of the vault repository tests, independently of the C++ code.

Writes:
  keys.json           the master key and the other keys (base64), for the tests to start from
  sync_camel.json     a sync answer of 120 items with camelCase keys
  sync_pascal.json    the same answer with PascalCase keys (as .NET servers send it)
  expected.json       the plaintext of every item, folder and collection

Items cover all five types, organisation items (one whose organisation key the user does not
hold), a folder tree, a collection, an attachment with its file key, custom fields of every kind,
trash, favourites, re-prompt and non-ASCII texts.
"""
import base64, hashlib, hmac, json, os, uuid

from cryptography.hazmat.primitives import hashes, padding, serialization
from cryptography.hazmat.primitives.asymmetric import padding as asym, rsa
from cryptography.hazmat.primitives.ciphers import Cipher, algorithms, modes

OUT = os.path.dirname(os.path.abspath(__file__))
b64 = lambda b: base64.b64encode(b).decode()


def enc_bytes(data: bytes, key: bytes) -> str:
    enc, mac = key[:32], key[32:64]
    iv = os.urandom(16)
    padder = padding.PKCS7(128).padder()
    padded = padder.update(data) + padder.finalize()
    e = Cipher(algorithms.AES(enc), modes.CBC(iv)).encryptor()
    ct = e.update(padded) + e.finalize()
    tag = hmac.new(mac, iv + ct, hashlib.sha256).digest()
    return "2." + b64(iv) + "|" + b64(ct) + "|" + b64(tag)


def enc(text, key):
    return None if text is None else enc_bytes(text.encode("utf-8"), key)


master_key = os.urandom(32)
stretched = hmac.new(master_key, b"enc\x01", hashlib.sha256).digest() + \
    hmac.new(master_key, b"mac\x01", hashlib.sha256).digest()
user_key = os.urandom(64)
rsa_key = rsa.generate_private_key(public_exponent=65537, key_size=2048)
pkcs8 = rsa_key.private_bytes(serialization.Encoding.DER, serialization.PrivateFormat.PKCS8,
                              serialization.NoEncryption())
org_id = str(uuid.uuid4())
org_missing = str(uuid.uuid4())  # a membership whose key the user cannot unwrap
org_key = os.urandom(64)
wrapped = rsa_key.public_key().encrypt(
    org_key, asym.OAEP(mgf=asym.MGF1(hashes.SHA1()), algorithm=hashes.SHA1(), label=None))
missing_org_key = os.urandom(64)  # never given to the user

profile = {
    "id": str(uuid.uuid4()), "email": "alice@example.com",
    "key": enc_bytes(user_key, stretched),
    "privateKey": enc_bytes(pkcs8, user_key),
    "organizations": [
        {"id": org_id, "name": "Acme", "key": "4." + b64(wrapped)},
        {"id": org_missing, "name": "Elsewhere", "key": None},
    ],
}

folder_names = ["Work", "Work/Projects", "Personal", "Personal/Banking"]
folders, exp_folders = [], []
for n in folder_names:
    fid = str(uuid.uuid4())
    folders.append({"id": fid, "name": enc(n, user_key), "revisionDate": "2024-05-01T10:00:00.000Z",
                    "object": "folder"})
    exp_folders.append({"id": fid, "name": n})

coll_id = str(uuid.uuid4())
collections = [{"id": coll_id, "organizationId": org_id, "name": enc("Shared/Ops ⚙", org_key),
                "externalId": None, "object": "collectionDetails"}]
exp_collections = [{"id": coll_id, "name": "Shared/Ops ⚙", "organizationId": org_id}]

IDENTITY = ["title", "firstName", "middleName", "lastName", "address1", "address2", "address3",
            "city", "state", "postalCode", "country", "company", "email", "phone", "ssn",
            "username", "passportNumber", "licenseNumber"]

ciphers, exp_items = [], []
for i in range(120):
    ctype = i % 5 + 1
    org = None
    if i % 7 == 3:
        org = org_id
    if i == 59:
        org = org_missing
    key = org_key if org == org_id else (missing_org_key if org == org_missing else user_key)
    cid = str(uuid.uuid4())
    name = f"Item {i:03d} " + ["Café ☕", "Ünïcødé", "plain", "日本語", "Ωmega"][i % 5]
    notes = None if i % 3 == 0 else f"Notes for {i}\nsecond line"
    tags = ["tag%d" % (i % 4)] if i % 2 == 0 else []
    folder = folders[i % 4]["id"] if i % 6 != 0 and org is None else None
    revision = f"2024-06-{1 + i % 28:02d}T12:{i % 60:02d}:00.{i:03d}Z"
    deleted = "2024-07-01T08:00:00Z" if i % 19 == 0 else None
    c = {"object": "cipherDetails", "id": cid, "type": ctype, "name": enc(name, key),
         "organizationId": org, "folderId": folder,
         "collectionIds": [coll_id] if org == org_id else [],
         "notes": enc(notes, key), "favorite": i % 4 == 1, "reprompt": 1 if i % 10 == 7 else 0,
         "revisionDate": revision, "deletedDate": deleted, "tags": tags,
         "login": None, "card": None, "identity": None, "sshKey": None, "secureNote": None,
         "fields": None, "attachments": None, "edit": True, "viewPassword": True}
    e = {"id": cid, "type": ctype, "name": name if org != org_missing else "(unknown)",
         "organizationId": org, "folderId": folder, "collectionIds": c["collectionIds"],
         "notes": notes if org != org_missing else None, "favorite": c["favorite"],
         "reprompt": c["reprompt"], "tags": tags, "revisionDate": revision, "deletedDate": deleted,
         "login": None, "card": None, "identity": None, "sshKey": None, "fields": [],
         "attachments": []}
    if ctype == 1:
        uris = [f"https://site{i}.example.com/login", "", f"ssh://host{i}.lan"]
        login = {"username": f"user{i}@example.com", "password": f"P@ss-{i}-ß",
                 "totp": "JBSWY3DPEHPK3PXP" if i % 2 else None,
                 "uris": [{"uri": enc(u, key), "match": None if j else 0} for j, u in enumerate(uris)],
                 "passwordRevisionDate": None,
                 "passwordExpiresAt": "2025-01-31T00:00:00Z" if i % 4 == 0 else None}
        if i == 5:
            login["uris"] = None
        c["login"] = {**login, "username": enc(login["username"], key),
                      "password": enc(login["password"], key), "totp": enc(login["totp"], key)}
        e["login"] = {"username": login["username"], "password": login["password"],
                      "totp": login["totp"],
                      "uris": [] if i == 5 else [u for u in uris if u],
                      "passwordExpiresAt": login["passwordExpiresAt"]}
    elif ctype == 2:
        c["secureNote"] = {"type": 0}
    elif ctype == 3:
        card = {"cardholderName": f"Holder {i}", "brand": "Visa", "number": f"4111{i:012d}",
                "expMonth": str(1 + i % 12), "expYear": "2030", "code": f"{i % 1000:03d}"}
        c["card"] = {k: enc(v, key) for k, v in card.items()}
        e["card"] = card
    elif ctype == 4:
        ident = {k: f"{k}-{i}" for k in IDENTITY}
        ident["middleName"] = None
        c["identity"] = {k: enc(v, key) for k, v in ident.items()}
        e["identity"] = ident
    elif ctype == 5:
        ssh = {"privateKey": f"-----BEGIN OPENSSH PRIVATE KEY-----\nkey{i}\n-----END OPENSSH PRIVATE KEY-----",
               "publicKey": f"ssh-ed25519 AAAAC3Nza{i} user@host", "keyFingerprint": f"SHA256:fp{i}"}
        c["sshKey"] = {k: enc(v, key) for k, v in ssh.items()}
        e["sshKey"] = ssh
    if i % 3 == 1:
        fields = [{"type": 0, "name": "Text", "value": f"text {i}", "linkedId": None},
                  {"type": 1, "name": "Hidden", "value": f"secret {i}", "linkedId": None},
                  {"type": 2, "name": "Flag", "value": "true", "linkedId": None},
                  {"type": 3, "name": "Linked", "value": None, "linkedId": 100}]
        c["fields"] = [{**f, "name": enc(f["name"], key),
                        "value": f["value"] if f["type"] == 3 else enc(f["value"], key)} for f in fields]
        e["fields"] = fields
    if i == 10 or i == 17:  # one personal, one organisation attachment
        att_key = os.urandom(64)
        att = {"id": f"att{i}", "fileName": enc(f"report-{i}.pdf", key), "key": enc_bytes(att_key, key),
               "size": "12345", "sizeName": "12.06 KB", "url": f"https://files.example/att{i}",
               "object": "attachment"}
        c["attachments"] = [att]
        e["attachments"] = [{"id": f"att{i}", "fileName": f"report-{i}.pdf", "size": 12345,
                             "sizeName": "12.06 KB", "keyBytes": b64(att_key)}]
    if org == org_missing:
        # What the user cannot decrypt: secrets absent, the name shown as "(unknown)".
        for part in ("login", "card", "identity", "sshKey"):
            if e[part]:
                e[part] = {k: ([] if k == "uris" else (v if k == "passwordExpiresAt" else None))
                           for k, v in e[part].items()}
        e["fields"] = [{**f, "name": None, "value": f["value"] if f["type"] == 3 else None}
                       for f in e["fields"]]
    ciphers.append(c)
    exp_items.append(e)

answer = {"object": "sync", "profile": profile, "folders": folders, "collections": collections,
          "ciphers": ciphers, "domains": None, "policies": [], "sends": []}


def pascal(v):
    if isinstance(v, dict):
        return {("SSN" if k == "ssn" else k[:1].upper() + k[1:]): pascal(x) for k, x in v.items()}
    if isinstance(v, list):
        return [pascal(x) for x in v]
    return v


def dump(name, obj):
    with open(os.path.join(OUT, name), "w", encoding="utf-8") as f:
        json.dump(obj, f, ensure_ascii=False, indent=1)
        f.write("\n")


dump("sync_camel.json", answer)
dump("sync_pascal.json", pascal(answer))
dump("expected.json", {"items": exp_items, "folders": exp_folders, "collections": exp_collections})
dump("keys.json", {"masterKey": b64(master_key), "userKey": b64(user_key), "orgId": org_id,
                   "orgKey": b64(org_key), "missingOrgId": org_missing})
