#!/usr/bin/env node
// Writes the EPC scheme and TID chip tables (Tables.generated.cpp) from GS1's
// machine-readable Tag Data Translation definitions and tables and GS1's list
// of tag mask designers. Run after any source changes:
//   node epc/generate_tables.js REFERENCE_DIR [OUTPUT_DIR]
// REFERENCE_DIR holds gs1-tdt-2.2/schemes/*.json, gs1-tdt-2.2/tables/*.json
// and gs1-mdid-list.json; the file goes next to this script unless OUTPUT_DIR
// is given.
'use strict';
const fs = require('fs');
const path = require('path');

const referenceDir = process.argv[2];
if (!referenceDir) {
    console.error('usage: node generate_tables.js REFERENCE_DIR [OUTPUT_DIR]');
    process.exit(2);
}
const outputDir = process.argv[3] || __dirname;
const schemeDir = path.join(referenceDir, 'gs1-tdt-2.2', 'schemes');
const tableDir = path.join(referenceDir, 'gs1-tdt-2.2', 'tables');
const readJson = (file) => JSON.parse(fs.readFileSync(file, 'utf8'));

const asList = (value) => (value === undefined ? [] : Array.isArray(value) ? value : [value]);
const cString = (text) => JSON.stringify(text);
const identifier = (name) => name.replace(/[^A-Za-z0-9]/g, '_');

function tokens(grammar) {
    const result = [];
    for (const match of grammar.matchAll(/'([^']*)'|(\S+)/g))
        result.push(match[1] !== undefined ? { literal: match[1] } : { word: match[2] });
    return result;
}

function fieldKind(field) {
    switch (field.compaction) {
    case undefined:
        return 'Integer';
    case '7-bit':
        return 'String7';
    case '8-bit':
        return 'String8';
    case '6-bit':
        return field.bitLength ? 'String6' : 'String6Terminated';
    default:
        throw new Error(`${field.name}: unknown compaction ${field.compaction}`);
    }
}

