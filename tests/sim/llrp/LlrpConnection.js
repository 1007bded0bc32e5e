// An LLRP client connection over llrpjs's message classes with framing of its own:
// llrpjs's socket handler decodes only one message per TCP chunk, and its
// transact() waits for ever when another message comes before the response.
"use strict";
const net = require("net");
const { LLRPCore } = require("llrpjs");
const { LLRPProxyMessage } = require("llrpjs/dist/src/proxy/message");

const kHeaderBytes = 10;

// llrpjs gives one repeated parameter as an object and several as an array.
function asList(value) {
    if (value === undefined || value === null) return [];
    return Array.isArray(value) ? value : [value];
}

// A message header of our own, for types llrpjs does not know.
function rawMessage(type, id, body = Buffer.alloc(0), version = 1) {
    const header = Buffer.alloc(kHeaderBytes);
    header.writeUInt16BE(((version & 7) << 10) | (type & 0x3ff), 0);
    header.writeUInt32BE(kHeaderBytes + body.length, 2);
    header.writeUInt32BE(id, 6);
    return Buffer.concat([header, body]);
}

class LlrpConnection {
    constructor(socket) {
        this.socket = socket;
        this.pending = Buffer.alloc(0);
        this.inbox = [];      // decoded messages not yet taken
        this.waiters = [];
        this.closed = false;
        this.nextId = 1000;
        this.keepalives = 0;  // KEEPALIVEs seen (each answered with KEEPALIVE_ACK)
        this.answerKeepalives = true;
        socket.on("data", chunk => this.onData(chunk));
        socket.on("close", () => { this.closed = true; this.wake(); });
        socket.on("error", () => {});
    }

    static open(port, host = "127.0.0.1") {
        return new Promise((resolve, reject) => {
            const socket = net.createConnection({ port, host }, () => resolve(new LlrpConnection(socket)));
            socket.once("error", reject);
        });
    }

    onData(chunk) {
        this.pending = Buffer.concat([this.pending, chunk]);
        while (this.pending.length >= kHeaderBytes) {
            const length = this.pending.readUInt32BE(2);
            if (length < kHeaderBytes) throw new Error(`bad message length ${length}`);
            if (this.pending.length < length) break;
            const bytes = this.pending.subarray(0, length);
            this.pending = this.pending.subarray(length);
            const message = new LLRPProxyMessage(Buffer.from(bytes)).decode().toLLRPData();
            if (message.type === "KEEPALIVE") {
                this.keepalives++;
                if (this.answerKeepalives) this.send(new LLRPCore.KEEPALIVE_ACK({}), message.id);
            }
            this.inbox.push(message);
        }
        this.wake();
    }

    wake() {
        const waiters = this.waiters;
        this.waiters = [];
        waiters.forEach(w => w());
    }

    // Sends an llrpjs message with the given message ID (a fresh one by default) and returns the ID.
    send(message, id = this.nextId++) {
        message.setMessageId(id);
        this.socket.write(message.encode().getBuffer());
        return id;
    }

    sendRaw(bytes) { this.socket.write(bytes); }

    // The first message (taken out of the inbox) that matches, waiting at most timeoutMs.
    async take(matches, timeoutMs = 10000) {
        const deadline = Date.now() + timeoutMs;
        for (;;) {
            const index = this.inbox.findIndex(matches);
            if (index >= 0) return this.inbox.splice(index, 1)[0];
            const left = deadline - Date.now();
            if (this.closed) throw new Error("the reader closed the connection");
            if (left <= 0) throw new Error(`no matching message within ${timeoutMs} ms`);
            await new Promise(resolve => {
                const timer = setTimeout(resolve, left);
                this.waiters.push(() => { clearTimeout(timer); resolve(); });
            });
        }
    }

    takeType(type, timeoutMs) { return this.take(m => m.type === type, timeoutMs); }

    // Sends a request and waits for the response with its id; other messages stay in the inbox.
    async transact(message, timeoutMs) {
        const responseName = message.getResponseName();
        const id = this.send(message);
        return this.take(m => m.id === id && (m.type === responseName || m.type === "ERROR_MESSAGE"), timeoutMs);
    }

    // Resolves once the reader has closed the connection.
    async waitClosed(timeoutMs = 10000) {
        const deadline = Date.now() + timeoutMs;
        while (!this.closed) {
            const left = deadline - Date.now();
            if (left <= 0) throw new Error("the reader kept the connection open");
            await new Promise(resolve => {
                const timer = setTimeout(resolve, left);
                this.waiters.push(() => { clearTimeout(timer); resolve(); });
            });
        }
    }

    close() { this.socket.destroy(); }
}

module.exports = { LlrpConnection, LLRPCore, asList, rawMessage };
