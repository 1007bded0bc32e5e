#!/usr/bin/env node
// Random valid EPCs for every scheme epc-tds knows, as epc-tds encodes and
// decodes them, for Korvan's EPC codec to be compared with.
//
//   node epctds_crosscheck.js COUNT_PER_SCHEME [SEED]
//
// One tab-separated line per value: scheme, tag URI, epc-tds's hex encoded
// from that URI, then what epc-tds decodes from that hex: tag URI, pure
// identity URI, filter, company prefix, the reference field (item, serial,
// location, asset type or reference, service, document, coupon, part; class
// for GID), the serial and the GS1 key ("barcode"); "~" (in no EPC's
// character set) where a scheme has no such field. A value epc-tds refuses gives "<scheme> <uri> error <message>".
// Every partition and filter value comes round in turn; serials are
// alphanumeric where the scheme takes characters (without the characters a
// URI escapes: epc-tds leaves them as they are).
'use strict';
const tds = require('epc-tds');

const count = Number(process.argv[2] || 1000);
let seed = Number(process.argv[3] || 20261215) >>> 0;

// mulberry32: the same values on every run.
function random() {
    seed = (seed + 0x6d2b79f5) >>> 0;
    let t = seed;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
}
const below = (n) => Math.floor(random() * n);

function digits(n) {
    let text = '';
    for (let i = 0; i < n; ++i)
        text += String(below(10));
    return text;
}

// A decimal number of 1 to `bits` random bits, no greater than max.
function integer(bits, max = (1n << BigInt(bits)) - 1n) {
    const length = 1 + below(bits);
    let value = 0n;
    for (let i = 0; i < length; ++i)
        value = (value << 1n) | BigInt(below(2));
    return (value > max ? max : value).toString();
}

// Numeric text of 1 to n digits without a leading zero.
function numeral(n) {
    const length = 1 + below(n);
    return String(1 + below(9)) + digits(length - 1);
}

// epc-tds splits a URI at every ':' and '.', so a serial has neither here.
const kCharacters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789!'()*+,-;=_";
function characters(n) {
    const length = 1 + below(n);
    let text = '';
    for (let i = 0; i < length; ++i)
        text += kCharacters[below(kCharacters.length)];
    return text;
}

const kPrefixDigits = [12, 11, 10, 9, 8, 7, 6];
const kPrefixBits = [40, 37, 34, 30, 27, 24, 20];
const kCpiPartBits = [11, 14, 17, 21, 24, 27, 31];

// Each scheme: the fields of its tag URI after the filter, for partition p.
// Where partition 0 leaves a reference of no digits, epc-tds refuses the
// URI: those schemes start at partition 1 (kFromPartitionOne).
const kFromPartitionOne = new Set(['sgln-96', 'sgln-195', 'grai-96', 'grai-170', 'gdti-96', 'gdti-174', 'sgcn-96']);
const schemes = {
    'sgtin-96': (cp) => [digits(cp), digits(13 - cp), integer(38)],
    'sgtin-198': (cp) => [digits(cp), digits(13 - cp), characters(20)],
    'sscc-96': (cp) => [digits(cp), digits(17 - cp)],
    'sgln-96': (cp) => [digits(cp), digits(12 - cp), integer(41)],
    'sgln-195': (cp) => [digits(cp), digits(12 - cp), characters(20)],
    'grai-96': (cp) => [digits(cp), digits(12 - cp), integer(38)],
    'grai-170': (cp) => [digits(cp), digits(12 - cp), characters(16)],
    'giai-96': (cp, p) => [digits(cp), integer(82 - kPrefixBits[p])],
    'giai-202': (cp) => [digits(cp), characters(30 - cp)],
    // epc-tds drops a service reference's leading zeros from its URIs (GS1
    // keeps all 17 - cp digits): none here.
    'gsrn-96': (cp) => [digits(cp), String(1 + below(9)) + digits(16 - cp)],
    'gdti-96': (cp) => [digits(cp), digits(12 - cp), integer(41)],
    'gdti-174': (cp) => [digits(cp), digits(12 - cp), characters(17)],
    // epc-tds reads the URI's serial as a number: no leading zeros here.
    'sgcn-96': (cp) => [digits(cp), digits(12 - cp), numeral(12)],
    'cpi-96': (cp, p) => [digits(cp), integer(kCpiPartBits[p], 10n ** BigInt(15 - cp) - 1n), integer(31)],
};

const text = (value) => (value === undefined || value === null ? '~' : String(value));

function referenceOf(epc) {
    for (const getter of ['getItemReference', 'getSerialReference', 'getLocationReference', 'getAssetType',
        'getAssetReference', 'getServiceReference', 'getDocumentType', 'getDocumentReference',
        'getCouponReference', 'getPartReference', 'getClass']) {
        if (typeof epc[getter] === 'function')
            return epc[getter]();
    }
    return undefined;
}

function describe(scheme, uri, hex) {
    const epc = tds.valueOf(hex);
    const call = (name) => {
        try {
            return typeof epc[name] === 'function' ? epc[name]() : undefined;
        } catch {
            return undefined; // "Unsupported method": the scheme has no such field
        }
    };
    const serial = call('getSerial') ?? call('getExtension');
    return [scheme, uri, hex, epc.toTagURI(), epc.toIdURI(), text(call('getFilter')),
        text(call('getCompanyPrefix') ?? call('getManager')), text(referenceOf(epc)), text(serial),
        text(call('toBarcode'))].join('\t');
}

const lines = [];
for (const [scheme, fields] of Object.entries(schemes)) {
    for (let i = 0; i < count; ++i) {
        const first = kFromPartitionOne.has(scheme) ? 1 : 0;
        const partition = first + (i % (7 - first));
        const filter = Math.floor(i / (7 - first)) % 8;
        const uri = `urn:epc:tag:${scheme}:${filter}.${fields(kPrefixDigits[partition], partition).join('.')}`;
        try {
            lines.push(describe(scheme, uri, tds.fromTagURI(uri).toHexString()));
        } catch (error) {
            lines.push(`${scheme}\t${uri}\terror\t${error.message}`);
        }
    }
}
// GID-96 has no filter and no partition; epc-tds builds it from its fields only.
for (let i = 0; i < count; ++i) {
    const [manager, objectClass, serial] = [integer(28), integer(24), integer(36)];
    const uri = `urn:epc:tag:gid-96:${manager}.${objectClass}.${serial}`;
    const hex = new tds.Gid96().setManager(Number(manager)).setClass(Number(objectClass)).setSerial(Number(serial))
        .toHexString();
    lines.push(describe('gid-96', uri, hex));
}
process.stdout.write(lines.join('\n') + '\n');
