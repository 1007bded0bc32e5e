#!/usr/bin/env node
// An LLRP reader played by llrpjs 1.0.1, for the tests and the benchmark of
// the protocol library. Every message it sends is built, and every message it
// receives is decoded, by llrpjs's message classes (generated from the LLRP
// definitions); the framing is our own because llrpjs's socket handler decodes
// only one message per TCP chunk and its transact() loops when another message
// comes first.
//
// Usage: node llrp_reader.js SCENARIO.json
// Prints "listening PORT ready" once it listens on 127.0.0.1 (port 0 unless the
// scenario names one), "greeted N" after the greeting of its N-th connection
// went out, and appends one JSON line per received message to scenario.log
// when that is set. It runs until it is killed.
//
// Scenario (every key optional):
//   port, greeting ("Success" or a ConnectionAttemptEvent status name, or a
//     list of them, one per connection in turn, the last for the rest),
//   greetAfterMs (a busy reader: greets that late and reads nothing before),
//   firmware, readerId (hex), antennas (count), connected ([bool] per antenna),
//   powerTable ([[index, dBm*100]...]), hopTables ([{id, freqs: [kHz]}]),
//   countryCode, communicationsStandard (of the RegulatoryCapabilities),
//   fixedFreqs ([kHz]), gpis ([state name per port]), gpos (count),
//   tags ([{epc, antenna, rssi, count, banks: {"0": hex, "1": hex, "2": hex, "3": hex},
//          lockedBanks: [bank]}]),
//   tagsPerReport, keepaliveAfterReports, errorFor ({MESSAGE_NAME: status name}),
//   errorMessageFor ([MESSAGE_NAME, or MESSAGE_NAME#k for only the k-th one]), keepaliveEverySeconds,
//   stream ({records, perReport}): answer each inventory with that many
//     96-bit records in pre-encoded reports (for the benchmark),
//   record (path): append every byte sent to that file (fuzz seeds).
"use strict";
const fs = require("fs");
const net = require("net");
const { LLRPCore } = require("llrpjs");
const { LLRPProxyMessage } = require("llrpjs/dist/src/proxy/message");

const scenario = JSON.parse(fs.readFileSync(process.argv[2], "utf8"));
const cfg = {
    greeting: "Success",
    firmware: "5.12.3",
    readerId: "0016250A1B2C3D4E",
    antennas: 4,
    connected: [true, true, false, true],
    powerTable: [[1, 1000], [2, 1500], [3, 2000], [4, 2500], [5, 3000]],
    hopTables: [{ id: 1, freqs: [902750, 915250, 927250] }],
    countryCode: 840,
    communicationsStandard: "US_FCC_Part_15",
    fixedFreqs: null,
    gpis: ["Low", "High"],
    gpos: 2,
    tags: [],
    tagsPerReport: 1000,
    keepaliveAfterReports: 0,
    errorFor: {},
    errorMessageFor: [],
    ...scenario,
};

const HEADER = 10;
let greetings = 0;
const MAX_MESSAGE = 1 << 20;
let nextId = 1000;

function log(entry) {
    if (cfg.log)
        fs.appendFileSync(cfg.log, JSON.stringify(entry, (k, v) => (typeof v === "bigint" ? v.toString() : v)) + "\n");
}

function status(code = "M_Success", text = "") {
    return { LLRPStatus: { StatusCode: code, ErrorDescription: text } };
}

function encode(name, data, id) {
    return new LLRPCore[name]({ id: id ?? nextId++, data }).encode().getBuffer();
}

function nowMicros() {
    return BigInt(Date.now()) * 1000n;
}

function notification(data) {
    return encode("READER_EVENT_NOTIFICATION", {
        ReaderEventNotificationData: { UTCTimestamp: { Microseconds: nowMicros() }, ...data },
    });
}

// ---- tag memory ----

