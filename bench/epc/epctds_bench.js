#!/usr/bin/env node
// epc-tds's decodes per second over the EPCs of a file (one hex EPC a line):
// each decoded from hex to its pure-identity URI, as epc_codec_bench does
// with Korvan's codec. Processor time, as there.
//
//   node epctds_bench.js FILE SECONDS
// prints "decodes_per_second N".
'use strict';
const fs = require('fs');
const tds = require('epc-tds');

const epcs = fs.readFileSync(process.argv[2], 'utf8').split('\n').filter((line) => line.length > 0);
const seconds = Number(process.argv[3] || 2);

let decodes = 0;
let length = 0;
// Warm-up, so that the figure is the optimised code's.
for (const hex of epcs)
    length += tds.valueOf(hex).toIdURI().length;
// Processor time of the whole process (its collector's threads too), not wall time.
const used = (since) => {
    const usage = process.cpuUsage(since);
    return (usage.user + usage.system) / 1e6;
};
const start = process.cpuUsage();
while (used(start) < seconds) {
    for (const hex of epcs)
        length += tds.valueOf(hex).toIdURI().length;
    decodes += epcs.length;
}
const elapsed = used(start);
console.log(`decodes_per_second ${Math.round(decodes / elapsed)} (${length > 0 ? 'ok' : 'empty'})`);