// The binary level of one option: its fields in order, and the segments
// (literal bits or a field) after the 8-bit header.
function binaryLayout(schemeName, level, option) {
    const defined = new Map(asList(option.field).map((f) => [f.name, f]));
    // A serial kept with a leading '1' so that its leading zeros survive.
    const prefixOne = asList(level.rule).some((r) => /CONCAT\('1',/.test(r.function));
    const fields = [];
    const segments = [];
    const parts = tokens(option.grammar);
    if (!parts[0].literal || parts[0].literal.length !== 8)
        throw new Error(`${schemeName}: grammar does not start with the header`);
    for (const part of parts.slice(1)) {
        if (part.literal !== undefined) {
            if (part.literal.length > 0)
                segments.push({ literal: part.literal });
            continue;
        }
        const field = defined.get(part.word);
        if (!field)
            throw new Error(`${schemeName}: no field ${part.word}`);
        const kind = fieldKind(field);
        const name = prefixOne && field.name === 'prependedserial' ? 'serial' : field.name;
        fields.push({
            name,
            kind,
            prefixOne: prefixOne && field.name === 'prependedserial',
            bits: field.bitLength || 0,
            digits: kind === 'Integer' ? field.length || 0 : field.length || 0,
            maximum: field.decimalMaximum || '0',
        });
        segments.push({ field: fields.length - 1 });
    }
    return { fields, segments };
}

// The top-level groups of a regular expression, as text.
function captureGroups(pattern) {
    const groups = [];
    let depth = 0;
    let start = -1;
    for (let i = 0; i < pattern.length; ++i) {
        const c = pattern[i];
        if (c === '\\') {
            ++i;
        } else if (c === '(') {
            if (depth === 0 && pattern[i + 1] !== '?')
                start = i + 1;
            ++depth;
        } else if (c === ')') {
            --depth;
            if (depth === 0 && start >= 0) {
                groups.push(pattern.slice(start, i));
                start = -1;
            }
        }
    }
    return groups;
}

// The most characters a string field takes, from the tag URI's pattern
// ("{1,20}" at the end of its group).
function limitStringLengths(schemeName, fields, tagUriOption) {
    if (!tagUriOption)
        return;
    const words = tokens(tagUriOption.grammar).filter((t) => t.word !== undefined).map((t) => t.word);
    const groups = captureGroups(tagUriOption.pattern);
    if (words.length !== groups.length)
        throw new Error(`${schemeName}: tag URI pattern and grammar differ`);
    words.forEach((word, index) => {
        const field = fields[resolveField(schemeName, fields, word.replace(/^urn(?:Escaped|Encoded)/, ''))];
        const limit = groups[index].match(/\{1,(\d+)\}$/);
        if ((field.kind === 'String7' || field.kind === 'String6Terminated') && limit)
            field.digits = Number(limit[1]);
    });
}

function resolveField(schemeName, fields, word) {
    const lower = word.toLowerCase();
    let index = fields.findIndex((f) => f.name.toLowerCase() === lower);
    if (index < 0 && lower === 'serial')
        index = fields.findIndex((f) => f.name.toLowerCase().endsWith('serial'));
    if (index < 0 && lower === 'dodaac')
        index = fields.findIndex((f) => f.name === 'cage');
    if (index < 0)
        throw new Error(`${schemeName}: text level names unknown field ${word}`);
    return index;
}

// The text levels become small programs over the fields: text, a field as it
// is, URN- or URL-escaped, its first character or the rest, a GS1 check digit
// over the digits since the element's start, and (element strings) a new AI.
function formatOps(schemeName, fields, option, kind) {
    if (!option)
        return [];
    const ops = [];
    for (const part of tokens(option.grammar)) {
        if (part.literal !== undefined) {
            if (kind === 'element') {
                const ai = part.literal.match(/"(\d+)":"/);
                if (ai)
                    ops.push({ op: 'AiStart', text: ai[1] });
                else if (/^\d+$/.test(part.literal))
                    ops.push({ op: 'Text', text: part.literal });
            } else if (part.literal.length > 0) {
                ops.push({ op: 'Text', text: part.literal });
            }
            continue;
        }
        const word = part.word;
        let match;
        if (word === 'uriStem')
            ops.push({ op: 'Text', text: 'https://id.gs1.org' });
        else if (word === 'checkdigit')
            ops.push({ op: 'CheckDigit' });
        else if (word === 'indicatordigit')
            ops.push({ op: 'FirstChar', field: resolveField(schemeName, fields, 'itemref') });
        else if (word === 'extensiondigit')
            ops.push({ op: 'FirstChar', field: resolveField(schemeName, fields, 'serialref') });
        else if ((match = word.match(/^(.*)remainder$/)))
            ops.push({ op: 'Rest', field: resolveField(schemeName, fields, match[1]) });
        else if ((match = word.match(/^urn(?:Escaped|Encoded)(.*)$/)))
            ops.push({ op: 'FieldUrn', field: resolveField(schemeName, fields, match[1]) });
        else if ((match = word.match(/^url(?:Escaped|Encoded)(.*)$/)))
            ops.push({ op: 'FieldUrl', field: resolveField(schemeName, fields, match[1]) });
        else
            ops.push({ op: 'Field', field: resolveField(schemeName, fields, word) });
    }
    return ops;
}

function optionsOf(scheme, type) {
    const level = scheme.level.find((l) => l.type === type);
    return level ? new Map(asList(level.option).map((o) => [o.optionKey, o])) : new Map();
}

const sources = [];
const schemes = [];
const plusFiles = new Map();
for (const file of fs.readdirSync(schemeDir).filter((f) => f.endsWith('.json')).sort()) {
    const top = readJson(path.join(schemeDir, file))['tdt:epcTagDataTranslation'];
    const scheme = top.scheme;
    const binary = scheme.level.find((l) => l.type === 'BINARY');
    sources.push(`${scheme.name} ${top.version} ${top.date}`);
    // The "+" schemes carry GS1 application identifiers in their own
    // encodings rather than fixed fields: see plusLayout below.
    if (scheme.name.includes('+')) {
        plusFiles.set(scheme.name, scheme);
        continue;
    }
    const tagUris = optionsOf(scheme, 'TAG_ENCODING');
    const pureUris = optionsOf(scheme, 'PURE_IDENTITY');
    const elements = optionsOf(scheme, 'GS1_AI_JSON');
    const links = optionsOf(scheme, 'GS1_DIGITAL_LINK');
    const options = asList(binary.option).map((option) => {
        const layout = binaryLayout(scheme.name, binary, option);
        const key = option.optionKey;
        limitStringLengths(scheme.name, layout.fields, tagUris.get(key));
        const companyPrefix = layout.fields.find((f) => f.name === 'gs1companyprefix');
        return {
            key,
            ...layout,
            companyPrefixDigits: companyPrefix ? companyPrefix.digits : 0,
            tagUri: formatOps(scheme.name, layout.fields, tagUris.get(key), 'uri'),
            pureUri: formatOps(scheme.name, layout.fields, pureUris.get(key), 'uri'),
            element: formatOps(scheme.name, layout.fields, elements.get(key), 'element'),
            link: formatOps(scheme.name, layout.fields, links.get(key), 'link'),
        };
    });
    const family = options[0].pureUri[0].text.replace(/^urn:epc:id:/, '').replace(/:$/, '');
    schemes.push({
        name: scheme.name.toLowerCase(),
        family,
        header: parseInt(binary.prefixMatch, 2),
        tagBits: scheme.tagLength || 0,
        options,
    });
}

// Table F: how each application identifier's value is encoded, in one or two
// components (a fixed-length start and a variable-length rest).
const encodingNames = {
    'Fixed-length numeric': 'FixedNumeric',
    'Fixed-Bit-Length Numeric String': 'FixedBitNumeric',
    'Variable-length alphanumeric': 'VariableAlphanumeric',
    'Variable-length numeric string without encoding indicator': 'VariableNumeric',
    'Delimited/terminated numeric': 'DelimitedNumeric',
    '6-digit date YYMMDD': 'Date',
    '10-digit date+time YYMMDDhhmm': 'DateTime',
    'Variable-format date / date range': 'DateOrRange',
    'Variable-precision date+time': 'VariablePrecisionDateTime',
    'Single data bit': 'SingleBit',
    'Country code (ISO 3166-1 alpha-2)': 'CountryCode',
    'Optional minus sign in 1 bit': 'MinusSign',
    'Sequence indicator': 'SequenceIndicator',
};
const tableSources = [];
function readTable(file) {
    const table = readJson(path.join(tableDir, file));
    const edition = table.tableID ? `table ${table.tableID}` : `version ${table.version}`;
    tableSources.push(table.date ? `${file} ${edition}, ${table.date}` : `${file} ${edition}`);
    return table;
}
const tableF = readTable('TDT_TableF.json');
function component(format, chars, bits, lengthBits, maxChars) {
    if (!format)
        return '{}';
    const encoding = encodingNames[format];
    if (!encoding)
        throw new Error(`Table F: unknown format ${format}`);
    const number = (text) => Number(text || 0);
    return `{AiEncoding::${encoding}, ${number(chars)}, ${number(bits)}, ${number(lengthBits)}, ${number(maxChars)}}`;
}
const aiFormats = tableF.rows
    .map((r) => ({
        ai: r.a,
        first: component(r.b, r.d, r.e, r.g, r.h),
        second: component(r.i, r.k, r.l, r.n, r.o),
    }))
    .sort((a, b) => (a.ai < b.ai ? -1 : a.ai > b.ai ? 1 : 0));
const aiFormatOf = new Map(tableF.rows.map((r) => [r.a, r]));

// Table K: an AI's number of digits from its first two.
const keyLengths = new Array(100).fill(0);
for (const row of readTable('TDT_TableK.json').rows)
    keyLengths[Number(row.a)] = Number(row.b);

// Table E: the variable-length encodings by their 3-bit indicator. Their
// alphabets are code (AiValues.cpp), in this order.
const encodingsByIndicator = ['integer', 'upper case hex', 'lower case hex', 'base 64', '7-bit ascii', 'urn code 40'];
for (const row of readTable('TDT_TableE.json').rows) {
    const name = row.c.toLowerCase().replace('hexadecimal', 'hex').replace(/.*filesafe.*/, 'base 64');
    if (!name.includes(encodingsByIndicator[Number(row.a)]))
        throw new Error(`Table E: indicator ${row.a} is ${row.c}, not ${encodingsByIndicator[Number(row.a)]}`);
}

// Table B: bits of a variable-length value by encoding indicator and length.
const tableB = readTable('TDT_TableB.json');
const columnOfIndicator = new Map(tableB.columns.filter((c) => c.encodingIndicator !== undefined).map((c) => [c.encodingIndicator, c.id]));
const variableBits = [0, 1, 2, 3, 4, 5].map((indicator) => [
    0,
    ...tableB.rows.sort((a, b) => Number(a.a) - Number(b.a)).map((r) => Number(r[columnOfIndicator.get(indicator)])),
]);

// The Digital Link hostname codes: 7 bits for a character or a common
// piece, 14 for a country or compound top-level domain.
const hostnames = readTable('TableHostname.json');
const hostnameCodes = new Array(128).fill(null);
for (const [bits, text] of Object.entries(hostnames.optimizationTableA.entries))
    hostnameCodes[parseInt(bits, 2)] = text;
const hostnameDomains = ['B1', 'B2', 'B3', 'B4'].map((key, index) => {
    const table = hostnames[`optimizationTable${key}`];
    if (parseInt(table.prefix, 2) !== index)
        throw new Error(`hostname table ${key}: unexpected prefix ${table.prefix}`);
    return table.entries;
});

// The "+" schemes: the AIs of the identifier in order (from the "+" file;
// its "++" twin has the same and a hostname after them), DSGTIN's date
// choices, and the AIs that a Digital Link puts in its path after the key.
function plusLayout(name) {
    const single = plusFiles.get(name.replace(/\+\+$/, '+'));
    const binary = single.level.find((l) => l.type === 'BINARY');
    const link = single.level.find((l) => l.type === 'GS1_DIGITAL_LINK');
    const options = asList(binary.option);
    const rename = { valueOf8003: 'grai' };
    const fields = asList(options[0].encodedAI).map((e) => ({ name: rename[e.name] || e.name, ai: e.ai }));
    const dates = [];
    for (const option of options) {
        const date = asList(option.field).find((f) => f.encoding === 'dateYYMMDD');
        if (!date)
            continue;
        const code = parseInt(tokens(option.grammar).find((t) => /^[01]{4}$/.test(t.literal || '')).literal, 2);
        const sequence = asList(link.option).find((o) => o.optionKey === option.optionKey).aiSequence;
        dates[code] = { name: date.name, ai: sequence[sequence.length - 1] };
    }
    const dateFormats = ['6-digit date YYMMDD', 'Variable-format date / date range'];
    const qualifiers = asList(link.gs1DigitalLinkKeyQualifiers).filter((ai) => !dateFormats.includes(aiFormatOf.get(ai).b));
    for (const field of fields)
        if (!aiFormatOf.has(field.ai))
            throw new Error(`${name}: AI ${field.ai} is not in Table F`);
    return { fields, dates, qualifiers, hostname: name.endsWith('++') };
}
for (const [name, scheme] of plusFiles) {
    const binary = scheme.level.find((l) => l.type === 'BINARY');
    schemes.push({
        name: name.toLowerCase(),
        family: name.toLowerCase().replace(/\+/g, ''),
        header: parseInt(binary.prefixMatch, 2),
        tagBits: 0,
        options: [],
        plus: plusLayout(name),
    });
}

const mdidFile = JSON.parse(fs.readFileSync(path.join(referenceDir, 'gs1-mdid-list.json'), 'utf8'));
const designers = mdidFile.registeredMaskDesigners
    .map((d) => ({
        mdid: parseInt(d.mdid, 2),
        name: d.manufacturer.trim(),
        chips: asList(d.chips).map((c) => ({ tmn: parseInt(c.tmnHex, 16), model: c.modelName.trim() })),
    }))
    .sort((a, b) => a.mdid - b.mdid);
const chips = designers
    .flatMap((d) => d.chips.map((c) => ({ mdid: d.mdid, ...c })))
    .sort((a, b) => a.mdid - b.mdid || a.tmn - b.tmn);

const out = [];
out.push('// Generated by epc/generate_tables.js. Do not edit.');
out.push('// Sources:');
out.push('//   GS1 EPC Tag Data Translation definitions (scheme, TDT version, date):');
for (const source of sources)
    out.push(`//     ${source}`);
out.push('//   GS1 EPC Tag Data Translation tables (file, table or version, date):');
for (const source of tableSources)
    out.push(`//     ${source}`);
out.push(`//   ${mdidFile.name}, ${mdidFile.publisher}, version ${mdidFile.version}`);
out.push('// clang-format off');
out.push('#include "epc/Tables.h"');
out.push('');
out.push('namespace korvan::epc {');
out.push('');
out.push('namespace {');
out.push('');

function emitOps(name, ops) {
    if (ops.length === 0)
        return '{}';
    const items = ops.map((o) => `{FormatOp::Kind::${o.op}, ${o.field ?? -1}, ${cString(o.text ?? '')}}`);
    out.push(`constexpr FormatOp ${name}[] = {${items.join(', ')}};`);
    return `${name}`;
}

const cList = (items) => items.map((text) => (text === null || text === undefined ? 'nullptr' : cString(text)));
const emitPlusFields = (name, fields) => {
    if (fields.length === 0)
        return '{}';
    out.push(`constexpr PlusField ${name}[] = {${fields.map((f) => `{${cString(f.name)}, ${cString(f.ai)}}`).join(', ')}};`);
    return name;
};

for (const scheme of schemes) {
    const id = identifier(scheme.name);
    if (scheme.plus) {
        const plus = scheme.plus;
        const fields = emitPlusFields(`kPlusFields_${id}`, plus.fields);
        const dates = emitPlusFields(`kPlusDates_${id}`, plus.dates);
        let qualifiers = '{}';
        if (plus.qualifiers.length > 0) {
            qualifiers = `kQualifiers_${id}`;
            out.push(`constexpr const char *${qualifiers}[] = {${cList(plus.qualifiers).join(', ')}};`);
        }
        out.push(`constexpr PlusLayout kPlus_${id} = {${fields}, ${dates}, ${qualifiers}, ${plus.hostname}};`);
        out.push('');
        continue;
    }
    scheme.options.forEach((option, index) => {
        const tag = `${id}_${index}`;
        const fields = option.fields.map(
            (f) =>
                `{${cString(f.name)}, FieldKind::${f.kind}, ${f.bits}, ${f.digits}, ${f.prefixOne}, ${f.maximum}ULL}`,
        );
        out.push(`constexpr FieldLayout kFields_${tag}[] = {${fields.join(', ')}};`);
        const segments = option.segments.map((s) =>
            s.literal !== undefined ? `{${s.literal.length}, 0b${s.literal}ULL, -1}` : `{0, 0, ${s.field}}`,
        );
        out.push(`constexpr Segment kSegments_${tag}[] = {${segments.join(', ')}};`);
        option.names = {
            tagUri: emitOps(`kTagUri_${tag}`, option.tagUri),
            pureUri: emitOps(`kPureUri_${tag}`, option.pureUri),
            element: emitOps(`kElement_${tag}`, option.element),
            link: emitOps(`kLink_${tag}`, option.link),
        };
    });
    const options = scheme.options.map(
        (o, index) =>
            `{kFields_${id}_${index}, kSegments_${id}_${index}, ${o.companyPrefixDigits}, ${o.names.tagUri}, ` +
            `${o.names.pureUri}, ${o.names.element}, ${o.names.link}}`,
    );
    out.push(`constexpr SchemeOption kOptions_${id}[] = {`);
    for (const option of options)
        out.push(`    ${option},`);
    out.push('};');
    out.push('');
}

out.push('constexpr Scheme kSchemeList[] = {');
for (const scheme of schemes) {
    out.push(
        `    {${cString(scheme.name)}, ${cString(scheme.family)}, 0x${scheme.header.toString(16).toUpperCase()}, ` +
            `${scheme.tagBits}, ${scheme.plus ? '{}' : `kOptions_${identifier(scheme.name)}`}, ` +
            `${scheme.plus ? `&kPlus_${identifier(scheme.name)}` : 'nullptr'}},`,
    );
}
out.push('};');
out.push('');
out.push('constexpr AiFormat kAiFormatList[] = {');
for (const format of aiFormats)
    out.push(`    {${cString(format.ai)}, ${format.first}, ${format.second}},`);
out.push('};');
out.push('');
out.push(`constexpr std::uint8_t kAiKeyLengthList[] = {${keyLengths.join(', ')}};`);
out.push('');
out.push(`constexpr std::uint16_t kVariableBitsList[][${variableBits[0].length}] = {`);
for (const row of variableBits)
    out.push(`    {${row.join(', ')}},`);
out.push('};');
out.push(`constexpr std::span<const std::uint16_t> kVariableBitsSpans[] = {${variableBits.map((_, i) => `kVariableBitsList[${i}]`).join(', ')}};`);
out.push('');
out.push(`constexpr const char *kHostnameCodeList[] = {${cList(hostnameCodes).join(', ')}};`);
hostnameDomains.forEach((domains, index) =>
    out.push(`constexpr const char *kHostnameDomains${index}[] = {${cList(domains).join(', ')}};`),
);
out.push(`constexpr std::span<const char *const> kHostnameDomainSpans[] = {${hostnameDomains.map((_, i) => `kHostnameDomains${i}`).join(', ')}};`);
out.push('');
out.push('constexpr MaskDesigner kDesignerList[] = {');
for (const designer of designers)
    out.push(`    {${designer.mdid}, ${cString(designer.name)}},`);
out.push('};');
out.push('');
out.push('constexpr ChipModel kChipList[] = {');
for (const chip of chips)
    out.push(`    {${chip.mdid}, 0x${chip.tmn.toString(16).toUpperCase()}, ${cString(chip.model)}},`);
out.push('};');
out.push('');
out.push('} // namespace');
out.push('');
out.push('const std::span<const Scheme> kSchemes = kSchemeList;');
out.push('const std::span<const AiFormat> kAiFormats = kAiFormatList;');
out.push('const std::span<const std::uint8_t> kAiKeyLengths = kAiKeyLengthList;');
out.push('const std::span<const std::span<const std::uint16_t>> kVariableBits = kVariableBitsSpans;');
out.push('const std::span<const char *const> kHostnameCodes = kHostnameCodeList;');
out.push('const std::span<const std::span<const char *const>> kHostnameDomains = kHostnameDomainSpans;');
out.push('const std::span<const MaskDesigner> kMaskDesigners = kDesignerList;');
out.push('const std::span<const ChipModel> kChipModels = kChipList;');
out.push('');
out.push('} // namespace korvan::epc');
fs.writeFileSync(path.join(outputDir, 'Tables.generated.cpp'), out.join('\n') + '\n');