function bankWords(tag, bank) {
    const hex = (tag.banks && tag.banks[String(bank)]) || (bank === 1 ? "0000" + "3000" + tag.epc : "");
    const words = [];
    for (let i = 0; i + 4 <= hex.length; i += 4)
        words.push(parseInt(hex.slice(i, i + 4), 16));
    return words;
}

function accessPassword(tag) {
    const reserved = bankWords(tag, 0);
    return reserved.length >= 4 ? reserved[2] * 0x10000 + reserved[3] : 0;
}

function killPassword(tag) {
    const reserved = bankWords(tag, 0);
    return reserved.length >= 2 ? reserved[0] * 0x10000 + reserved[1] : 0;
}

function bitsOf(words) {
    return words.map(w => w.toString(2).padStart(16, "0")).join("");
}

function hexBits(hex, count) {
    return BigInt("0x" + (hex || "0")).toString(2).padStart(hex.length * 4, "0").slice(0, count);
}

function matchesTarget(tag, target) {
    if (!target || !target.TagMask || target.TagMask.length === 0)
        return true;
    const maskBits = hexBits(target.TagMask, target.TagMask.length * 4);
    const dataBits = hexBits(target.TagData, maskBits.length);
    const memory = bitsOf(bankWords(tag, target.MB)).slice(target.Pointer);
    for (let i = 0; i < maskBits.length; ++i)
        if (maskBits[i] === "1" && memory[i] !== dataBits[i])
            return !target.Match;
    return !!target.Match;
}

function passwordOk(tag, password) {
    return BigInt(password) === BigInt(accessPassword(tag)) || accessPassword(tag) === 0;
}

function runOp(tag, kind, op) {
    switch (kind) {
    case "C1G2Read": {
        if (!passwordOk(tag, op.AccessPassword))
            return ["C1G2ReadOpSpecResult", { Result: "No_Response_From_Tag", OpSpecID: op.OpSpecID, ReadData: [] }];
        const words = bankWords(tag, op.MB);
        if (op.WordPointer + op.WordCount > words.length)
            return ["C1G2ReadOpSpecResult", { Result: "Nonspecific_Tag_Error", OpSpecID: op.OpSpecID, ReadData: [] }];
        const data = words.slice(op.WordPointer, op.WordPointer + op.WordCount);
        return ["C1G2ReadOpSpecResult", { Result: "Success", OpSpecID: op.OpSpecID, ReadData: data }];
    }
    case "C1G2Write": {
        const fail = Result => ["C1G2WriteOpSpecResult", { Result, OpSpecID: op.OpSpecID, NumWordsWritten: 0 }];
        if (!passwordOk(tag, op.AccessPassword))
            return fail("No_Response_From_Tag");
        const data = typeof op.WriteData === "string" ? op.WriteData.match(/.{4}/g).map(w => parseInt(w, 16)) : op.WriteData;
        const words = bankWords(tag, op.MB);
        if (op.WordPointer + data.length > words.length)
            return fail("Tag_Memory_Overrun_Error");
        if ((tag.lockedBanks || []).includes(op.MB))
            return fail("Tag_Memory_Locked_Error");
        data.forEach((w, i) => (words[op.WordPointer + i] = w));
        tag.banks = { ...(tag.banks || {}), [String(op.MB)]: words.map(w => w.toString(16).padStart(4, "0")).join("") };
        return ["C1G2WriteOpSpecResult", { Result: "Success", OpSpecID: op.OpSpecID, NumWordsWritten: data.length }];
    }
    case "C1G2Lock":
        return ["C1G2LockOpSpecResult",
                { Result: passwordOk(tag, op.AccessPassword) ? "Success" : "No_Response_From_Tag", OpSpecID: op.OpSpecID }];
    case "C1G2Kill": {
        const result = killPassword(tag) === 0 ? "Zero_Kill_Password_Error"
                     : BigInt(op.KillPassword) !== BigInt(killPassword(tag)) ? "No_Response_From_Tag" : "Success";
        if (result === "Success")
            tag.killed = true;
        return ["C1G2KillOpSpecResult", { Result: result, OpSpecID: op.OpSpecID }];
    }
    }
    return null;
}

