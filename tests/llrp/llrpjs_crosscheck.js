#!/usr/bin/env node
// Cross-check of Korvan's LLRP codec against llrpjs, an LLRP implementation
// generated from the standard's own definitions.
//
//   node llrpjs_crosscheck.js DIR
//
// 1. Every DIR/<name>.bin (a message our codec encoded) is decoded by llrpjs,
//    which also checks the order of parameters, and encoded again from the
//    decoded data. One line each: "<name> same <json>" when llrpjs's bytes are
//    ours, "<name> differs <json>", or "<name> error <reason>".
// 2. The messages below, built from llrpjs's own data, are written to
//    DIR/llrpjs/<name>.bin for our codec to decode.
'use strict';
const fs = require('fs');
const path = require('path');
const { LLRPMessage } = require('llrpjs');

const dir = process.argv[2];

for (const file of fs.readdirSync(dir).filter((f) => f.endsWith('.bin')).sort()) {
    const name = path.basename(file, '.bin');
    const bytes = fs.readFileSync(path.join(dir, file));
    try {
        const data = new LLRPMessage(bytes).decode().toLLRPData();
        const again = new LLRPMessage(data).encode().getBuffer();
        const verdict = Buffer.compare(bytes, again) === 0 ? 'same' : 'differs';
        console.log(`${name} ${verdict} ${JSON.stringify(data)}`);
    } catch (error) {
        console.log(`${name} error ${error.message}`);
    }
}

const ownMessages = {
    reader_event_notification: {
        id: 0,
        type: 'READER_EVENT_NOTIFICATION',
        data: {
            ReaderEventNotificationData: {
                UTCTimestamp: { Microseconds: 1765000000000000n },
                ConnectionAttemptEvent: { Status: 'Failed_A_Client_Initiated_Connection_Already_Exists' },
            },
        },
    },
    ro_access_report: {
        id: 77,
        type: 'RO_ACCESS_REPORT',
        data: {
            TagReportData: [
                {
                    EPC_96: { EPC: '300833B2DDD9014000000001' },
                    AntennaID: { AntennaID: 2 },
                    PeakRSSI: { PeakRSSI: -61 },
                    ChannelIndex: { ChannelIndex: 9 },
                    FirstSeenTimestampUTC: { Microseconds: 1765000000123456n },
                    TagSeenCount: { TagCount: 4 },
                },
                {
                    EPCData: { EPC: 'E2801160600002089ABCDEF001020304' },
                    AntennaID: { AntennaID: 4 },
                    PeakRSSI: { PeakRSSI: -70 },
                    AccessSpecID: { AccessSpecID: 5 },
                    C1G2ReadOpSpecResult: { Result: 'Success', OpSpecID: 1, ReadData: 'BEEF0001' },
                },
            ],
        },
    },
    add_rospec: {
        id: 3,
        type: 'ADD_ROSPEC',
        data: {
            ROSpec: {
                ROSpecID: 9,
                Priority: 0,
                CurrentState: 'Disabled',
                ROBoundarySpec: {
                    ROSpecStartTrigger: { ROSpecStartTriggerType: 'Immediate' },
                    ROSpecStopTrigger: { ROSpecStopTriggerType: 'Duration', DurationTriggerValue: 1000 },
                },
                AISpec: {
                    AntennaIDs: [1, 2, 3, 4],
                    AISpecStopTrigger: { AISpecStopTriggerType: 'Null', DurationTrigger: 0 },
                    InventoryParameterSpec: { InventoryParameterSpecID: 1, ProtocolID: 'EPCGlobalClass1Gen2' },
                },
            },
        },
    },
    error_message: {
        id: 12,
        type: 'ERROR_MESSAGE',
        data: { LLRPStatus: { StatusCode: 'M_UnsupportedMessage', ErrorDescription: 'not here' } },
    },
};

fs.mkdirSync(path.join(dir, 'llrpjs'), { recursive: true });
for (const [name, message] of Object.entries(ownMessages))
    fs.writeFileSync(path.join(dir, 'llrpjs', `${name}.bin`), new LLRPMessage(message).encode().getBuffer());
