#!/usr/bin/env node
// Independent MEGA password keys and user hashes for the tests, from the npm package megajs.
//
// Two sources, both megajs's own code: its AES helpers (prepareKey, AES.stringhash), taken from
// the package's bundle as they stand, and its sign-in, run against a fake "/cs" service on
// 127.0.0.1 that records what it sends ("user", "uh") and the session id it derives from the
// key set in session.json (made by make_session_fixture.py).
//
// Writes passwords.json next to this script. Run again only to replace the fixture:
//   npm ci --prefix tests/data/mega && node tests/data/mega/make_fixtures.cjs
'use strict';

const crypto = require('crypto');
const fs = require('fs');
const http = require('http');
const path = require('path');
const vm = require('vm');

const bundlePath = require.resolve('megajs');
const bundle = fs.readFileSync(bundlePath, 'utf8');
const start = bundle.indexOf('// lib/crypto/aes.mjs');
const end = bundle.indexOf('var CTR = class');
if (start < 0 || end < start) throw Error('megajs bundle layout changed: AES helpers not found');
const helpers = vm.runInNewContext(
  bundle.slice(start, end) + '; ({ prepareKey, AES })',
  { require, Buffer, import_crypto: undefined, __toESM: (m) => ({ default: m }) });
const { prepareKey, AES } = helpers;

const e64 = (b) => b.toString('base64').replace(/\+/g, '-').replace(/\//g, '_').replace(/=/g, '');
const d64 = (s) => Buffer.from(s, 'base64');

// Non-empty passwords only: megajs (like MEGA's web client) runs no block at all for an empty
// one, where this system runs one all-zero block.
const passwords = [
  'a',
  'correct horse',
  '0123456789abcdef',          // 16 bytes: one block
  '0123456789abcdefg',         // 17 bytes: two blocks
  'pässwörd€ with ünïcode',
  'a rather long password that spans four blocks of sixteen bytes!!',
];
const emails = ['user@example.com', 'a@b.c', '', 'first.last+tag@example.org'];

const keyCases = passwords.map((password) => ({
  password,
  key: prepareKey(Buffer.from(password)).toString('hex'),
}));
const hashCases = [];
for (const kc of keyCases) {
  for (const email of emails) {
    const aes = new AES(Buffer.from(kc.key, 'hex'));
    hashCases.push({ text: email, key: kc.key, hash: e64(aes.stringhash(Buffer.from(email))) });
  }
}

// The sign-in against the fake service.
const session = JSON.parse(fs.readFileSync(path.join(__dirname, 'session.json'), 'utf8'));
const loginEmail = 'User.Name@Example.COM';
const loginPassword = 'Tr0ub4dor&3 megajs';

function runLogin() {
  return new Promise((resolve, reject) => {
    const seen = {};
    const server = http.createServer((req, res) => {
      let body = '';
      req.on('data', (c) => { body += c; });
      req.on('end', () => {
        const url = new URL(req.url, 'http://127.0.0.1');
        const [command] = JSON.parse(body);
        let answer;
        if (command.a === 'us0') {
          answer = { v: 1 };
        } else if (command.a === 'us') {
          seen.user = command.user;
          seen.uh = command.uh;
          const pw = prepareKey(Buffer.from(loginPassword));
          const enc = crypto.createCipheriv('aes-128-ecb', pw, Buffer.alloc(0)).setAutoPadding(false);
          seen.k = e64(enc.update(d64(session.master_key)));
          answer = { k: seen.k, privk: session.privk, csid: session.csid };
        } else if (command.a === 'ug') {
          seen.sid = url.searchParams.get('sid');
          answer = { u: 'handle', name: 'Test' };
        } else {
          answer = -2;
        }
        res.setHeader('Content-Type', 'application/json');
        res.end(JSON.stringify([answer]));
      });
    });
    server.listen(0, '127.0.0.1', () => {
      const { Storage } = require('megajs');
      const storage = new Storage({
        email: loginEmail, password: loginPassword, autoload: false, keepalive: false,
        gateway: `http://127.0.0.1:${server.address().port}/`,
      });
      storage.ready.then(() => { server.close(); resolve(seen); }, (e) => { server.close(); reject(e); });
    });
  });
}

runLogin().then((seen) => {
  if (seen.sid !== session.session_id) throw Error('megajs derived another session id than the fixture holds');
  const out = {
    generator: 'megajs ' + JSON.parse(fs.readFileSync(path.join(__dirname, 'node_modules', 'megajs', 'package.json'), 'utf8')).version,
    password_keys: keyCases,
    user_hashes: hashCases,
    login: {
      email: loginEmail, password: loginPassword,
      sent_user: seen.user, sent_uh: seen.uh, session_id: seen.sid,
      // The master key of session.json wrapped under this password's key.
      k: seen.k,
    },
  };
  fs.writeFileSync(path.join(__dirname, 'passwords.json'), JSON.stringify(out, null, 1) + '\n');
  console.log('wrote passwords.json');
}).catch((e) => { console.error(e); process.exit(1); });