// ---- the session ----

function opSpecsOf(command) {
    const ops = [];
    for (const kind of ["C1G2Read", "C1G2Write", "C1G2Lock", "C1G2Kill"]) {
        const list = command[kind];
        for (const op of list === undefined ? [] : Array.isArray(list) ? list : [list])
            ops.push([kind, op]);
    }
    return ops.sort((a, b) => a[1].OpSpecID - b[1].OpSpecID);
}

function asList(value) {
    return value === undefined ? [] : Array.isArray(value) ? value : [value];
}

class Session {
    constructor(socket) {
        this.socket = socket;
        this.input = Buffer.alloc(0);
        this.roSpecs = new Map();
        this.accessSpecs = new Map();
        this.roSpecEvents = false;
        this.received = {};
    }

    send(buffer) {
        if (cfg.record)
            fs.appendFileSync(cfg.record, buffer);
        this.socket.write(buffer);
    }

    greet() {
        const statuses = [].concat(cfg.greeting);
        const greeting = statuses[Math.min(greetings, statuses.length - 1)];
        this.send(notification({ ConnectionAttemptEvent: { Status: greeting } }));
        this.greeted = true;
        greetings += 1;
        process.stdout.write(`greeted ${greetings}\n`);
        if (greeting !== "Success")
            this.socket.end();
        else
            this.onData(Buffer.alloc(0));
    }

    onData(chunk) {
        this.input = Buffer.concat([this.input, chunk]);
        while (this.greeted && this.input.length >= HEADER) {
            const length = this.input.readUInt32BE(2);
            if (length < HEADER || length > MAX_MESSAGE) {
                log({ name: "BAD_FRAME", length });
                this.socket.destroy();
                return;
            }
            if (this.input.length < length)
                return;
            const bytes = this.input.subarray(0, length);
            this.input = this.input.subarray(length);
            this.onMessage(bytes);
        }
    }

    onMessage(bytes) {
        const id = bytes.readUInt32BE(6);
        let message;
        try {
            message = new LLRPProxyMessage(Buffer.from(bytes)).decode();
        } catch (e) {
            log({ name: "UNDECODABLE", id, type: bytes.readUInt16BE(0) & 0x3ff, error: String(e.message || e) });
            this.send(encode("ERROR_MESSAGE", status("M_UnsupportedMessage", "cannot decode"), id));
            return;
        }
        const name = message.getName();
        const data = message.toLLRPData().data || {};
        log({ name, id, data });
        this.received[name] = (this.received[name] || 0) + 1;
        if (cfg.errorMessageFor.includes(name) || cfg.errorMessageFor.includes(`${name}#${this.received[name]}`)) {
            this.send(encode("ERROR_MESSAGE", status("M_UnsupportedMessage", "scripted error"), id));
            return;
        }
        const handler = this[name];
        const responseName = message.getResponseName();
        if (cfg.errorFor[name] && responseName) {
            this.send(encode(responseName, status(cfg.errorFor[name], "scripted failure"), id));
            return;
        }
        if (handler)
            handler.call(this, data, id, responseName);
        else if (responseName)
            this.send(encode(responseName, status(), id));
    }

