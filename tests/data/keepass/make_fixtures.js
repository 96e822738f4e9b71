// Writes the KeePass database files that the import tests open, with kdbxweb as an
// implementation of the format independent of ours. Run: npm ci && node make_fixtures.js
// The files are committed; running the script again gives new random salts, same content.
'use strict';
const fs = require('fs');
const path = require('path');
const kdbxweb = require('kdbxweb');
const { argon2d, argon2id } = require('hash-wasm');

kdbxweb.CryptoEngine.setArgon2Impl(async (password, salt, memory, iterations, length, parallelism, type, version) => {
    const options = {
        password: new Uint8Array(password),
        salt: new Uint8Array(salt),
        memorySize: memory,
        iterations,
        hashLength: length,
        parallelism,
        outputType: 'binary',
    };
    if (version !== 0x13)
        throw new Error('unexpected Argon2 version');
    const hash = type === kdbxweb.CryptoEngine.Argon2TypeArgon2id ? await argon2id(options) : await argon2d(options);
    return hash.buffer.slice(hash.byteOffset, hash.byteOffset + hash.byteLength);
});

const PASSWORD = 'fixture-Pässword 1';
const modified = (iso) => new Date(iso);

function addEntry(db, group, fields, lastModified) {
    const entry = db.createEntry(group);
    // A new entry carries every standard field; the fixture keeps only the ones given.
    for (const key of Array.from(entry.fields.keys()))
        entry.fields.delete(key);
    for (const [key, value] of Object.entries(fields))
        entry.fields.set(key, key === 'Password' ? kdbxweb.ProtectedValue.fromString(value) : value);
    entry.times.lastModTime = modified(lastModified);
    return entry;
}

function buildDatabase(configure) {
    const db = kdbxweb.Kdbx.create(new kdbxweb.Credentials(kdbxweb.ProtectedValue.fromString(PASSWORD)), 'Fixture');
    configure(db);
    const root = db.getDefaultGroup();
    const internet = db.createGroup(root, 'Internet');
    const deep = db.createGroup(internet, 'Tiefe Gruppe');
    addEntry(db, deep, { Title: 'Nested mail', UserName: 'deep@example.org', Password: 'n3sted!', URL: 'https://mail.example.org', Notes: 'Second line\nand more' }, '2024-03-01T10:00:00Z');
    addEntry(db, internet, { Title: 'Bank – Zürich', UserName: 'jörg', Password: 'pässwörd€✓', URL: 'https://bank.example.ch/login' }, '2024-02-02T08:30:00Z');
    addEntry(db, internet, { UserName: 'untitled-user', Password: 'no-title-pw' }, '2024-02-03T09:00:00Z');
    const email = db.createGroup(root, 'Email');
    addEntry(db, email, { Title: '', UserName: 'empty@example.org', Password: 'empty-title', URL: '', Notes: '' }, '2024-01-05T12:00:00Z');
    db.createRecycleBin();
    const bin = db.getGroup(db.meta.recycleBinUuid);
    addEntry(db, bin, { Title: 'Deleted entry', UserName: 'gone', Password: 'trash-pw', URL: 'ftp://old.example.net' }, '2023-12-24T18:00:00Z');
    addEntry(db, root, { Title: '日本語のエントリ', UserName: 'root-user', Password: 'root<&>"pw', URL: 'https://root.example.com', Notes: 'Notiz: Grüße' }, '2024-04-04T04:04:04Z');
    return db;
}

const fixtures = {
    'kdbx3_aeskdf_aes.kdbx': (db) => {
        db.setVersion(3);
        db.header.keyEncryptionRounds = 6000;
    },
    'kdbx3_aeskdf_aes_plain.kdbx': (db) => {
        db.setVersion(3);
        db.header.keyEncryptionRounds = 6000;
        db.header.compression = kdbxweb.Consts.CompressionAlgorithm.None;
    },
    'kdbx4_argon2d_aes.kdbx': (db) => {
        db.setVersion(4);
        db.setKdf(kdbxweb.Consts.KdfId.Argon2d);
        db.header.kdfParameters.set('M', kdbxweb.VarDictionary.ValueType.UInt64, kdbxweb.Int64.from(1024 * 1024));
        db.header.kdfParameters.set('I', kdbxweb.VarDictionary.ValueType.UInt64, kdbxweb.Int64.from(2));
    },
    'kdbx4_argon2id_chacha20.kdbx': (db) => {
        db.setVersion(4);
        db.setKdf(kdbxweb.Consts.KdfId.Argon2id);
        db.header.dataCipherUuid = new kdbxweb.KdbxUuid(kdbxweb.Consts.CipherId.ChaCha20);
        db.header.kdfParameters.set('M', kdbxweb.VarDictionary.ValueType.UInt64, kdbxweb.Int64.from(1024 * 1024));
        db.header.kdfParameters.set('I', kdbxweb.VarDictionary.ValueType.UInt64, kdbxweb.Int64.from(2));
        db.header.kdfParameters.set('P', kdbxweb.VarDictionary.ValueType.UInt32, 2);
    },
    'kdbx4_aeskdf_chacha20_plain.kdbx': (db) => {
        db.setVersion(4);
        db.setKdf(kdbxweb.Consts.KdfId.Aes);
        db.header.kdfParameters.set('R', kdbxweb.VarDictionary.ValueType.UInt64, kdbxweb.Int64.from(6000));
        db.header.dataCipherUuid = new kdbxweb.KdbxUuid(kdbxweb.Consts.CipherId.ChaCha20);
        db.header.compression = kdbxweb.Consts.CompressionAlgorithm.None;
    },
};

(async () => {
    for (const [name, configure] of Object.entries(fixtures)) {
        const db = buildDatabase(configure);
        const bytes = await db.save();
        // Proves the file opens again with the same implementation before it is kept.
        await kdbxweb.Kdbx.load(bytes, new kdbxweb.Credentials(kdbxweb.ProtectedValue.fromString(PASSWORD)));
        fs.writeFileSync(path.join(__dirname, name), Buffer.from(bytes));
        console.log(name, bytes.byteLength);
    }
})().catch((error) => {
    console.error(error);
    process.exit(1);
});
