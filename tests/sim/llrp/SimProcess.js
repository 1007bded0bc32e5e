// Starts the virtual reader ($KORVAN_SIM) with an LLRP endpoint on a free port.
"use strict";
const { spawn } = require("child_process");

function startSim(extraArgs = [], timeoutMs = 20000) {
    const binary = process.env.KORVAN_SIM;
    if (!binary) return Promise.reject(new Error("KORVAN_SIM is not set"));
    const args = ["--tcp", "127.0.0.1:0", "--llrp", "127.0.0.1:0", "--discovery-port", "0", ...extraArgs];
    const child = spawn(binary, args, { stdio: ["ignore", "pipe", "inherit"] });
    return new Promise((resolve, reject) => {
        let output = "";
        const ports = {};
        const timer = setTimeout(() => reject(new Error(`no "ready" line:\n${output}`)), timeoutMs);
        child.on("exit", code => { clearTimeout(timer); reject(new Error(`the reader ended (${code}):\n${output}`)); });
        child.stdout.on("data", chunk => {
            output += chunk;
            for (const line of output.split("\n")) {
                const listening = /^listening (tcp|llrp) .*:(\d+)$/.exec(line);
                if (listening) ports[listening[1]] = Number(listening[2]);
                if (line === "ready") {
                    clearTimeout(timer);
                    child.removeAllListeners("exit");
                    resolve({ child, llrpPort: ports.llrp, tcpPort: ports.tcp, stop: () => stopSim(child) });
                }
            }
        });
    });
}

function stopSim(child) {
    return new Promise(resolve => {
        if (child.exitCode !== null || child.signalCode !== null) return resolve(child.exitCode);
        child.once("exit", code => resolve(code));
        child.kill("SIGTERM");
    });
}

module.exports = { startSim };