    GET_READER_CAPABILITIES(data, id) {
        const hopping = !cfg.fixedFreqs;
        this.send(encode("GET_READER_CAPABILITIES_RESPONSE", {
            ...status(),
            GeneralDeviceCapabilities: {
                MaxNumberOfAntennaSupported: cfg.antennas, CanSetAntennaProperties: false, HasUTCClockCapability: true,
                DeviceManufacturerName: 0, ModelName: 1, ReaderFirmwareVersion: cfg.firmware,
                ReceiveSensitivityTableEntry: [{ Index: 1, ReceiveSensitivityValue: 0 }],
                GPIOCapabilities: { NumGPIs: cfg.gpis.length, NumGPOs: cfg.gpos },
                PerAntennaAirProtocol: Array.from({ length: cfg.antennas },
                                                  (_, i) => ({ AntennaID: i + 1, ProtocolID: [1] })),
            },
            LLRPCapabilities: {
                CanDoRFSurvey: false, CanReportBufferFillWarning: false, SupportsClientRequestOpSpec: false,
                CanDoTagInventoryStateAwareSingulation: false, SupportsEventAndReportHolding: false,
                MaxNumPriorityLevelsSupported: 0, ClientRequestOpSpecTimeout: 0, MaxNumROSpecs: 1, MaxNumSpecsPerROSpec: 1,
                MaxNumInventoryParameterSpecsPerAISpec: 1, MaxNumAccessSpecs: 1, MaxNumOpSpecsPerAccessSpec: 4,
            },
            RegulatoryCapabilities: {
                CountryCode: cfg.countryCode, CommunicationsStandard: cfg.communicationsStandard,
                UHFBandCapabilities: {
                    TransmitPowerLevelTableEntry: cfg.powerTable.map(([Index, TransmitPowerValue]) => ({ Index, TransmitPowerValue })),
                    FrequencyInformation: hopping
                        ? { Hopping: true, FrequencyHopTable: cfg.hopTables.map(t => ({ HopTableID: t.id, Frequency: t.freqs })) }
                        : { Hopping: false, FixedFrequencyTable: { Frequency: cfg.fixedFreqs } },
                    C1G2UHFRFModeTable: { C1G2UHFRFModeTableEntry: [{
                        ModeIdentifier: 0, DRValue: "DRV_8", EPCHAGTCConformance: false, MValue: "MV_FM0",
                        ForwardLinkModulation: "PR_ASK", SpectralMaskIndicator: "Unknown", BDRValue: 40000,
                        PIEValue: 1500, MinTariValue: 6250, MaxTariValue: 25000, StepTariValue: 0 }] },
                },
            },
            C1G2LLRPCapabilities: { CanSupportBlockErase: false, CanSupportBlockWrite: false, MaxNumSelectFiltersPerQuery: 1 },
        }, id));
    }

    GET_READER_CONFIG(data, id) {
        const reply = { ...status() };
        const wanted = data.RequestedData;
        const all = wanted === "All";
        if (all || wanted === "Identification")
            reply.Identification = { IDType: "EPC", ReaderID: cfg.readerId };
        if (all || wanted === "AntennaProperties")
            reply.AntennaProperties = Array.from({ length: cfg.antennas }, (_, i) => ({
                AntennaConnected: !!cfg.connected[i], AntennaID: i + 1, AntennaGain: 0 }));
        if (all || wanted === "AntennaConfiguration")
            reply.AntennaConfiguration = Array.from({ length: cfg.antennas }, (_, i) => ({
                AntennaID: i + 1, RFTransmitter: this.transmitter(i + 1) }));
        if (all || wanted === "GPIPortCurrentState")
            reply.GPIPortCurrentState = cfg.gpis.map((State, i) => ({ GPIPortNum: i + 1, Config: true, State }))
                .filter(p => data.GPIPortNum === 0 || p.GPIPortNum === data.GPIPortNum);
        this.send(encode("GET_READER_CONFIG_RESPONSE", reply, id));
    }

    transmitter(antenna) {
        this.transmitters = this.transmitters || {};
        return this.transmitters[antenna] ||
               { HopTableID: cfg.fixedFreqs ? 0 : cfg.hopTables[0].id, ChannelIndex: 1, TransmitPower: 1 };
    }

