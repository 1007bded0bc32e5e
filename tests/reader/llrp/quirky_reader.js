#!/usr/bin/env node
// An LLRP reader with the quirks of readers on the market, built on the
// llrpjs reader (llrp_reader.js, whose scenario keys it takes as well). Every
// LLRP 1.0.1 frame it sends is built by llrpjs and decoded back by llrpjs
// before it goes out (a frame that does not decode is logged as BAD_FRAME_SENT
// and not sent); the two LLRP 1.1 messages llrpjs lacks are built here around
// an llrpjs-built LLRPStatus.
//
// Usage: node quirky_reader.js SCENARIO.json; prints and logs as llrp_reader.js.
//
// Scenario key "quirks" (every switch optional):
//   refuseTagObservation: ADD_ROSPEC with an AISpec stop trigger of type
//     Tag_Observation is answered M_ParameterError "unsupported StopTrigger 3";
//     an AISpec stopped by duration runs that long before its reports
//   keepaliveMs, dropAfterUnanswered: a KEEPALIVE every keepaliveMs; once that
//     many are unanswered, the connection is dropped (logged DROPPED)
//   silentAfterMs: from that long after the greeting on, sends nothing at all
//   version: the LLRP version of every frame it sends (2 = LLRP 1.1 answers
//     GET_SUPPORTED_VERSION and SET_PROTOCOL_VERSION; any other answers every
//     request M_UnsupportedVersion); a frame received in another version is
//     answered M_UnsupportedVersion and logged WRONG_VERSION
//   strayPorts: reports every tag on its own antenna, asked for or not
//   customMessages: a CUSTOM_MESSAGE before every response, and an empty
//     RO_ACCESS_REPORT before every run's reports
//   earlyReports: a run's reports go out before its ENABLE_ROSPEC_RESPONSE
//   refuseSelect: ADD_ROSPEC with a C1G2Filter is answered M_ParameterError
//     naming the C1G2Filter inside the C1G2InventoryCommand
//   refuseReportDetails: ADD_ROSPEC whose TagReportContentSelector enables the
//     channel, peak RSSI or a seen time is answered M_ParameterError naming it
//   refusePcBits: ADD_ROSPEC with a C1G2EPCMemorySelector is answered
//     M_ParameterError naming it inside the TagReportContentSelector
"use strict";
const { cfg, Session, serve, encode, status, log } = require("./llrp_reader.js");
const { LLRPProxyMessage } = require("llrpjs/dist/src/proxy/message");

const quirks = cfg.quirks || {};
const speaks = quirks.version || 1;
const HEADER = 10;
const GET_SUPPORTED_VERSION = 46, SET_PROTOCOL_VERSION = 47;
const GET_SUPPORTED_VERSION_RESPONSE = 56, SET_PROTOCOL_VERSION_RESPONSE = 57;

function versionOf(frame) {
    return (frame[0] >> 2) & 7;
}

function withVersion(frame, version) {
    const copy = Buffer.from(frame);
    copy[0] = (copy[0] & 0xe3) | (version << 2);
    return copy;
}

// A message llrpjs does not know: header, then `body` (the 1.1 version messages).
function handMade(type, id, body) {
    const frame = Buffer.alloc(HEADER + body.length);
    frame.writeUInt16BE(type, 0);
    frame.writeUInt32BE(frame.length, 2);
    frame.writeUInt32BE(id, 6);
    body.copy(frame, HEADER);
    return frame;
}

// An LLRPStatus parameter as llrpjs builds it.
function statusParameter(code, text) {
    return encode("CLOSE_CONNECTION_RESPONSE", status(code, text)).subarray(HEADER);
}

class QuirkySession extends Session {
    constructor(socket) {
        super(socket);
        this.unanswered = 0;
        this.silent = false;
        this.timers = [];
        socket.on("close", () => this.timers.forEach(clearInterval));
    }

    // Every frame leaves in the reader's version; llrpjs must read back what llrpjs built.
    send(buffer) {
        if (this.silent)
            return;
        const type = buffer.readUInt16BE(0) & 0x3ff;
        if (type !== GET_SUPPORTED_VERSION_RESPONSE && type !== SET_PROTOCOL_VERSION_RESPONSE) {
            try {
                new LLRPProxyMessage(Buffer.from(buffer)).decode();
            } catch (e) {
                log({ name: "BAD_FRAME_SENT", type, error: String(e.message || e) });
                return;
            }
        }
        if (quirks.customMessages && type !== 1023 && this.greeted && this.inResponse)
            super.send(withVersion(encode("CUSTOM_MESSAGE", { VendorIdentifier: 25882, MessageSubtype: 7, Data: "C0FFEE" }), speaks));
        super.send(withVersion(buffer, speaks));
    }

