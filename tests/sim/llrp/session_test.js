// A whole LLRP session against the virtual reader, from a client built on
// llrpjs (its messages come from the LLRP definitions, not from our codec):
// greeting and refusal of a second client, capabilities, configuration,
// a ROSpec inventory of a tag file, access read/write/lock/kill with right
// and wrong passwords, GET_REPORT, keepalives, unserved messages and close.
//
//   KORVAN_SIM=build/asan/sim/korvan-reader-sim node tests/sim/llrp/session_test.js
//   node tests/sim/llrp/session_test.js --sim-args     the reader's options, one a line
//   node tests/sim/llrp/session_test.js --port N       against a reader started with them
//
// (tests/sim/llrp_session_test.cpp starts the reader itself, so that the
// dissector check can capture its port from the first byte on.)
"use strict";
const assert = require("assert/strict");
const path = require("path");
const { LlrpConnection, LLRPCore, asList, rawMessage } = require("./LlrpConnection");
const { startSim } = require("./SimProcess");

const kTagFile = path.join(__dirname, "tags.csv");
const kSerial = "112233445566";
// The tags of tags.csv: antenna, and RSSI = power - 2 x path loss - 40 at the configured power.
const kTags = {
    E20034120000000000001001: { antenna: 1, rssi: -30 },
    E20034120000000000001002: { antenna: 2, rssi: -34 },
    "3034257BF7194E4000001A85": { antenna: 3, rssi: -38 },
    E200341200000000000010040000ABCD: { antenna: 4, rssi: -47 }, // antenna 4 set to 25 dBm below
    ABCD: { antenna: 1, rssi: -26 },
};
const kTagA = "E20034120000000000001001"; // no passwords, user memory
const kTagB = "E20034120000000000001002"; // access password 0A0B0C0D
const kTagC = "3034257BF7194E4000001A85"; // access 11223344, kill 55667788

const steps = [];
const step = (name, run) => steps.push({ name, run });

function statusOf(message) {
    return message.data.LLRPStatus.StatusCode;
}
function assertSuccess(message) {
    assert.equal(statusOf(message), "M_Success", JSON.stringify(message.data.LLRPStatus));
}

const epcOf = data => (data.EPC_96 ? data.EPC_96.EPC : data.EPCData.EPC).toUpperCase();

function roSpec(id, { stop = { ROSpecStopTriggerType: "Duration", DurationTriggerValue: 300 }, trigger = "Upon_N_Tags_Or_End_Of_ROSpec" } = {}) {
    return new LLRPCore.ADD_ROSPEC({
        data: {
            ROSpec: {
                ROSpecID: id, Priority: 0, CurrentState: "Disabled",
                ROBoundarySpec: {
                    ROSpecStartTrigger: { ROSpecStartTriggerType: "Immediate" },
                    ROSpecStopTrigger: stop,
                },
                AISpec: {
                    AntennaIDs: [0],
                    AISpecStopTrigger: { AISpecStopTriggerType: "Null", DurationTrigger: 0 },
                    InventoryParameterSpec: { InventoryParameterSpecID: 1, ProtocolID: "EPCGlobalClass1Gen2" },
                },
                ROReportSpec: {
                    ROReportTrigger: trigger, N: 0,
                    TagReportContentSelector: {
                        EnableROSpecID: true, EnableSpecIndex: true, EnableInventoryParameterSpecID: true,
                        EnableAntennaID: true, EnableChannelIndex: true, EnablePeakRSSI: true,
                        EnableFirstSeenTimestamp: true, EnableLastSeenTimestamp: true, EnableTagSeenCount: true,
                        EnableAccessSpecID: true,
                    },
                },
            },
        },
    });
}

// Every TagReportData of the reports of one ROSpec run, up to the report that ends it.
async function inventory(c, id, options) {
    assertSuccess(await c.transact(roSpec(id, options)));
    assertSuccess(await c.transact(new LLRPCore.ENABLE_ROSPEC({ data: { ROSpecID: id } })));
    const report = await c.takeType("RO_ACCESS_REPORT");
    assertSuccess(await c.transact(new LLRPCore.DELETE_ROSPEC({ data: { ROSpecID: id } })));
    return asList(report.data.TagReportData);
}