    SET_READER_CONFIG(data, id) {
        for (const state of asList(data.ReaderEventNotificationSpec?.EventNotificationState))
            if (state.EventType === "ROSpec_Event")
                this.roSpecEvents = !!state.NotificationState;
        for (const config of asList(data.AntennaConfiguration))
            if (config.RFTransmitter) {
                this.transmitter(config.AntennaID);
                this.transmitters[config.AntennaID] = config.RFTransmitter;
            }
        this.send(encode("SET_READER_CONFIG_RESPONSE", status(), id));
    }

    ADD_ROSPEC(data, id) {
        this.roSpecs.set(data.ROSpec.ROSpecID, data.ROSpec);
        this.send(encode("ADD_ROSPEC_RESPONSE", status(), id));
    }

    DELETE_ROSPEC(data, id) {
        if (data.ROSpecID === 0)
            this.roSpecs.clear();
        else if (!this.roSpecs.delete(data.ROSpecID)) {
            this.send(encode("DELETE_ROSPEC_RESPONSE", status("A_Invalid", "no such ROSpec"), id));
            return;
        }
        this.send(encode("DELETE_ROSPEC_RESPONSE", status(), id));
    }

    ADD_ACCESSSPEC(data, id) {
        this.accessSpecs.set(data.AccessSpec.AccessSpecID, { ...data.AccessSpec, enabled: false, done: 0 });
        this.send(encode("ADD_ACCESSSPEC_RESPONSE", status(), id));
    }

    ENABLE_ACCESSSPEC(data, id) {
        const spec = this.accessSpecs.get(data.AccessSpecID);
        if (spec)
            spec.enabled = true;
        this.send(encode("ENABLE_ACCESSSPEC_RESPONSE", status(spec ? "M_Success" : "A_Invalid"), id));
    }

    DELETE_ACCESSSPEC(data, id) {
        if (data.AccessSpecID === 0)
            this.accessSpecs.clear();
        else
            this.accessSpecs.delete(data.AccessSpecID);
        this.send(encode("DELETE_ACCESSSPEC_RESPONSE", status(), id));
    }

    ENABLE_ROSPEC(data, id) {
        const spec = this.roSpecs.get(data.ROSpecID);
        this.send(encode("ENABLE_ROSPEC_RESPONSE", status(spec ? "M_Success" : "A_Invalid"), id));
        if (spec && spec.ROBoundarySpec.ROSpecStartTrigger.ROSpecStartTriggerType === "Immediate")
            this.run(spec);
    }

    CLOSE_CONNECTION(data, id) {
        this.send(encode("CLOSE_CONNECTION_RESPONSE", status(), id));
        this.socket.end();
    }

    KEEPALIVE_ACK() {}

