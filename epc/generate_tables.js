#!/usr/bin/env node
// Writes the EPC scheme and TID chip tables (Tables.generated.cpp) from GS1's
// machine-readable Tag Data Translation definitions and GS1's list of tag mask
// designers. Run after either source changes:
//   node epc/generate_tables.js REFERENCE_DIR [OUTPUT_DIR]
// REFERENCE_DIR holds gs1-tdt-2.2/schemes/*.json and gs1-mdid-list.json; the
// file goes next to this script unless OUTPUT_DIR is given.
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
for (const file of fs.readdirSync(schemeDir).filter((f) => f.endsWith('.json')).sort()) {
    const top = JSON.parse(fs.readFileSync(path.join(schemeDir, file), 'utf8'))['tdt:epcTagDataTranslation'];
    const scheme = top.scheme;
    const binary = scheme.level.find((l) => l.type === 'BINARY');
    // The "+" schemes carry GS1 application identifiers in their own
    // encodings rather than fixed fields; they are not in these tables.
    if (scheme.name.includes('+'))
        continue;
    sources.push(`${scheme.name} ${top.version} ${top.date}`);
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

for (const scheme of schemes) {
    const id = identifier(scheme.name);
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
            `${scheme.tagBits}, kOptions_${identifier(scheme.name)}},`,
    );
}
out.push('};');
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
out.push('const std::span<const MaskDesigner> kMaskDesigners = kDesignerList;');
out.push('const std::span<const ChipModel> kChipModels = kChipList;');
out.push('');
out.push('} // namespace korvan::epc');
fs.writeFileSync(path.join(outputDir, 'Tables.generated.cpp'), out.join('\n') + '\n');