// Runs OpSpecs on one tag (found by its EPC) through an AccessSpec and an inventory; their results.
let nextAccessSpecId = 1;
async function access(c, epc, opSpecs) {
    const id = nextAccessSpecId++;
    const bits = epc.length * 4;
    const spec = {
        AccessSpecID: id, AntennaID: 0, ProtocolID: "EPCGlobalClass1Gen2", CurrentState: "Disabled", ROSpecID: 0,
        AccessSpecStopTrigger: { AccessSpecStopTrigger: "Operation_Count", OperationCountValue: 1 },
        AccessCommand: {
            C1G2TagSpec: {
                C1G2TargetTag: { MB: 1, Match: 1, Pointer: 32, TagMask: "F".repeat(epc.length), TagData: epc },
            },
            ...opSpecs,
        },
    };
    assert.equal(bits % 16, 0);
    assertSuccess(await c.transact(new LLRPCore.ADD_ACCESSSPEC({ data: { AccessSpec: spec } })));
    assertSuccess(await c.transact(new LLRPCore.ENABLE_ACCESSSPEC({ data: { AccessSpecID: id } })));
    const reported = await inventory(c, 100 + id);
    const accessed = reported.filter(data => data.AccessSpecID && data.AccessSpecID.AccessSpecID === id);
    assert.equal(accessed.length, 1, `one tag accessed by AccessSpec ${id}`);
    assert.equal(epcOf(accessed[0]), epc);
    return accessed[0];
}

const kSimArgs = ["--tags", kTagFile, "--serial-number", kSerial, "--firmware", "5.12"];

// The reader of the session: the one on --port N, or one started here.
async function reader() {
    const port = process.argv.indexOf("--port");
    if (port > 0) return { llrpPort: Number(process.argv[port + 1]), stop: async () => 0 };
    return startSim(kSimArgs);
}