    // One run of an inventory ROSpec: every tag on an asked antenna once, its
    // peak RSSI and first-seen time unless the ROSpec's TagReportContentSelector
    // leaves them out, with the results of the access specs bound to it.
    run(spec) {
        if (cfg.stream) {
            this.stream(spec);
            return;
        }
        const antennas = asList(spec.AISpec?.AntennaIDs ?? spec.AISpec?.[0]?.AntennaIDs);
        const reports = [];
        let current = [];
        for (const tag of cfg.tags) {
            if (tag.killed || (antennas.length && !antennas.includes(0) && !antennas.includes(tag.antenna ?? 1)))
                continue;
            const entry = { [tag.epc.length === 24 ? "EPC_96" : "EPCData"]: { EPC: tag.epc },
                            ROSpecID: { ROSpecID: spec.ROSpecID },
                            AntennaID: { AntennaID: tag.antenna ?? 1 },
                            PeakRSSI: { PeakRSSI: tag.rssi ?? -50 },
                            FirstSeenTimestampUTC: { Microseconds: nowMicros() },
                            TagSeenCount: { TagCount: tag.count ?? 1 } };
            const content = spec.ROReportSpec?.TagReportContentSelector;
            if (content && !content.EnablePeakRSSI)
                delete entry.PeakRSSI;
            if (content && !content.EnableFirstSeenTimestamp)
                delete entry.FirstSeenTimestampUTC;
            for (const access of this.accessSpecs.values()) {
                const count = access.AccessSpecStopTrigger.AccessSpecStopTrigger === "Operation_Count"
                    ? access.AccessSpecStopTrigger.OperationCountValue : 0;
                if (!access.enabled || (access.ROSpecID !== 0 && access.ROSpecID !== spec.ROSpecID) ||
                    (count && access.done >= count))
                    continue;
                const targets = asList(access.AccessCommand.C1G2TagSpec.C1G2TargetTag);
                if (!targets.every(t => matchesTarget(tag, t)))
                    continue;
                entry.AccessSpecID = { AccessSpecID: access.AccessSpecID };
                for (const [kind, op] of opSpecsOf(access.AccessCommand)) {
                    const [resultName, result] = runOp(tag, kind, op);
                    (entry[resultName] = entry[resultName] || []).push(result);
                }
                access.done += 1;
                break;
            }
            current.push(entry);
            if (current.length >= cfg.tagsPerReport) {
                reports.push(current);
                current = [];
            }
        }
        if (current.length)
            reports.push(current);
        reports.forEach((tagReports, i) => {
            this.send(encode("RO_ACCESS_REPORT", { TagReportData: tagReports }));
            if (cfg.keepaliveAfterReports && i + 1 === cfg.keepaliveAfterReports)
                this.send(encode("KEEPALIVE", {}));
        });
        for (const [accessId, access] of this.accessSpecs)
            if (access.AccessSpecStopTrigger.AccessSpecStopTrigger === "Operation_Count" &&
                access.done >= access.AccessSpecStopTrigger.OperationCountValue)
                this.accessSpecs.delete(accessId);
        this.endOfRun(spec);
    }

    endOfRun(spec) {
        if (this.roSpecEvents)
            this.send(notification({ ROSpecEvent: { EventType: "End_Of_ROSpec", ROSpecID: spec.ROSpecID, PreemptingROSpecID: 0 } }));
    }

    // The benchmark's reader: the same pre-encoded reports on every run.
    stream(spec) {
        if (!this.streamReports) {
            const { records, perReport } = cfg.stream;
            this.streamReports = [];
            for (let first = 0; first < records; first += perReport) {
                const tagReports = [];
                for (let i = first; i < Math.min(records, first + perReport); ++i)
                    tagReports.push({ EPC_96: { EPC: "E2801100" + i.toString(16).padStart(16, "0") },
                                      AntennaID: { AntennaID: 1 + (i % 4) }, PeakRSSI: { PeakRSSI: -40 - (i % 30) },
                                      TagSeenCount: { TagCount: 1 } });
                this.streamReports.push(encode("RO_ACCESS_REPORT", { TagReportData: tagReports }));
            }
        }
        this.send(Buffer.concat(this.streamReports));
        this.endOfRun(spec);
    }
}

// Serves one session per connection, made by `makeSession(socket)`.
function serve(makeSession) {
    const server = net.createServer(socket => {
        socket.setNoDelay(true);
        const session = makeSession(socket);
        socket.on("data", chunk => session.onData(chunk));
        socket.on("error", () => {});
        let keepalive = null;
        if (cfg.keepaliveEverySeconds)
            keepalive = setInterval(() => session.send(encode("KEEPALIVE", {})), cfg.keepaliveEverySeconds * 1000);
        socket.on("close", () => {
            clearInterval(keepalive);
            log({ name: "DISCONNECTED" });
        });
        if (cfg.greetAfterMs)
            setTimeout(() => session.greet(), cfg.greetAfterMs);
        else
            session.greet();
    });
    server.listen(cfg.port || 0, "127.0.0.1", () => process.stdout.write(`listening ${server.address().port} ready\n`));
}

// tests/reader/llrp/quirky_reader.js builds its readers on this one.
module.exports = { cfg, Session, serve, encode, status, log, asList };
if (require.main === module)
    serve(socket => new Session(socket));