    greet() {
        super.greet();
        if (quirks.keepaliveMs)
            this.timers.push(setInterval(() => this.keepalive(), quirks.keepaliveMs));
        if (quirks.silentAfterMs)
            this.timers.push(setTimeout(() => { this.silent = true; log({ name: "SILENT" }); }, quirks.silentAfterMs));
    }

    keepalive() {
        if (this.silent || this.socket.destroyed)
            return;
        if (quirks.dropAfterUnanswered && this.unanswered >= quirks.dropAfterUnanswered) {
            log({ name: "DROPPED", unanswered: this.unanswered });
            this.socket.destroy();
            return;
        }
        this.unanswered += 1;
        this.send(encode("KEEPALIVE", {}));
    }

    KEEPALIVE_ACK() {
        this.unanswered = 0;
    }

    onMessage(bytes) {
        if (this.silent)
            return;
        const type = bytes.readUInt16BE(0) & 0x3ff;
        const id = bytes.readUInt32BE(6);
        const version = versionOf(bytes);
        this.inResponse = true;
        if (version !== speaks || speaks > 2) {
            log({ name: "WRONG_VERSION", type, version });
            this.send(encode("ERROR_MESSAGE", status("M_UnsupportedVersion", `this reader speaks version ${speaks}`), id));
        } else if (type === GET_SUPPORTED_VERSION || type === SET_PROTOCOL_VERSION) {
            this.versionMessage(type, id, bytes);
        } else {
            super.onMessage(withVersion(bytes, 1)); // 1.1 keeps the shapes of 1.0.1's messages
        }
        this.inResponse = false;
    }

    versionMessage(type, id, bytes) {
        if (type === GET_SUPPORTED_VERSION) {
            log({ name: "GET_SUPPORTED_VERSION", id });
            const versions = Buffer.from([speaks, speaks]); // CurrentVersion, SupportedVersion
            this.send(handMade(GET_SUPPORTED_VERSION_RESPONSE, id, Buffer.concat([versions, statusParameter()])));
            return;
        }
        const asked = bytes[HEADER];
        log({ name: "SET_PROTOCOL_VERSION", id, data: { ProtocolVersion: asked } });
        const ok = asked >= 1 && asked <= speaks;
        const refusal = statusParameter("M_UnsupportedVersion", `version ${asked} not supported`);
        this.send(handMade(SET_PROTOCOL_VERSION_RESPONSE, id, ok ? statusParameter() : refusal));
    }

    ADD_ROSPEC(data, id) {
        const refusal = this.refusalOf(data.ROSpec);
        if (!refusal) {
            super.ADD_ROSPEC(data, id);
            return;
        }
        const [text, outer, inner] = refusal;
        this.send(encode("ADD_ROSPEC_RESPONSE", {
            LLRPStatus: {
                StatusCode: "M_ParameterError", ErrorDescription: text,
                ParameterError: { ParameterType: outer, ErrorCode: "P_ParameterError",
                                  ParameterError: { ParameterType: inner, ErrorCode: "P_UnsupportedParameter" } },
            },
        }, id));
    }

    // [description, outer parameter type, refused parameter type] of a ROSpec this reader refuses, or null.
    refusalOf(spec) {
        const content = spec.ROReportSpec?.TagReportContentSelector ?? {};
        const shows = name => JSON.stringify(spec).includes(`"${name}"`);
        if (quirks.refuseTagObservation && spec.AISpec.AISpecStopTrigger.AISpecStopTriggerType === "Tag_Observation")
            return ["unsupported StopTrigger 3", 178, 184];
        if (quirks.refuseSelect && shows("C1G2Filter"))
            return ["unsupported C1G2Filter", 330, 331];
        if (quirks.refuseReportDetails && (content.EnableChannelIndex || content.EnablePeakRSSI ||
                                           content.EnableFirstSeenTimestamp || content.EnableLastSeenTimestamp))
            return ["unsupported report content", 237, 238];
        if (quirks.refusePcBits && shows("C1G2EPCMemorySelector"))
            return ["unsupported EPC memory selector", 238, 348];
        return null;
    }

    ENABLE_ROSPEC(data, id) {
        const spec = this.roSpecs.get(data.ROSpecID);
        if (!quirks.earlyReports || !spec) {
            super.ENABLE_ROSPEC(data, id);
            return;
        }
        this.run(spec);
        this.send(encode("ENABLE_ROSPEC_RESPONSE", status(), id));
    }

    run(spec) {
        const asked = quirks.strayPorts ? { ...spec, AISpec: { ...spec.AISpec, AntennaIDs: [0] } } : spec;
        const stop = spec.AISpec.AISpecStopTrigger;
        const go = () => {
            if (quirks.customMessages)
                this.send(encode("RO_ACCESS_REPORT", {}));
            super.run(asked);
        };
        if (stop.AISpecStopTriggerType === "Duration")
            this.timers.push(setTimeout(go, stop.DurationTrigger));
        else
            go();
    }
}

serve(socket => new QuirkySession(socket));