async function main() {
    if (process.argv.includes("--sim-args")) {
        console.log(kSimArgs.join("\n"));
        return;
    }
    const sim = await reader();
    let c;
    try {
        step("greeting: ConnectionAttemptEvent Success", async () => {
            c = await LlrpConnection.open(sim.llrpPort);
            const greeting = await c.takeType("READER_EVENT_NOTIFICATION");
            assert.equal(greeting.data.ReaderEventNotificationData.ConnectionAttemptEvent.Status, "Success");
        });

        step("a second client is refused and closed, the first is served on", async () => {
            const second = await LlrpConnection.open(sim.llrpPort);
            const refusal = await second.takeType("READER_EVENT_NOTIFICATION");
            assert.equal(refusal.data.ReaderEventNotificationData.ConnectionAttemptEvent.Status,
                         "Failed_A_Client_Initiated_Connection_Already_Exists");
            await second.waitClosed();
            assertSuccess(await c.transact(new LLRPCore.GET_ROSPECS({})));
        });

        step("capabilities: 4 antennas, 10-32 dBm, 2 GPIs and 2 GPOs, firmware, Gen2", async () => {
            const caps = (await c.transact(new LLRPCore.GET_READER_CAPABILITIES({ data: { RequestedData: "All" } }))).data;
            const general = caps.GeneralDeviceCapabilities;
            assert.equal(general.MaxNumberOfAntennaSupported, 4);
            assert.equal(general.ReaderFirmwareVersion, "5.12");
            assert.deepEqual(general.GPIOCapabilities, { NumGPIs: 2, NumGPOs: 2 });
            assert.deepEqual(asList(general.PerAntennaAirProtocol).map(a => [a.AntennaID, a.ProtocolID]),
                             [1, 2, 3, 4].map(a => [a, ["EPCGlobalClass1Gen2"]]));
            const powers = asList(caps.RegulatoryCapabilities.UHFBandCapabilities.TransmitPowerLevelTableEntry);
            assert.deepEqual(powers.map(p => p.TransmitPowerValue), Array.from({ length: 23 }, (_, i) => 1000 + 100 * i));
            assert.ok(caps.C1G2LLRPCapabilities);
        });

        step("configuration set, then read back", async () => {
            assertSuccess(await c.transact(new LLRPCore.SET_READER_CONFIG({
                data: {
                    ResetToFactoryDefault: false,
                    AntennaConfiguration: { AntennaID: 4, RFTransmitter: { HopTableID: 1, ChannelIndex: 1, TransmitPower: 16 } },
                    KeepaliveSpec: { KeepaliveTriggerType: "Periodic", PeriodicTriggerValue: 150 },
                    GPOWriteData: { GPOPortNumber: 2, GPOData: true },
                },
            })));
            const config = (await c.transact(new LLRPCore.GET_READER_CONFIG({
                data: { AntennaID: 0, RequestedData: "All", GPIPortNum: 0, GPOPortNum: 0 },
            }))).data;
            assert.ok(config.Identification.ReaderID.toUpperCase().endsWith(kSerial));
            const powers = asList(config.AntennaConfiguration).map(a => a.RFTransmitter.TransmitPower);
            assert.deepEqual(powers, [21, 21, 21, 16]); // 30, 30, 30 and 25 dBm
            assert.deepEqual(asList(config.AntennaProperties).map(a => a.AntennaConnected), [1, 1, 1, 1]);
            assert.equal(config.KeepaliveSpec.PeriodicTriggerValue, 150);
            assert.deepEqual(asList(config.GPOWriteData).map(g => g.GPOData), [0, 1]);
            assert.deepEqual(asList(config.GPIPortCurrentState).map(g => g.State), ["Low", "High"]);
        });

        step("refused settings change nothing and say why", async () => {
            const refused = await c.transact(new LLRPCore.SET_READER_CONFIG({
                data: {
                    ResetToFactoryDefault: false,
                    AntennaConfiguration: { AntennaID: 1, RFTransmitter: { HopTableID: 1, ChannelIndex: 1, TransmitPower: 24 } },
                },
            }));
            assert.equal(statusOf(refused), "M_ParameterError");
            assert.equal(refused.data.LLRPStatus.ParameterError.ErrorCode, "P_FieldError");
        });

        step("ROSpec inventory: every tag of the file with its antenna and RSSI", async () => {
            const reported = await inventory(c, 1);
            const seen = {};
            for (const data of reported) {
                const epc = epcOf(data);
                assert.ok(kTags[epc], `unexpected tag ${epc}`);
                assert.ok(!seen[epc], `${epc} reported twice in one report`);
                seen[epc] = true;
                assert.equal(data.AntennaID.AntennaID, kTags[epc].antenna, epc);
                assert.equal(data.PeakRSSI.PeakRSSI, kTags[epc].rssi, epc);
                assert.ok(data.TagSeenCount.TagCount >= 1);
                assert.ok(data.ChannelIndex.ChannelIndex >= 1);
                assert.equal(data.ROSpecID.ROSpecID, 1);
                assert.ok(new Date(data.FirstSeenTimestampUTC.Microseconds) <= new Date(data.LastSeenTimestampUTC.Microseconds));
            }
            assert.deepEqual(Object.keys(seen).sort(), Object.keys(kTags).sort());
        });

        step("report trigger None: the tags wait for GET_REPORT", async () => {
            assertSuccess(await c.transact(roSpec(2, { stop: { ROSpecStopTriggerType: "Duration", DurationTriggerValue: 100 }, trigger: "None" })));
            assertSuccess(await c.transact(new LLRPCore.ENABLE_ROSPEC({ data: { ROSpecID: 2 } })));
            for (;;) { // until the ROSpec has ended
                const specs = await c.transact(new LLRPCore.GET_ROSPECS({}));
                if (asList(specs.data.ROSpec)[0].CurrentState === "Inactive") break;
                await new Promise(r => setTimeout(r, 50));
            }
            assert.equal(c.inbox.filter(m => m.type === "RO_ACCESS_REPORT").length, 0);
            const id = c.send(new LLRPCore.GET_REPORT({}));
            const report = await c.take(m => m.type === "RO_ACCESS_REPORT" && m.id === id);
            assert.equal(asList(report.data.TagReportData).length, Object.keys(kTags).length);
            assertSuccess(await c.transact(new LLRPCore.DELETE_ROSPEC({ data: { ROSpecID: 0 } })));
        });

        step("access read: right password reads, a wrong one gets no answer from the tag", async () => {
            const right = await access(c, kTagB, { C1G2Read: { OpSpecID: 1, AccessPassword: 0x0A0B0C0D, MB: 2, WordPointer: 0, WordCount: 4 } });
            assert.equal(right.C1G2ReadOpSpecResult.Result, "Success");
            assert.equal(right.C1G2ReadOpSpecResult.ReadData.toUpperCase(), "E280110520000000");
            const wrong = await access(c, kTagB, { C1G2Read: { OpSpecID: 2, AccessPassword: 1, MB: 2, WordPointer: 0, WordCount: 4 } });
            assert.equal(wrong.C1G2ReadOpSpecResult.Result, "No_Response_From_Tag");
        });

        step("access write, then read back; a write past the bank overruns", async () => {
            const written = await access(c, kTagA, {
                C1G2Write: { OpSpecID: 1, AccessPassword: 0, MB: 3, WordPointer: 1, WriteData: "BEEFCAFE" },
                C1G2Read: { OpSpecID: 2, AccessPassword: 0, MB: 3, WordPointer: 0, WordCount: 3 },
            });
            assert.equal(written.C1G2WriteOpSpecResult.Result, "Success");
            assert.equal(written.C1G2WriteOpSpecResult.NumWordsWritten, 2);
            assert.equal(written.C1G2ReadOpSpecResult.ReadData.toUpperCase(), "0000BEEFCAFE");
            const overrun = await access(c, kTagA, { C1G2Write: { OpSpecID: 3, AccessPassword: 0, MB: 3, WordPointer: 4, WriteData: "00010002" } });
            assert.equal(overrun.C1G2WriteOpSpecResult.Result, "Tag_Memory_Overrun_Error");
        });

        step("access lock: a wrong password fails, a permalock holds against later writes", async () => {
            const lockUser = password => ({ C1G2Lock: { OpSpecID: 1, AccessPassword: password, C1G2LockPayload: { Privilege: "Perma_Lock", DataField: "User_Memory" } } });
            assert.equal((await access(c, kTagC, lockUser(0x1))).C1G2LockOpSpecResult.Result, "No_Response_From_Tag");
            assert.equal((await access(c, kTagA, lockUser(0))).C1G2LockOpSpecResult.Result, "Success");
            const refused = await access(c, kTagA, { C1G2Write: { OpSpecID: 2, AccessPassword: 0, MB: 3, WordPointer: 0, WriteData: "0007" } });
            assert.equal(refused.C1G2WriteOpSpecResult.Result, "Tag_Memory_Locked_Error");
        });

        step("access kill: a zero or wrong kill password fails, the right one silences the tag", async () => {
            const kill = password => ({ C1G2Kill: { OpSpecID: 1, KillPassword: password } });
            assert.equal((await access(c, kTagA, kill(0))).C1G2KillOpSpecResult.Result, "Zero_Kill_Password_Error");
            assert.equal((await access(c, kTagC, kill(0x1))).C1G2KillOpSpecResult.Result, "No_Response_From_Tag");
            assert.equal((await access(c, kTagC, kill(0x55667788))).C1G2KillOpSpecResult.Result, "Success");
            const after = (await inventory(c, 50)).map(epcOf);
            assert.ok(!after.includes(kTagC), "a killed tag never answers again");
            assert.equal(after.length, Object.keys(kTags).length - 1);
        });

        step("keepalives came at the configured period and were acknowledged", async () => {
            await c.takeType("KEEPALIVE", 2000); // at least one more
            assert.ok(c.keepalives >= 2, `keepalives: ${c.keepalives}`);
        });

        // (Malformed messages are left to the C++ tests: this session's frames must all dissect cleanly.)
        step("unserved messages and other versions are answered, and the client is served on", async () => {
            const unknownId = 7002;
            c.sendRaw(rawMessage(900, unknownId));
            const unknown = await c.take(m => m.id === unknownId);
            assert.equal(unknown.type, "ERROR_MESSAGE");
            assert.equal(statusOf(unknown), "M_UnsupportedMessage");

            const versionId = 7003;
            c.sendRaw(rawMessage(1, versionId, Buffer.from([0]), 2));
            assert.equal(statusOf(await c.take(m => m.id === versionId)), "M_UnsupportedVersion");

            assertSuccess(await c.transact(new LLRPCore.GET_ROSPECS({})));
        });

        step("CLOSE_CONNECTION is answered, then the reader hangs up", async () => {
            assertSuccess(await c.transact(new LLRPCore.CLOSE_CONNECTION({})));
            await c.waitClosed();
        });

        for (const { name, run } of steps) {
            await run();
            console.log(`ok - ${name}`);
        }
    } finally {
        if (c) c.close();
        assert.equal(await sim.stop(), 0, "the reader ends cleanly");
    }
}

main().catch(error => {
    console.error(`not ok - ${error.stack || error}`);
    process.exit(1);
});
